// The closest-vertex tree against the scan it stands in for. The input: a
// byte of flags (which position the tree reads, the coordinates' scale,
// the limit), then vertices as three int8 coordinates each (a small grid,
// so ties are common; the value -128 makes a coordinate NaN or infinite),
// up to the first 0xFF byte; the bytes after it are queries, three a
// point. The tree must answer as the scan does: the smallest float squared
// distance strictly below the limit, the lowest number on a tie, no
// vertex whose position is not finite.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "mesh/point_tree.h"
#include "tests/mesh/point_scan.h"

namespace {

// Down to where the squares underflow (1e-20, 1e-30) and up to where they
// overflow (1e18).
constexpr float kScales[8] = {1.0f, 0.25f, 1e-3f, 1e-19f, 1e-20f, 1e-30f, 1e6f, 1e18f};

float coordinate(uint8_t byte, float scale, int k) {
  const int8_t c = int8_t(byte);
  if (c == -128) return k == 0 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
  return float(c) * scale;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  const bool calc = flags & 1;
  const float scale = kScales[(flags >> 1) & 7];
  const float limits[4] = {1e7f, std::numeric_limits<float>::infinity(), 4.0f * scale * scale, 0.0f};
  const float limit = limits[(flags >> 4) & 3];
  size_t i = 1;
  std::vector<CVertex> v;
  for (; i + 3 <= size && data[i] != 0xFF && v.size() < 4096; i += 3) {
    CVertex x;
    memset((void*)&x, 0, sizeof x);
    const CVector p{coordinate(data[i], scale, 0), coordinate(data[i + 1], scale, 1),
                    coordinate(data[i + 2], scale, 2)};
    (calc ? x.Calc : x.Stok) = p;
    (calc ? x.Stok : x.Calc) = CVector{1e6f, 0, 0};  // the other source is never read
    v.push_back(x);
  }
  PointTree tree;
  tree.Build(v.data(), int(v.size()), calc);
  // The tree is empty exactly when no vertex has a finite position.
  bool any_finite = false;
  for (const CVertex& x : v) {
    const CVector& p = calc ? x.Calc : x.Stok;
    any_finite |= std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
  }
  if (tree.empty() == any_finite) abort();
  // Each query, and each vertex itself as a query (a tie at distance 0
  // with any repeat of it).
  std::vector<CVector> queries;
  for (i++; i + 3 <= size && queries.size() < 256; i += 3)
    queries.push_back({coordinate(data[i], scale, 0) * 0.5f, coordinate(data[i + 1], scale, 1) * 0.5f,
                       coordinate(data[i + 2], scale, 2) * 0.5f});
  for (size_t k = 0; k < v.size() && k < 64; k++) queries.push_back(calc ? v[k].Calc : v[k].Stok);
  for (const CVector& p : queries)
    if (tree.Nearest(p, limit) != point_scan::Nearest(v, p, limit, calc)) abort();
  return 0;
}
