#pragma once
// The face tests the medial-axis extractions (medial_axis.h) use while they
// rewrite a working copy of a mesh face by face: whether a face's plane
// cuts the mesh, whether a segment crosses a triangle, whether a triangle
// on three vertices would be crossed by an edge of a face that does not
// touch it, and the adjacency refresh of two rewritten faces.
#include "foundation/maths.h"

class CObject3D;

// True when some vertex off face f lies more than SMALLF2 in front of the
// face's plane (normal Norm, through its first corner). Clears every
// vertex mark (tag) and sets it on the face's corners. False for a face
// index outside the mesh.
bool FaceSecante(CObject3D* o, int f);
// True when the segment P-Q crosses the triangle of vertices ia, ib, ic
// strictly inside the segment: farther than SMALLF2 from both ends. A
// segment parallel to the triangle's plane (|det| < SMALLF), a segment of
// no length or a vertex index outside the mesh never crosses.
bool IntersectNewFace(const CObject3D* o, const CVector& P, const CVector& Q, int ia, int ib, int ic);
// True when an edge of a face that shares no vertex with the triangle
// (ia, ib, ic) crosses it (faces in index order, edges c0-c1, c1-c2, c2-c0).
bool FaceInterstionnante(const CObject3D* o, int ia, int ib, int ic);
// The two halves of that test, for callers that keep their own index of
// the faces: the triangle's box widened past rounding (false for a vertex
// outside the mesh), and whether face f, off the triangle, has an edge
// crossing it. A face whose own box misses the widened one never does.
bool MedialCrossBox(const CObject3D* o, int ia, int ib, int ic, CVector& lo, CVector& hi);
bool MedialFaceCrosses(const CObject3D* o, int f, int ia, int ib, int ic, const CVector& lo, const CVector& hi);
// Recomputes the three neighbours (nf01, nf12, nf20) of faces i and then j
// from the faces i, j and their present neighbours: the neighbour across
// edge (x, y) is the first of those, other than the face itself, that uses
// both x and y (-1 when none). The other faces keep theirs.
void SetF012(CObject3D* o, int i, int j);
