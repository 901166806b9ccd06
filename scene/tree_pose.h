#pragma once
// The two-bone pose of a world object by its bone tree, as the editor's
// screen tools and the player's preview see it: every vertex blends its
// first two bones (the first weighted by its diffuse red, the second by the
// rest; bone numbers past the tree's ids follow bone 0), the normals the
// same way and normalised, and the faces' normals follow.
#include "foundation/maths.h"

struct CMatrix;
class CObject3D;
class CTree;

// Node ids the tree's matrices cover from the root: 0 for a tree that
// cannot be posed (no root, no matrices).
int TreePoseEntries(CTree* t);
// o blended by the first n bone matrices of t as they stand.
void TreeDeformMesh(CObject3D* o, const CTree* t, int n);
// o posed by t with its bone matrices computed from m (the first n ids).
void PoseTreeMesh(CObject3D* o, CTree* t, const CMatrix& m, int n);
// World object i of Scene posed by its tree with the bone matrices placed
// by m; false when the object or its tree cannot be posed.
bool PoseWorldObjectTree(int i, const CMatrix& m);
// World object i of Scene posed by its tree at its own placement (Rot, then
// Coo): the tree's matrices then include it. Nothing for an index without
// an object or a tree.
void AltDOFrame(int i);
