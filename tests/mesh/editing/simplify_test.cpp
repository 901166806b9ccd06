// Quadric simplification: the collapse rules on small fixtures, the seam
// split, the selection forms' results, and the reduction of a bumpy sphere
// checked against meshoptimizer's simplifier at the same face count.
#include <gtest/gtest.h>
#include <meshoptimizer.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "mesh/editing/simplify.h"
#include "mesh/object3d.h"
#include "tests/mesh/fixtures.h"

namespace {

using fx::V;

struct MeshFree {
  void operator()(CObject3D* o) const { fx::Release(o); }
};
using Mesh = std::unique_ptr<CObject3D, MeshFree>;

Mesh Cube() { return Mesh(fx::SplitCube()); }

// A sphere with radial bumps, every vertex shared (closed).
Mesh BumpySphere(int n) {
  // Rings 1 .. n - 1 of 2n vertices between the poles 0 and 1.
  std::vector<CVector> p = {V(0, 1, 0), V(0, -1, 0)};
  const int m = 2 * n;
  for (int i = 1; i < n; i++)
    for (int j = 0; j < m; j++) {
      const float t = PI * i / n, f = TWO_PI * j / m;
      p.push_back(V(std::sin(t) * std::cos(f), std::cos(t), std::sin(t) * std::sin(f)));
    }
  for (CVector& q : p) q = q * (1 + 0.08f * std::sin(5 * q.x) * std::cos(4 * q.y) * std::sin(3 * q.z + 1));
  auto R = [m](int i, int j) { return 2 + (i - 1) * m + (j % m); };
  std::vector<int> idx;
  // Wound so that (P2 - P0) x (P1 - P0) points outwards.
  for (int j = 0; j < m; j++) {
    idx.insert(idx.end(), {0, R(1, j + 1), R(1, j)});
    idx.insert(idx.end(), {1, R(n - 1, j), R(n - 1, j + 1)});
    for (int i = 1; i < n - 1; i++) {
      idx.insert(idx.end(), {R(i, j), R(i, j + 1), R(i + 1, j)});
      idx.insert(idx.end(), {R(i, j + 1), R(i + 1, j + 1), R(i + 1, j)});
    }
  }
  CObject3D* o = fx::Make(p, idx);
  o->CalculateNormals(-1);
  return Mesh(o);
}

float PointSegment2(const CVector& p, const CVector& a, const CVector& b) {
  const CVector ab = b - a;
  float t = dot(p - a, ab) / std::max(dot(ab, ab), 1e-30f);
  t = std::clamp(t, 0.0f, 1.0f);
  const CVector d = p - (a + ab * t);
  return dot(d, d);
}

// Squared distance from p to the triangle abc.
float PointTriangle2(const CVector& p, const CVector& a, const CVector& b, const CVector& c) {
  CVector n = cross(b - a, c - a);
  const float nn = dot(n, n);
  if (nn > 1e-20f) {
    const float d = dot(p - a, n) / nn;
    const CVector q = p - n * d;
    const float s1 = dot(cross(b - a, q - a), n), s2 = dot(cross(c - b, q - b), n), s3 = dot(cross(a - c, q - c), n);
    if ((s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0)) return d * d * nn;
  }
  return std::min({PointSegment2(p, a, b), PointSegment2(p, b, c), PointSegment2(p, c, a)});
}

// Largest distance of the points to the nearest triangle (brute force).
float OneSided(const std::vector<CVector>& pts, const std::vector<CVector>& pos, const std::vector<unsigned>& idx) {
  float worst = 0;
  for (const CVector& p : pts) {
    float best = 1e30f;
    for (size_t t = 0; t < idx.size(); t += 3)
      best = std::min(best, PointTriangle2(p, pos[idx[t]], pos[idx[t + 1]], pos[idx[t + 2]]));
    worst = std::max(worst, best);
  }
  return std::sqrt(worst);
}

// Points of a mesh for the distance: its vertices and face centres.
std::vector<CVector> Samples(const std::vector<CVector>& pos, const std::vector<unsigned>& idx) {
  std::vector<CVector> s = pos;
  for (size_t t = 0; t < idx.size(); t += 3) s.push_back((pos[idx[t]] + pos[idx[t + 1]] + pos[idx[t + 2]]) * (1 / 3.0f));
  return s;
}

float Hausdorff(const std::vector<CVector>& pa, const std::vector<unsigned>& ia, const std::vector<CVector>& pb,
                const std::vector<unsigned>& ib) {
  return std::max(OneSided(Samples(pa, ia), pb, ib), OneSided(Samples(pb, ib), pa, ia));
}

void Arrays(const CObject3D* o, std::vector<CVector>& pos, std::vector<unsigned>& idx) {
  pos.clear();
  idx.clear();
  for (int i = 0; i < o->nVertices; i++) pos.push_back(o->Vertices[i].Stok);
  for (int f = 0; f < o->nFaces; f++)
    idx.insert(idx.end(), {(unsigned)o->Faces[f].n0, (unsigned)o->Faces[f].n1, (unsigned)o->Faces[f].n2});
}

TEST(Simplify, SmallFixtures) {
  struct Case {
    const char* what;
    int which;  // 0 cube, 1 lone triangle
    int percent;
    bool edges;
    int faces;
  };
  const Case cases[] = {
      {"cube at 100 %", 0, 100, false, 12},
      {"lone triangle, link 1, stays", 1, 0, false, 1},
      {"lone triangle, link 0, collapses", 1, 0, true, 0},
  };
  for (const Case& k : cases) {
    Mesh src(k.which == 0 ? Cube().release() : fx::Make({V(0, 0, 0), V(1, 0, 0), V(0, 0, 1)}, {0, 1, 2}));
    src->CalculateNormals(-1);
    Mesh r(k.edges ? ReduceSimplyfierEdges(src.get(), k.percent) : ReduceSimplyfier(src.get(), k.percent));
    ASSERT_NE(r, nullptr) << k.what;
    EXPECT_EQ(r->nFaces, k.faces) << k.what;
  }
}

TEST(Simplify, OpenGridBorderStaysInPlace) {
  // Linked: a triangle on the open border never starts a collapse and no
  // border vertex joins an inner one, so every vertex of the result on the
  // outline sits where a vertex of the grid's outline was.
  Mesh g(fx::Grid(16));
  g->CalculateNormals(-1);
  Mesh r(ReduceSimplyfier(g.get(), 20));
  ASSERT_NE(r, nullptr);
  EXPECT_LT(r->nFaces, g->nFaces);
  auto outline = [](const CVector& p) { return p.x < 1e-5f || p.x > 1 - 1e-5f || p.z < 1e-5f || p.z > 1 - 1e-5f; };
  int kept = 0, outlineBefore = 0;
  for (int i = 0; i < g->nVertices; i++) outlineBefore += outline(g->Vertices[i].Stok);
  for (int i = 0; i < r->nVertices; i++) {
    const CVector& p = r->Vertices[i].Stok;
    if (!outline(p)) continue;
    bool found = false;
    for (int k = 0; k < g->nVertices && !found; k++) found = (g->Vertices[k].Stok - p).NormeCarree() < 1e-10f;
    EXPECT_TRUE(found) << p.x << " " << p.y << " " << p.z;
    kept++;
  }
  EXPECT_GT(kept, 4);
  EXPECT_LE(kept, outlineBefore);
}

TEST(Simplify, SeamCornersSplitAndNearCornersShare) {
  // Two triangles sharing an edge; the second's corners on it carry u
  // shifted by `shift`.
  for (float shift : {0.5f, SMALLF2 * 0.3f}) {
    Mesh o(fx::Make({V(0, 0, 0), V(1, 0, 0), V(0, 0, 1), V(1, 0, 1)}, {0, 1, 2, 1, 3, 2}));
    o->CalculateNormals(-1);
    Simplifyier s;
    s.load(o.get(), 0);
    s.triangles[1].cornerMaps[0].x += shift;  // vertex 1 in the second face
    s.triangles[1].cornerMaps[2].x += shift;  // vertex 2
    s.simplify_mesh(2, 7, false);
    Mesh r(s.get());
    EXPECT_EQ(r->nVertices, shift > SMALLF2 ? 6 : 4) << shift;
  }
}

TEST(Simplify, FoldOverAndSliverRefused) {
  // A fan around vertex 0 on the plane y = 0: moving vertex 0 far past the
  // rim turns the fan over.
  Mesh o(fx::Make({V(0, 0, 0), V(1, 0, 0), V(0, 0, 1), V(-1, 0, 0), V(0, 0, -1)}, {0, 2, 1, 0, 3, 2, 0, 4, 3, 0, 1, 4}));
  Simplifyier s;
  s.load(o.get(), 0);
  s.update_mesh(0);
  std::vector<int> marks((size_t)s.vertices[0].refCount);
  // Moving the centre within the fan keeps every face.
  EXPECT_FALSE(s.flipped(V(0.1f, 0, 0.1f), 0, 1, s.vertices[0], s.vertices[1], marks));
  EXPECT_TRUE(s.flipped(V(-3, 0, 3), 0, 1, s.vertices[0], s.vertices[1], marks));
  // On the line of two rim vertices: a sliver.
  EXPECT_TRUE(s.flipped(V(-0.5f, 0, 0.5f), 0, 1, s.vertices[0], s.vertices[1], marks));
}

TEST(Simplify, SelectionForms) {
  Mesh empty(new CObject3D);
  EXPECT_EQ(ReduceSimplyfierSelect(empty.get(), 50), nullptr);
  EXPECT_EQ(ReduceSimplyfierAggressiveSelect(empty.get(), 50), nullptr);
  EXPECT_EQ(ReduceSimplyfierAgressiveSelect(empty.get(), 50, true), nullptr);

  Mesh g(fx::Grid(8));
  g->CalculateNormals(-1);
  // Nothing selected: the unselected copy, whole.
  Mesh none(ReduceSimplyfierSelect(g.get(), 10));
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->nFaces, g->nFaces);
  // Marks at 2 and none at 1: a plain duplicate.
  for (int f = 0; f < 10; f++) g->Faces[f].tag2 = 2;
  Mesh two(ReduceSimplyfierSelect(g.get(), 10));
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->nFaces, g->nFaces);
  // Half selected: the unselected half whole, the selected half reduced.
  for (int f = 0; f < g->nFaces; f++) g->Faces[f].tag2 = f < g->nFaces / 2 ? 1 : 0;
  Mesh half(ReduceSimplyfierEdgesSelect(g.get(), 10));
  ASSERT_NE(half, nullptr);
  EXPECT_LT(half->nFaces, g->nFaces);
  EXPECT_GE(half->nFaces, g->nFaces / 2);
}

