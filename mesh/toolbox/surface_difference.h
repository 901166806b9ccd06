#pragma once
// Comparing two meshes: the relief of one over the other baked into B's
// texture space, the vertical difference of two height surfaces, and the
// single-point probes the comparisons are made of.
//
// The probes use the transformed positions (Calc) as they stand: callers
// run CObject3D::Calculate first.
#include <cstdint>
#include <vector>

#include "foundation/maths.h"

class CObject3D;

constexpr int RELIEF_SIDE = 1024;           // image side and texture-space scale
constexpr int RELIEF_SAMPLES = 128;         // samples per face along each fraction
constexpr float RELIEF_BEHIND = 0.01f;      // the ray starts this far behind the surface
constexpr float RELIEF_AHEAD = 10.0f;       // and ends this far in front
constexpr float RELIEF_REACH = 5.0f;        // candidate radius in longest face edges

// For every texel of B's texture space, the distance along B's face normal
// (negated when B's Status is non-zero) to the first face of A (inside out
// when A's Status is non-zero), normalised over the image and written as a
// 1024 x 1024 8-bit grey PNG "relief.png" in `folder`. The first face of B
// to reach a texel sets it; uncovered texels and samples without a hit hold
// 0; samples whose texture coordinates are not finite are skipped. When
// every texel holds the same distance the image is black. False when the
// file could not be written. A and B keep their geometry.
bool SubstractDiff(CObject3D* a, CObject3D* b, const char* folder);

// The texels of the relief before normalisation: texel (x, y) is entry
// y x 1024 + x; `at` is the surface point of B whose ray set it (the texel
// is `done`), `dist` its distance to A (0 without a hit or unset).
struct ReliefField {
  std::vector<float> dist;
  std::vector<uint8_t> done;
  std::vector<CVector> at;
};
ReliefField MeasureRelief(CObject3D* a, CObject3D* b);
// The distances spread onto 0..255 between their least and greatest; all 0
// when those are equal.
std::vector<unsigned char> ReliefPixels(const ReliefField& field);

// Moves each vertex of A to the top of A's box plus its height gap to B's
// nearest vertex (a quarter of it when B lies below), back in A's model
// space. Sets Modified.
void SubstractDiffy(CObject3D* a, CObject3D* b);

// The first face (in index order) crossed by the segment from s to
// Radius x d (not s + Radius x d); its hit is in the mesh's hit record.
bool CalcIntersection(CObject3D* object, const CVector& s, const CVector& d);
// The vertex nearest p: its position into hitPoint, its normal into
// hitNormal (nothing with no vertex). Always true.
bool CalcCloser(CObject3D* object, const CVector& p);
// The vertex with tag 0 nearest p, or -1.
int CalcCloser2(const CObject3D* object, const CVector& p);
// The nearest hit of the segment from p - 0.01 d to p + 10 d among the faces
// whose centre (which must be current) lies within 5 r of p, into hitPoint;
// (0, 0, 0) when nothing is hit.
void CalcTagCloser(CObject3D* object, const CVector& p, const CVector& d, float r);
