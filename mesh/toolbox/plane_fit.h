#pragma once
// Plane fitting over the marked vertices of a mesh: the least-squares plane
// z = a x + b y + c in the object's own frame, and the operations that level
// an object on it, mark it with a square, or flatten vertices towards it.
#include "foundation/maths.h"

class CObject3D;

// The least-squares plane over the vertices whose mark (tag) is nonzero.
// False, with abc and n untouched, when fewer than three vertices are
// marked or the normal equations are singular (marked vertices on one
// line, or all with one x or one y) or give numbers that are not finite.
// n is (a, b, -1) normalised.
bool FitPlaneMarked(const CObject3D& o, float abc[3], CVector& n);

// Turns the object (its rotation only) so that the plane fitted to its
// selected vertices, else selected faces, else whole, faces world +Y.
// A singular fit leaves the object unchanged.
void OrientationPlane(CObject3D* o);
// A new square marker "PLANE" turned and placed on the plane fitted to o
// (marked as OrientationPlane marks); the caller stores it. Null when the
// fit is singular or the plane is parallel to the y axis (b = 0).
CObject3D* OrientationPlaneMarker(CObject3D* o);
// Blends the selected (else all) vertices towards the least-squares plane
// through their centroid, or the plane across their mean normal; keep is
// the weight of the old position.
void AveragePlaneNoNormals(CObject3D* o, float keep);
void AveragePlane(CObject3D* o, float keep);
