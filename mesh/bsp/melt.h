#pragma once
// The melt tools: building blocks that prepare two touching or overlapping
// meshes for being fused into one. They measure and refine edge lengths,
// find the faces of one mesh near another, grow or shrink tagged face
// regions, merge faces along open borders and cut one mesh by an inflated
// copy of the other so that the seam vertices are known.
//
// Work words: face `tag` holds the region state (a caller's value v, 666
// for faces near the other mesh or absorbed, -1 and 0 as the callers set,
// 1 for faces absorbed by MeltTopo); vertex `tag` marks border and seam
// vertices (1); vertex `mark` is scratch. Face adjacency is the nf01, nf12,
// nf20 words that SetF012 / SetF012Near write. Edge lengths are measured
// on stored positions (Stok), crossings and boxes on transformed ones
// (Calc, NormCalc).
//
// Functions that say they release their argument free and delete it;
// every mesh they return is new and belongs to the caller.
#include "foundation/maths.h"

class CObject3D;
struct CFace;

// Whether segment a-b crosses face f: its ends strictly on both sides of
// the face's plane and the crossing point inside the three edges.
bool MeltIntersectFace(const CVector& a, const CVector& b, const CFace* f);
// The box of the face's three transformed corners (from 10000 / -10000).
void MeltBox(const CFace* f, CVector* min, CVector* max);

// True when some face edge is longer than `length`; false when every edge
// is shorter or equal, or there is no face.
bool MeltShort(const CObject3D* o, float length);
// The shortest edge (10000 without a face), the mean of the three edges of
// every face (0 without a face) and the longest edge (0 without a face).
float MeltShortSize(const CObject3D* o);
float MeltAverageSize(const CObject3D* o);
float MeltLargeSize(const CObject3D* o);

// Refinements that release their argument: one length split
// (TesselateLength2), two four-way length splits (TesselateLength42), and
// one full four-way split (Tesselate2). Null for a null argument or a
// split that gives nothing.
CObject3D* MeltTess(CObject3D* o, float length);
CObject3D* MeltTessLength(CObject3D* o, float length);
CObject3D* MeltTess(CObject3D* o);

// Faces whose tag equals v.
int NbCountFacesTag(const CObject3D* o, int v);
// Existing neighbours of face `face` whose tag equals v (adjacency built
// beforehand); 0 for a face outside the mesh.
int MeltChiasseMolle(const CObject3D* o, int face, int v);
// Open edges of face `face` (neighbour negative), 0 to 3; 0 for a face
// outside the mesh.
int MeltOpen(const CObject3D* o, int face);
// The corner of face `face` opposite edge (a, b): by vertex numbers first,
// then by stored positions (within SMALLF). -1 when neither matches.
int MeltOther(const CObject3D* o, int face, int a, int b);

// Volume (8 |hx hy hz|) of the oriented box fitted to the faces whose tag
// is not v; 0 when no face qualifies. The mesh is not changed.
float MeltVolum(CObject3D* o, int v);
// The smallest half extent of the oriented box fitted to the faces tagged
// 0 or 1; 0 when there is none. The mesh is not changed.
float SizeFormMeltObj(CObject3D* o);
// Grows the region tagged 0 by the one face (tagged negative, next to the
// region) that keeps its box thinnest: that face is tagged 0 and the new
// thickness returned when it is below `limit`; otherwise -1 and the tags
// are as they were. Adjacency is built beforehand.
float FormMeltObj(CObject3D* o, float limit);

// The weld (SMALLF, mapping 0.001) and coplanar merge of o, the vertex
// marks (Fixed non-zero) carried through both: they end as 1 or 0 in the
// result's vertex tag and Fixed, whose face tags and selections are
// cleared. o keeps its faces; the weld reorders its vertices. Null for a
// mesh whose weld leaves nothing.
CObject3D* Optimize2(CObject3D* o);
// o (released) welded and merged with its vertex tags carried, without the
// faces whose three vertices are tagged. Null when nothing is left.
CObject3D* MeltScies(CObject3D* o);

// Tags A's faces of tag v that lie near B (their boxes, grown by 0.1,
// meet a face box of B) with 666, erodes the region of tag v from its
// border, and marks its border vertices (vertex tag 1). With `keep`, faces
// tagged 666 with exactly two neighbours tagged -1 return to v.
void CloseMeltObj(CObject3D* A, CObject3D* B, int v, bool keep);
// Merges faces along open borders in place: a face with one open edge
// absorbs a neighbour of one open edge that faces nearly the same way.
void MeltTopo(CObject3D* o);
// A cut by B inflated along its normals (an elliptic cylinder over B's box
// when B has more than 12 planes), with the vertices on the seam tagged 1.
// Null when the cut keeps nothing. A and B are not changed.
CObject3D* PrepareForFusionMerge(CObject3D* A, CObject3D* B, float inflate);
