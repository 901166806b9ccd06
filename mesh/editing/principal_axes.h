#pragma once
// The principal axes of a mesh: the oriented box that fits its faces (axes
// along the eigenvectors of the covariance of the face corners), given as
// three vectors scaled by the box's half extents.
#include "foundation/maths.h"

class CObject3D;

// Fills first, second and third with the box axes times their half
// extents: second is the longest, third and first follow it in the cyclic
// order of the eigenvectors; on ties the later axis wins. Every face tag of
// the mesh is cleared. A mesh whose faces span fewer than three distinct
// points (or that has no face) gets the coordinate axes scaled by the half
// extents of its vertices' box, in the same order.
void CalcJacobiAxes(CObject3D* mesh, CVector& first, CVector& second, CVector& third);
