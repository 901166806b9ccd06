// The points on an edge found through the k-d tree against the full scan
// of every point, on seeded clouds with points placed on the edges (some
// at the same place twice, some a hair off, some not finite), and the
// edges the floats cannot measure.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "mesh/bsp/edge_points.h"

namespace {

// The answer by definition: every point in list order, the smallest
// position along the edge, the first on a tie.
int scan(const std::vector<CVector>& p, const std::vector<int>& ids, const CVector& a, const CVector& b, float eps,
         int skipA, int skipB) {
  const CVector AB = b - a;
  const float len2 = AB.NormeCarree();
  if (!(len2 > 0) || !std::isfinite(len2)) return -1;
  const float tmin = eps / std::sqrt(len2);
  int best = -1;
  float bestT = 2;
  for (size_t i = 0; i < p.size(); i++) {
    float t;
    if (ids[i] == skipA || ids[i] == skipB || !OnEdge(a, AB, len2, tmin, p[i], eps, &t)) continue;
    if (t < bestT) best = ids[i], bestT = t;
  }
  return best;
}

TEST(EdgePoints, AgreesWithTheFullScan) {
  std::mt19937 rng(185);
  std::uniform_real_distribution<float> u(-1, 1), along(0, 1);
  for (int round = 0; round < 20; round++) {
    std::vector<CVector> p;
    std::vector<int> ids;
    std::vector<std::pair<CVector, CVector>> edges;
    for (int i = 0; i < 60; i++) edges.push_back({{u(rng), u(rng), u(rng)}, {u(rng), u(rng), u(rng)}});
    // Edges along an axis, whose direction has zero components.
    edges.push_back({{-1, 0.25f, 0}, {1, 0.25f, 0}});
    edges.push_back({{0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}});
    const float eps = 1e-3f;
    for (int i = 0; i < 400; i++) {
      CVector q{u(rng), u(rng), u(rng)};
      if (i % 3 == 0) {
        const auto& e = edges[size_t(i) % edges.size()];
        const float off = i % 2 ? 0.5f * eps : 1.5f * eps;
        q = e.first + (e.second - e.first) * along(rng) + CVector{off, 0, 0};
      }
      p.push_back(q);
      ids.push_back(i % 7 == 0 && i > 0 ? ids.back() : i);  // ids may repeat
      if (i % 50 == 0) p.push_back(q), ids.push_back(i + 1000);  // the same place twice
    }
    p.push_back({std::numeric_limits<float>::quiet_NaN(), 0, 0});
    ids.push_back(-5);
    EdgePoints index;
    index.Build(p, ids);
    for (const auto& [a, b] : edges) {
      uint64_t tested = 0;
      for (int skip : {-1, ids[3]})
        EXPECT_EQ(index.NearestAlong(a, b, eps, skip, -1, &tested), scan(p, ids, a, b, eps, skip, -1));
    }
  }
}

TEST(EdgePoints, EdgesWithoutMeasureFindNothing) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  EdgePoints index;
  index.Build({{0.5f, 0, 0}, {0, 0, 0}}, {0, 1});
  uint64_t tested = 0;
  EXPECT_EQ(index.NearestAlong({0, 0, 0}, {1, 0, 0}, 1e-3f, -1, -1, &tested), 0);
  for (const CVector& b : {CVector{0, 0, 0}, CVector{inf, 0, 0}, CVector{nan, 0, 0}})
    EXPECT_EQ(index.NearestAlong({0, 0, 0}, b, 1e-3f, -1, -1, &tested), -1);
  EdgePoints none;
  none.Build({}, {});
  EXPECT_EQ(none.NearestAlong({0, 0, 0}, {1, 0, 0}, 1e-3f, -1, -1, &tested), -1);
}

}  // namespace
