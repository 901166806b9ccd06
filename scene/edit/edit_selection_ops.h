#pragma once
// The selection toolbox's operations that the contour, proximity and
// sorting commands call (SELECT CONTOURS, VERTICES CLOSE FACES, SORTING),
// reached through a function pointer each. A null pointer means the
// operation is not in this build: the command logs that once
// (NotAvailable) and ends as it would after the operation.
class CObject3D;

namespace edit_ops {
// Tags (CVertex::tag) the vertices lying on the contours of the object.
extern void (*SelectVerticesOnContours)(CObject3D* o);
// Tags the vertices of unselected faces lying within `factor` times the
// smallest size of a selected face.
extern void (*VerticesCloseToFaces)(CObject3D* o, float factor);
// Reorders the faces by the distance of their centres from the centre of
// the selected faces; Alea with a sinusoidal perturbation; CloseClose so
// that neighbouring faces follow one another.
extern void (*SortByDepth)(CObject3D* o);
extern void (*SortByDepthAlea)(CObject3D* o);
extern void (*SortByCloseClose)(CObject3D* o);
}  // namespace edit_ops
