#pragma once
// Mesh operations behind the modelling built-ins: edge relaxation and the
// sculpt brush's stroke. Free functions over a mesh; the ones that build
// return a new heap mesh that the caller owns and leave the source
// unchanged.
#include <cstdint>

#include "foundation/maths.h"

class CObject3D;
struct CFace;

// The three corners of the face are vertices of the mesh.
bool FaceCornersValid(const CObject3D& o, const CFace& f);

// ---- relaxation ----
// One pass visits every face and its edges p-q, q-r, r-p in order, each on
// the current positions; an edge longer than its target L is shortened to
// L and no edge is lengthened. RelaxEdges: L = 2 len, the first end pulled
// to (M + A + len u) / 2 and the other placed L behind it. RelaxToRest: L is
// the edge's recorded rest length; melt shortens it about its midpoint.
// Edges of zero length or a zero rest length are skipped.
void RelaxEdges(CObject3D& o, int passes, float len);
void RecordRestLengths(CObject3D& o);
void RelaxToRest(CObject3D& o, int passes, bool melt);


// ---- sculpt brush ----
struct BrushState {
  float scale = 0.4f;        // brush radius as a fraction of the object's radius
  float force = 0.02f;       // displacement at the brush centre
  float objectRadius = -1;   // the object's radius at the last stroke
  float splitFactor = 1.73f;
  int32_t method = 0;        // 0: faces against the average rest perimeter, else their own
};
// Prepares a mesh for strokes: rest perimeters unmeasured, tags, selections
// and marks cleared, radius measured.
void BrushPrepare(CObject3D& o);
// One stroke at P on face `face` (a face of o). The mesh is pushed in
// place; when faces grew past the split test the result is the refined
// mesh (the caller swaps it in and frees o), else null. Either way the
// finished mesh has its normals, radius and Modified flag set. False in
// `stroked` when no vertex lay inside the brush.
CObject3D* BrushStroke(CObject3D& o, int face, const CVector& P, BrushState& st, bool& stroked);
