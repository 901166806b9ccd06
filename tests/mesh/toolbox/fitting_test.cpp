// Point-cloud fitting: copies moved by known amounts fitted back, the
// pairing's edge cases, and the nearest distances by scipy's cKDTree after
// the fit against one plain point-to-point iteration.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>

#include "group_fixtures.h"
#include "mesh/toolbox/fitting.h"
#include "peers.h"

namespace {

using group_test::make;
using toolbox_test::dispose;

// An n x n grid surface of unit spacing in xz with a gentle bump, moved by
// `at` and turned by `turn` degrees about y about its middle.
CObject3D* surface(int n, CVector at, float turn = 0) {
  std::vector<CVector> p;
  std::vector<int> idx;
  CMatrix R;
  R.Id();
  R.RotationDegre(0, turn, 0);
  const float h = float(n - 1) / 2;
  for (int z = 0; z < n; z++)
    for (int x = 0; x < n; x++) {
      const CVector q{float(x) - h, 0.3f * std::sin(float(x) * 0.7f) * std::cos(float(z) * 0.5f), float(z) - h};
      p.push_back(q * R + at);
    }
  for (int z = 0; z + 1 < n; z++)
    for (int x = 0; x + 1 < n; x++) {
      const int a = z * n + x;
      idx.insert(idx.end(), {a, a + n, a + 1, a + 1, a + n, a + n + 1});
    }
  return make(p, idx);
}

void expect_translation(const CMatrix& M, const CVector& t, float tol, const char* what) {
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) EXPECT_NEAR(M.m[4 * r + c], r == c ? 1 : 0, tol) << what << ' ' << r << c;
  EXPECT_NEAR(M.m[12], t.x, tol) << what;
  EXPECT_NEAR(M.m[13], t.y, tol) << what;
  EXPECT_NEAR(M.m[14], t.z, tol) << what;
}

TEST(PointCloudFit, MovedCopiesComeBack) {
  // Moved across the surface, every face box still meets its copy's (a
  // vertical shift would part the boxes of flat faces, and those vertices
  // pair only among themselves).
  {
    const CVector t{0.2f, 0, 0.1f};
    CObject3D* target = surface(8, {0, 0, 0});
    CObject3D* source = surface(8, t);
    expect_translation(AffineTransformPointCloud(source, target, 0), t * -1.0f, 1e-3f, "plain");
    dispose(target);
    dispose(source);
  }
  const CVector t{0.2f, -0.15f, 0.1f};
  CObject3D* target = surface(6, {0, 0, 0});
  CObject3D* source = surface(6, t);
  expect_translation(AffineTransformPointCloudBasic(source, target, 0), t * -1.0f, 1e-4f, "single pass");
  // MakeAffineTransformFit places the object by its position only.
  source->Coo = {0, 0, 0};
  MakeAffineTransformFit(source, target);
  EXPECT_NEAR((source->Coo + t).Norme(), 0, 1e-4);
  dispose(target);
  dispose(source);
}

TEST(PointCloudFit, ExtendedTurnKeepsTheVertical) {
  CObject3D* target = surface(8, {0, 0, 0});
  CObject3D* source = surface(8, {0.1f, 0.05f, 0}, 4);
  const CMatrix M = AffineTransformPointCloud(source, target, 1);
  // The extended turn is the eigenvector frame of the displacements'
  // covariance, not a fitted rotation: it does not undo the 4 degrees.
  // The residual is printed for the record.
  float before = 0, after = 0;
  for (int i = 0; i < source->nVertices; i++) {
    const CVector& want = target->Vertices[i].Stok;
    before = std::max(before, (source->Vertices[i].Stok - want).Norme());
    after = std::max(after, (source->Vertices[i].Stok * M - want).Norme());
  }
  std::printf("extended fit of a copy turned 4 degrees: turn %.2f degrees, largest vertex offset %.4f before, %.4f after\n",
              std::atan2(M.m[2], M.m[0]) * 57.29578f, before, after);
  EXPECT_EQ(K_CFCK, 0);
  EXPECT_NEAR(M.m[5], 1, 1e-5);
  EXPECT_NEAR(M.m[1], 0, 1e-5);
  EXPECT_NEAR(M.m[4], 0, 1e-5);
  EXPECT_NEAR(M.m[6], 0, 1e-5);
  EXPECT_NEAR(M.m[9], 0, 1e-5);
  dispose(target);
  dispose(source);
}

