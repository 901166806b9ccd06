#pragma once
// World objects that carry a bone tree: the pose of the mesh by its bones,
// its preview drawing (skinned by a matrix palette on the graphics
// processor for trees of at most 192 bones, from the processor's pose for
// larger ones) and the display of the selected object's bones.
#include <cstdint>

#include "foundation/maths.h"

class CNode;
class CTree;
class CVertexBuffer;

// Node ids drawn as the selected and the previously selected joint (-1:
// none; set by the editing tools).
extern int32_t SELECTED_PIVOT, PREV_SELECTED_PIVOT;
// Bones are drawn only while this is non-zero.
extern int32_t TOGGLE_SHOWBONESANDJOINTS;
// 1: the frame draws the wireframe of every world object (show_details).
extern int32_t SHOW_DETAILS;

// The skinning effect text: position and normal blended over the four
// bone slots of the PALETTE (192 matrices, the tree's bone matrices with
// the object's placement), diffuse = clamp(Light . N, 0.2, 1) x Color.
extern const char* const script_tree;
// Its holder, made on the first tree drawing; null before.
extern CVertexBuffer* shader_tree;

// Poses world object i of Scene by its tree: every vertex blends its first
// two bones (the first weighted by its diffuse red, the second by the
// rest; bone numbers past the tree's ids follow bone 0), the normals the
// same way and normalised, and the faces' normals follow. The tree's
// matrices then include the object's placement. Nothing for an index
// without an object or a tree.
void AltDOFrame(int i);
// Draws world object i of Scene (the caller loaded its placement as world
// matrix) posed by its tree while the scene is shown unlit, and the bones
// of the selected object while the scene does not run.
void do_aff_objtree(int i);
// Draws clone `clone` of Scene, whose source is a world object with a
// tree posed at the clone's keys by the caller; `position` is not used.
void do_aff_objtree2(int clone, CVector position);
// Circles at the joints of node's subtree and screen lines for its bones;
// scale s sizes the circles. Each node once per walk from the root; the
// result is 0.
float DrawNode(CTree* tree, CNode* node, float s);
// The wireframe of every world object's drawing mesh.
void show_details();