TEST(Simplify, BumpySphereBesideMeshoptimizer) {
  Mesh src = BumpySphere(24);
  std::vector<CVector> pos;
  std::vector<unsigned> idx;
  Arrays(src.get(), pos, idx);
  const int nf = src->nFaces;
  Mesh r(ReduceSimplyfier(src.get(), 25));
  ASSERT_NE(r, nullptr);
  const int target = 25 * nf / 100;
  EXPECT_NEAR(r->nFaces, target, 0.02 * target);
  // meshoptimizer at the same face count, on the same positions.
  Arrays(src.get(), pos, idx);
  std::vector<unsigned> out(idx.size());
  const size_t n = meshopt_simplify(out.data(), idx.data(), idx.size(), &pos[0].x, pos.size(), sizeof(CVector),
                                    (size_t)r->nFaces * 3, 1.0f, 0, nullptr);
  out.resize(n);
  ASSERT_GT(n, 0u);
  std::vector<CVector> rp;
  std::vector<unsigned> ri;
  Arrays(r.get(), rp, ri);
  const float ours = Hausdorff(pos, idx, rp, ri), theirs = Hausdorff(pos, idx, pos, out);
  EXPECT_LE(ours, 1.5f * theirs) << "ours " << ours << " meshoptimizer " << theirs;
  // Closed stays closed: every edge has its twin.
  std::vector<std::pair<unsigned, unsigned>> e;
  for (size_t t = 0; t < ri.size(); t += 3)
    for (int j = 0; j < 3; j++) e.push_back({ri[t + j], ri[t + (j + 1) % 3]});
  std::sort(e.begin(), e.end());
  int open = 0;
  for (auto [a, b] : e) open += !std::binary_search(e.begin(), e.end(), std::make_pair(b, a));
  EXPECT_EQ(open, 0);
}

}  // namespace
