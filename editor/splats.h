#pragma once
// The placement of a Gaussian splat cloud on the processor: every three
// consecutive vertices are the corners of one splat's triangle, built
// around the splat's centre (Stok) from its first axis (Norm, its length
// the size along it) and the direction of its second axis (Map, weights of
// two tangent directions across the first). It stands in for
// CObject3D::Calculate: Calc gets the corners' world positions, NormCalc
// the unit first axis, and each face's NormCalc its rotated Norm.
class CObject3D;

void CalculateGaussianSplats(CObject3D* object);
