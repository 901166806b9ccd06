#pragma once
// The plane cut of the mesh editing.
#include "mesh/object3d.h"

// The part of o on the non-positive side of the plane (a, b, c, d), where a
// position's value is a x + b y + c z + d: faces wholly there are kept,
// faces crossing the plane are cut at it (one or two faces, the winding and
// the corner coordinates interpolated), faces wholly beyond it go. A face
// lying on the plane (both corners other than its lone one within SMALLF
// of it) gives no face but keeps its corners. Kept vertices keep their
// order; two new vertices per cut face follow them. The result takes o's
// name (or "OBJ") and is linked, but its normals are not computed, no
// header is copied and no vertex mapping carried (the mapping lives in
// the corner coordinates). An empty mesh for a null or malformed o.
CObject3D CutPlane(const CObject3D* o, float a, float b, float c, float d);
