// CGAL confirms what the degenerate-face removal takes away: every face it
// removes for crossing another lies in a pair CGAL's self-intersection
// test reports, and every face removed for a short edge is degenerate.
#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <vector>

#include "depth_fixtures.h"
#include "mesh/toolbox/degenerate.h"
#include "tests/support/cgal/cgal_peer.h"

namespace degenerate_cgal_test {

using depth_test::MakeMesh;
using depth_test::Tri;
using Key = std::tuple<float, float, float, float, float, float>;

// A face by its first two corners' positions, to find it after the
// removal renumbered the faces.
Key FaceKey(const CObject3D* o, int f) {
  const CVector a = o->Faces[f].v0->Stok, b = o->Faces[f].v1->Stok;
  return {a.x, a.y, a.z, b.x, b.y, b.z};
}

TEST(DegenerateFacesCgal, RemovedCrossingsIntersectAndShortEdgesAreDegenerate) {
  // Two faces meeting at a vertex and crossing through each other; a pair
  // of separate faces crossing like an X; a face with two corners at one
  // place; a face far from all, kept.
  std::vector<CVector> p{{0, 0, 0}, {0, 0, 2}, {2, 0, 0}, {1, 1, 0.2f}, {0.2f, -1, 1},
                         {10, 0, 0}, {12, 0, 0}, {11, 0, 2}, {11, -1, 0.5f}, {11, 1, 0.5f}, {11.1f, 0, 1.6f},
                         {20, 0, 0}, {21, 0, 0}, {21, 0, 0},
                         {30, 0, 0}, {30, 0, 1}, {31, 0, 0}};
  std::vector<Tri> f{{0, 1, 2}, {0, 3, 4}, {5, 7, 6}, {8, 9, 10}, {11, 13, 12}, {14, 15, 16}};
  CObject3D* o = MakeMesh(p, f);
  std::vector<Key> before;
  for (int k = 0; k < o->nFaces; k++) before.push_back(FaceKey(o, k));
  // CGAL's reading of the crossings, on a copy without the degenerate
  // face (its mesh has no face with a repeated vertex).
  std::set<int> crossing;
  {
    std::vector<Tri> sound{f[0], f[1], f[2], f[3], f[5]};
    const int index[] = {0, 1, 2, 3, 5};
    CObject3D* s = MakeMesh(p, sound);
    const cgal_peer::Soup soup = cgal_peer::FromObject(*s);
    EXPECT_TRUE(cgal_peer::Measure(soup, cgal_peer::Kernel::Exact).built);
    for (const auto& [a, b] : cgal_peer::SelfIntersections(soup, cgal_peer::Kernel::Exact))
      crossing.insert(index[a]), crossing.insert(index[b]);
    depth_test::Dispose(s);
  }
  EXPECT_EQ(crossing, (std::set<int>{0, 1, 2, 3}));
  DeleteDegenNormals(o);
  std::set<Key> kept;
  for (int k = 0; k < o->nFaces; k++) kept.insert(FaceKey(o, k));
  for (int k = 0; k < int(before.size()); k++) {
    if (kept.count(before[size_t(k)])) continue;
    const Tri& t = f[size_t(k)];
    const cgal_peer::Triangle tri{{p[size_t(t[0])].x, p[size_t(t[0])].y, p[size_t(t[0])].z},
                                  {p[size_t(t[1])].x, p[size_t(t[1])].y, p[size_t(t[1])].z},
                                  {p[size_t(t[2])].x, p[size_t(t[2])].y, p[size_t(t[2])].z}};
    EXPECT_TRUE(crossing.count(k) || cgal_peer::IsDegenerate(tri, cgal_peer::Kernel::Exact)) << "face " << k << " removed";
  }
  EXPECT_EQ(o->nFaces, 1);
  depth_test::Dispose(o);
}

}  // namespace degenerate_cgal_test
