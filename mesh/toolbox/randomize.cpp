// Vertex displacement grouped by a position key. The vertices of one key are
// kept in one bucket, in index order, so each step compares a vertex only
// with the vertices that can share its position and the work stays linear.
#include "mesh/toolbox/randomize.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "foundation/maths.h"
#include "foundation/random.h"
#include "mesh/object3d.h"

namespace {

constexpr float kBoxStart = 1e7f;
constexpr float kStepScale = 1.6666667e-6f;
constexpr int kKeyCells = 256;

int position_key(const CVector& p, float k) {
  const int64_t x = trunc_to_int32(p.x * k + kKeyCells);
  const int64_t y = trunc_to_int32(p.y * k + kKeyCells);
  const int64_t z = trunc_to_int32(p.z * k + kKeyCells);
  return int32_t(uint32_t(x + y * 512 + z * 262144));
}

// Twice the smallest box extent plus the largest.
float size_factor(const CObject3D& o) {
  CVector lo{kBoxStart, kBoxStart, kBoxStart}, hi{-kBoxStart, -kBoxStart, -kBoxStart};
  for (int i = 0; i < o.nVertices; i++) {
    const CVector& p = o.Vertices[i].Stok;
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  const CVector e = hi - lo;
  return 2.0f * std::min({e.x, e.y, e.z}) + std::max({e.x, e.y, e.z});
}

// 256 over the largest distance from the origin; 0 when every vertex lies
// at the origin, so that all keys are equal.
float key_scale(const CObject3D& o) {
  float r2 = 0.0f;
  for (int i = 0; i < o.nVertices; i++) r2 = std::max(r2, o.Vertices[i].Stok.NormeCarree());
  if (!(r2 > 0.0f)) return 0.0f;
  const float k = rsqrt_refined(r2) * float(kKeyCells);
  return std::isfinite(k) ? k : 0.0f;
}

}  // namespace

void Randomize(CObject3D* o, float amplitude) {
  if (!o) return;
  if (o->nVertices > 0) {
    const float m = size_factor(*o);
    const float k = key_scale(*o);
    std::unordered_map<int, std::vector<int>> buckets;
    buckets.reserve(size_t(o->nVertices));
    for (int i = 0; i < o->nVertices; i++) {
      CVertex& v = o->Vertices[i];
      v.Fixed = position_key(v.Stok, k);
      v.tag = 0;
      buckets[v.Fixed].push_back(i);
    }
    const float f = amplitude * kStepScale * m;
    for (int i = 0; i < o->nVertices; i++) {
      const int h = DudedIzov::alea();
      const CVertex& vi = o->Vertices[i];
      const CVector move = (float(h % 10000) * f) * vi.Norm;
      const CVector at = vi.Stok;
      for (int j : buckets[vi.Fixed]) {
        CVertex& vj = o->Vertices[j];
        if (vj.tag != 0 || (vj.Stok - at).NormeCarree() >= SMALLF) continue;
        vj.Stok += move;
        vj.tag = 1;
      }
    }
  }
  o->CalculateNormals(-1);
}
