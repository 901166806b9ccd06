#pragma once
// Point-cloud fitting of one object onto another: the vertices of a source
// are paired with the nearest free vertices of a target, the weighted mean
// displacement gives a translation and the eigenvectors of the
// displacements' covariance a turn. Points are rows: p moves to p x result.
#include "foundation/matrix.h"

class CObject3D;
struct CFace;

// The margin CalcFacesCollisionK adds on every side of both face boxes (0
// at start; the extended fit leaves it 0).
extern float K_CFCK;

// The boxes of the two faces' transformed corners overlap, touching
// included, after the first is scaled by k about its centre and both are
// grown by K_CFCK.
bool CalcFacesCollisionK(CFace* f1, CFace* f2, float k);
// The two-pass fit of S onto T (mode 0 plain, else extended: the target is
// widened by copies of the touching region turned 50 degrees either way
// about the vertical, the turn keeps y, and afterwards the faces of S that
// stay apart from T are selected, grown by five rings). A fit that pairs
// nothing answers the identity.
CMatrix AffineTransformPointCloud(CObject3D* S, CObject3D* T, int mode);
// Moves the vertices of A by the extended fit (A onto B, or the inverse of
// B onto A when A has at least as many faces); normals recomputed.
void MakeAffineTransformFitRotateUp(CObject3D* A, CObject3D* B);
// The single-pass fit: one pairing of every vertex of S with the nearest
// free vertex of T, no cleaning or face tests. Leaves the marks, the
// displacements (Calc2) and weights (Mass) on the vertices of S.
CMatrix AffineTransformPointCloudBasic(CObject3D* S, CObject3D* T, int mode);
// Puts A onto B by changing A's rotation and position with the single-pass
// fit; the vertices of A stay.
void MakeAffineTransformFit(CObject3D* A, CObject3D* B);