TEST(PointCloudFit, MoreSourceThanTargetOnePairAndNoPair) {
  // Six source vertices, three target ones: three pairs, the rest weight 0.
  CObject3D* S = make({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 0, 0}, {6, 0, 0}, {5, 1, 0}}, {0, 1, 2, 3, 4, 5});
  CObject3D* T = make({{0.5f, 0, 0}, {1.5f, 0, 0}, {0.5f, 1, 0}}, {0, 1, 2});
  expect_translation(AffineTransformPointCloudBasic(S, T, 0), {0.5f, 0, 0}, 1e-5f, "three pairs");
  int weighed = 0;
  for (int i = 0; i < S->nVertices; i++) weighed += S->Vertices[i].Mass > 0;
  EXPECT_EQ(weighed, 3);
  dispose(T);
  // One target vertex: one pair, a pure translation.
  auto* one = new CObject3D();
  one->Init(1, 0);
  one->Vertices[0].Stok = {2, 3, 4};
  expect_translation(AffineTransformPointCloudBasic(S, one, 0), {2, 3, 4}, 1e-5f, "one pair");
  dispose(one);
  // No target vertex at all: the identity, not 0 / 0.
  auto* none = new CObject3D();
  none->Init(0, 0);
  expect_translation(AffineTransformPointCloudBasic(S, none, 0), {0, 0, 0}, 0, "no pair");
  expect_translation(AffineTransformPointCloud(S, none, 0), {0, 0, 0}, 0, "no pair, two passes");
  dispose(none);
  dispose(S);
}

TEST(PointCloudFit, GridPairsEqualAWholeScan) {
  // Random clouds with ties (points on a coarse lattice): every source
  // vertex takes the vertex a whole scan in array order would take.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> u(0, 12);
  for (int round = 0; round < 3; round++) {
    auto cloud = [&](int n) {
      auto* o = new CObject3D();
      o->Init(n, 0);
      for (int i = 0; i < n; i++) o->Vertices[i].Stok = {0.5f * float(u(rng)), 0.25f * float(u(rng)), 0.5f * float(u(rng))};
      return o;
    };
    CObject3D* S = cloud(300);
    CObject3D* T = cloud(round == 2 ? 200 : 400);
    S->Vertices[0].Stok = {40, -30, 9};  // outside the target's cells
    std::vector<CVector> want;
    std::vector<char> used(size_t(T->nVertices), 0);
    for (int i = 0; i < S->nVertices; i++) {
      int best = -1;
      float d2 = 1000000;
      for (int j = 0; j < T->nVertices; j++) {
        if (used[size_t(j)]) continue;
        const float d = (T->Vertices[j].Stok - S->Vertices[i].Stok).NormeCarree();
        if (d < d2) d2 = d, best = j;
      }
      if (best >= 0) used[size_t(best)] = 1;
      want.push_back(best >= 0 ? T->Vertices[best].Stok - S->Vertices[i].Stok : CVector{0, 0, 0});
    }
    AffineTransformPointCloudBasic(S, T, 0);
    for (int i = 0; i < S->nVertices; i++)
      EXPECT_EQ((S->Vertices[i].Calc2 - want[size_t(i)]).NormeCarree(), 0) << round << " vertex " << i;
    dispose(S);
    dispose(T);
  }
}

TEST(PointCloudFit, CloserByCKDTreeAndNearAPlainIteration) {
  if (!toolbox_test::have_module("scipy")) QOR_SKIP_OR_FAIL("python3-scipy is not installed");
  CObject3D* target = surface(12, {0, 0, 0});
  CObject3D* source = surface(10, {0.4f, 0.2f, -0.3f}, 3);
  const CMatrix M = AffineTransformPointCloud(source, target, 0);
  auto line = [](const char* name, const std::vector<CVector>& p) {
    std::ostringstream s;
    s.precision(9);
    s << name << ' ' << p.size();
    for (const CVector& c : p) s << ' ' << c.x << ' ' << c.y << ' ' << c.z;
    return s.str() + "\n";
  };
  std::vector<CVector> s, t, f;
  for (int i = 0; i < source->nVertices; i++) s.push_back(source->Vertices[i].Stok), f.push_back(source->Vertices[i].Stok * M);
  for (int i = 0; i < target->nVertices; i++) t.push_back(target->Vertices[i].Stok);
  const auto v = toolbox_test::numbers<double>(
      qor_peer::Output(toolbox_test::python() + " " QOR_SOURCE_DIR "/tests/mesh/toolbox/group_peers.py nearest " +
                           toolbox_test::temp_file("fit.txt", line("s", s) + line("t", t) + line("f", f))));
  ASSERT_EQ(v.size(), 3u);
  EXPECT_LE(v[1], v[0]) << "the fit brings the source nearer";
  EXPECT_LE(v[1], 2 * v[2] + 1e-6) << "within 2x of a plain point-to-point iteration";
  dispose(target);
  dispose(source);
}

}  // namespace
