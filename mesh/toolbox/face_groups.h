#pragma once
// Flood fills that number connected groups of faces in the face tag, and
// the selections built on them. Every fill walks an explicit work list, so
// a group may hold every face of a large mesh. The neighbour links
// (nf01, nf12, nf20) are read as they stand unless said otherwise.
#include <vector>

class CObject3D;

// Every face reachable from `face` through untagged faces gets t; nothing
// when the start face already carries a tag (or t is 0).
void TagCloseToCloseFacesX(CObject3D* o, int face, int t);
// The start face gets t whatever it held; then every face carrying t seeds
// a breadth-first fill over untagged neighbours.
void TagCloseToCloseFacesA(CObject3D* o, int face, int t);
// As TagCloseToCloseFacesX, but faces sharing a vertex index join the group
// too (corner-touching faces are one group). The middle argument is unused.
void TagCloseToCloseFacesFull(CObject3D* o, int face, int unused, int t);
// Clears every face tag and numbers all groups of the full fill from 1 in
// face order; returns the number of groups + 1.
int TagGroupCloseToCloseObjectTagFull(CObject3D* o);
// Faces tagged 1 are level 1; each untagged neighbour of a level-L face
// gets L + 1. Returns the deepest level reached + 1 (2 when nothing grew).
int DepthLinearTag(CObject3D* o);
// Links (SetF012Near when flag, else SetF012), groups numbered, and every
// face of a group holding a selected face selected.
void CloseFaceGroups(CObject3D* o, int flag);
// Links as CloseFaceGroups; the selection spreads across neighbours whose
// normals agree (dot product above 0.8).
void CloseFaceForms(CObject3D* o, int flag);

namespace face_groups {
// Neighbour e (0 nf01, 1 nf12, 2 nf20) of face f, or -1 when the link is
// negative or names no face of the mesh.
int Neighbour(const CObject3D* o, int f, int e);
// The breadth-first fill shared by the fills above: every face of `queue`
// (already tagged) seeds; an untagged neighbour gets `value` and joins the
// queue. `queue` is consumed.
void Spread(CObject3D* o, std::vector<int>& queue, int value);
}  // namespace face_groups
