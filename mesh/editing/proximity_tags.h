#pragma once
// Face-selection growers of the mesh editor. They start from the faces that
// carry a selection mark (tag2) and spread it over the face adjacency held
// in the faces' corner area (nf01, nf12, nf20): over a smoothly curving
// surface, over one ring of neighbours, or into the notches of the
// selection. None of them marks the mesh modified; the caller does.
//
// The flood fills walk an explicit work list, not the call stack, so a
// patch of any size is safe on a small thread stack. A neighbour number
// outside the mesh counts as no neighbour.
#include "foundation/maths.h"

class CObject3D;

// tag = 1 on the face and on every face connected to it through the stored
// neighbour numbers (built beforehand: SetF012 or SetF012Near). Nothing for
// a face number outside the mesh.
void TagCloseFaces(CObject3D* o, int face);

// The same fill limited by normal continuity: a face is taken when the dot
// product of its normal (Norm) with the normal of the face it is reached
// from, or with `reference` for the first face, is above 0.94 (creases
// sharper than about 20 degrees stop the walk). Neighbours are visited
// depth first across edges 0-1, 1-2, 2-0 in turn, each judged when its turn
// comes; the set taken depends on that order, which this keeps.
void TagCloseFacesZ(CObject3D* o, CVector reference, int face);

// Builds the adjacency by coinciding edge ends (SetF012Near), then grows
// every selected face over its normal-continuous neighbours; the result
// replaces the selection (tag2 = 1 on the faces reached, 0 elsewhere). A
// selected face whose own normal is degenerate drops out.
void SelectContinuousSameNormals(CObject3D* o);

// Builds the adjacency by shared vertices (SetF012) and adds every edge
// neighbour of a selected face to the selection: exactly one ring.
void CloseSelectionWithSelectedFaces(CObject3D* o);

// Builds the adjacency by coinciding edge ends and selects every unselected
// face with exactly two selected neighbours; every face of the old
// selection keeps tag2 = 1.
void CloseSelectionWithSelectedFacesMinimalEdges(CObject3D* o);

// x when x > -x, else -x (so a NaN gives -x).
float absf(float x);
