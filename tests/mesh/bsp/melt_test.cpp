#include "mesh/bsp/melt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "mesh/object3d.h"
#include "tests/mesh/bsp/solids.h"
#include "tests/support/cgal/cgal_peer.h"

namespace {

using solids::Release;
using solids::ToMesh;

// A flat fan of n triangles around the origin in the plane y = 0: every
// face has two inner edges and one open rim edge.
CObject3D* MeltFan(int n) {
  solids::Soup s;
  s.p.push_back({0, 0, 0});
  for (int k = 0; k < n; k++) {
    const float a = 2.0f * float(M_PI) * float(k) / float(n);
    s.p.push_back({std::cos(a), 0, std::sin(a)});
  }
  for (int k = 0; k < n; k++) s.idx.insert(s.idx.end(), {0, 1 + k, 1 + (k + 1) % n});
  return ToMesh(s);
}

// An axis box whose every side is a fan of four triangles around its
// centre: the corner cloud is symmetric, so the fitted box is the box.
CObject3D* MeltFannedBox(CVector lo, CVector hi) {
  solids::Soup b = solids::Box(lo, hi), s;
  s.p = b.p;
  for (size_t q = 0; q + 5 < b.idx.size(); q += 6) {
    // Quad inserts (a, c, b, a, d, c) for the side (a, b, c, d).
    const int a = b.idx[q], c = b.idx[q + 1], bb = b.idx[q + 2], d = b.idx[q + 4];
    const int m = int(s.p.size());
    s.p.push_back((b.p[size_t(a)] + b.p[size_t(c)]) * 0.5f);
    s.idx.insert(s.idx.end(), {m, bb, a, m, c, bb, m, d, c, m, a, d});
  }
  return ToMesh(s);
}

std::set<int> MeltCornerSet(const CObject3D* o, int f) {
  return {o->Faces[f].n0, o->Faces[f].n1, o->Faces[f].n2};
}

TEST(MeltMeasures, EdgeLengthsOfTheCubeAndOfNothing) {
  CObject3D* cube = ToMesh(solids::WeldedCube());
  const float d = std::sqrt(2.0f);
  EXPECT_FLOAT_EQ(MeltShortSize(cube), 1.0f);
  EXPECT_FLOAT_EQ(MeltLargeSize(cube), d);
  EXPECT_NEAR(MeltAverageSize(cube), (2.0f + d) / 3.0f, 1e-6);
  struct Case {
    float length;
    bool longer;
  } cases[] = {{1.5f, false}, {d, false}, {1.2f, true}, {0.5f, true}};
  for (const Case& c : cases) EXPECT_EQ(MeltShort(cube, c.length), c.longer) << c.length;
  Release(cube);
  CObject3D empty;
  EXPECT_FALSE(MeltShort(&empty, 0.0f));
  EXPECT_EQ(MeltShortSize(&empty), 10000.0f);
  EXPECT_EQ(MeltAverageSize(&empty), 0.0f);
  EXPECT_EQ(MeltLargeSize(&empty), 0.0f);
  EXPECT_EQ(MeltTess(nullptr), nullptr);
}

TEST(MeltMeasures, RefinementsShortenTheEdgesAndReleaseTheirArgument) {
  CObject3D* once = MeltTessLength(ToMesh(solids::WeldedCube()), 0.3f);
  ASSERT_NE(once, nullptr);
  // Two four-way passes halve every edge twice.
  EXPECT_NEAR(MeltLargeSize(once), std::sqrt(2.0f) / 4.0f, 1e-5);
  EXPECT_EQ(once->nFaces, 12 * 16);
  CObject3D* full = MeltTess(once);
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->nFaces, 12 * 64);
  Release(full);
}

TEST(MeltAdjacency, OpenEdgesNeighboursAndOppositeCorners) {
  CObject3D* cube = ToMesh(solids::WeldedCube());
  cube->SetF012();
  for (int f = 0; f < cube->nFaces; f++) {
    EXPECT_EQ(MeltOpen(cube, f), 0) << f;
    cube->Faces[f].tag = 7;
  }
  EXPECT_EQ(MeltChiasseMolle(cube, 0, 7), 3);
  EXPECT_EQ(MeltChiasseMolle(cube, 0, 8), 0);
  EXPECT_EQ(NbCountFacesTag(cube, 7), 12);
  EXPECT_EQ(MeltOpen(cube, -1), 0);
  EXPECT_EQ(MeltOpen(cube, 12), 0);
  Release(cube);

  // One triangle, and a second vertex at the place of its first corner.
  solids::Soup s;
  s.p = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}};
  s.idx = {0, 1, 2};
  CObject3D* t = ToMesh(s);
  t->SetF012();
  EXPECT_EQ(MeltOpen(t, 0), 3);
  struct Case {
    int a, b, other;
  } cases[] = {{0, 1, 2}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {0, 2, 1}, {3, 1, 2}, {2, 3, 1}, {1, 1, -1}, {0, 9, -1}};
  for (const Case& c : cases) EXPECT_EQ(MeltOther(t, 0, c.a, c.b), c.other) << c.a << " " << c.b;
  EXPECT_EQ(MeltOther(t, 1, 0, 1), -1);
  Release(t);
}

TEST(MeltAdjacency, SegmentCrossingsOfAFace) {
  solids::Soup s;
  s.p = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  s.idx = {0, 1, 2};
  CObject3D* t = ToMesh(s);
  const CFace* f = &t->Faces[0];
  struct Case {
    CVector a, b;
    bool hit;
  } cases[] = {
      {{0.2f, -1, 0.2f}, {0.2f, 1, 0.2f}, true},
      {{0.2f, 1, 0.2f}, {0.2f, -1, 0.2f}, true},
      {{0.8f, -1, 0.8f}, {0.8f, 1, 0.8f}, false},  // beyond the long edge
      {{0.2f, 0.5f, 0.2f}, {0.2f, 1, 0.2f}, false},  // one side only
      {{0.2f, 0, 0.2f}, {0.2f, 1, 0.2f}, false},  // an end on the plane
      {{-1, 0.5f, 0.2f}, {2, 0.5f, 0.2f}, false},  // parallel
  };
  for (const Case& c : cases) EXPECT_EQ(MeltIntersectFace(c.a, c.b, f), c.hit) << c.a.x << " " << c.a.y;
  CVector mn, mx;
  MeltBox(f, &mn, &mx);
  EXPECT_EQ(mn.x, 0.0f);
  EXPECT_EQ(mx.x, 1.0f);
  EXPECT_EQ(mx.z, 1.0f);
  EXPECT_EQ(mx.y, 0.0f);
  Release(t);
}

TEST(MeltRegions, BoxVolumesAndThicknessGrowth) {
  CObject3D* box = MeltFannedBox({0, 0, 0}, {2, 1, 0.5f});
  for (int f = 0; f < box->nFaces; f++) box->Faces[f].tag = 0;
  EXPECT_NEAR(MeltVolum(box, -1), 1.0f, 1e-4);
  EXPECT_EQ(MeltVolum(box, 0), 0.0f);  // no face differs from 0
  EXPECT_NEAR(SizeFormMeltObj(box), 0.25f, 1e-4);
  EXPECT_EQ(box->Faces[0].tag, 0);  // the fits work on copies
  Release(box);

  // A flat fan: the region of one face grows by one neighbour at a time
  // while it stays flat (thickness 0 < limit), and not past a zero limit.
  CObject3D* fan = MeltFan(6);
  fan->SetF012();
  for (int f = 0; f < fan->nFaces; f++) fan->Faces[f].tag = -1;
  fan->Faces[0].tag = 0;
  EXPECT_EQ(FormMeltObj(fan, 0.0f), -1.0f);
  EXPECT_EQ(NbCountFacesTag(fan, 0), 1);
  EXPECT_EQ(NbCountFacesTag(fan, -1), 5);
  EXPECT_NEAR(FormMeltObj(fan, 0.1f), 0.0f, 1e-5);
  EXPECT_EQ(NbCountFacesTag(fan, 0), 2);
  EXPECT_EQ(fan->Faces[1].tag, 0);  // the first of the equally thin candidates
  Release(fan);
}

TEST(MeltRegions, NearFacesOfAnotherMeshAndTheBorder) {
  // B far away: no tag changes, no vertex marked.
  CObject3D* A = ToMesh(solids::Box({0, 0, 0}, {1, 1, 1}, 2));
  CObject3D* far = ToMesh(solids::WeldedCube());
  for (int i = 0; i < far->nVertices; i++) far->Vertices[i].Calc = far->Vertices[i].Stok + CVector{10, 0, 0};
  for (int f = 0; f < A->nFaces; f++) A->Faces[f].tag = 5;
  CObject3D* W = Optimize2(A);  // shared corners, so that the faces have neighbours
  ASSERT_NE(W, nullptr);
  Release(A);
  W->Calculate();
  for (int f = 0; f < W->nFaces; f++) W->Faces[f].tag = 5;
  CloseMeltObj(W, far, 5, false);
  EXPECT_EQ(NbCountFacesTag(W, 5), W->nFaces);
  for (int i = 0; i < W->nVertices; i++) EXPECT_EQ(W->Vertices[i].tag, 0) << i;

  // B touching the top: the faces near it leave the region, the region's
  // border vertices are marked and every marked vertex lies on a face of
  // the region next to a face out of it.
  CObject3D* top = ToMesh(solids::Box({0.2f, 1.05f, 0.2f}, {0.8f, 1.3f, 0.8f}));
  CloseMeltObj(W, top, 5, false);
  const int inRegion = NbCountFacesTag(W, 5), near = NbCountFacesTag(W, 666);
  EXPECT_GT(near, 0);
  EXPECT_GT(inRegion, 0);
  EXPECT_EQ(inRegion + near, W->nFaces);
  int marked = 0;
  for (int i = 0; i < W->nVertices; i++) marked += W->Vertices[i].tag == 1;
  EXPECT_GT(marked, 0);
  for (int f = 0; f < W->nFaces; f++) {
    const CFace& F = W->Faces[f];
    if (F.tag != 666) continue;
    // Near faces all touch the top (y = 1) within the grown box.
    EXPECT_GE(std::max({F.v0->Calc.y, F.v1->Calc.y, F.v2->Calc.y}), 1.05f - 0.1f - 1e-5) << f;
  }
  Release(top);
  Release(far);
  Release(W);
}

TEST(MeltTopology, AFanAbsorbsEveryOtherFace) {
  CObject3D* fan = MeltFan(6);
  MeltTopo(fan);
  ASSERT_EQ(fan->nFaces, 3);
  // (0,1,2) took the far corner 3 of (0,2,3), and so on around the rim:
  // the kept faces join the centre to rim points 1, 3 and 5.
  std::set<std::set<int>> got;
  for (int f = 0; f < fan->nFaces; f++) {
    std::set<int> rim;
    for (int c : MeltCornerSet(fan, f)) {
      const CVector p = fan->Vertices[c].Stok;
      if (p.Norme() < 1e-6f) continue;
      const float a = std::atan2(p.z, p.x);
      rim.insert(int(std::lround((a < 0 ? a + 2 * M_PI : a) / (M_PI / 3))) % 6 + 1);
    }
    got.insert(rim);
  }
  EXPECT_EQ(got, (std::set<std::set<int>>{{1, 3}, {3, 5}, {5, 1}}));
  Release(fan);
  // A closed mesh has no open edge: nothing changes.
  CObject3D* cube = ToMesh(solids::WeldedCube());
  MeltTopo(cube);
  EXPECT_EQ(cube->nFaces, 12);
  Release(cube);
}

TEST(MeltWelds, MarkedFacesGoAndTheMarksSurviveTheWeld) {
  CObject3D* box = ToMesh(solids::Box({0, 0, 0}, {1, 1, 1}, 2));
  for (int i = 0; i < box->nVertices; i++) box->Vertices[i].tag = box->Vertices[i].Stok.y > 0.999f ? 1 : 0;
  CObject3D* cut = MeltScies(box);  // releases box
  ASSERT_NE(cut, nullptr);
  EXPECT_GT(cut->nFaces, 0);
  int topFaces = 0;
  for (int f = 0; f < cut->nFaces; f++) {
    const CFace& F = cut->Faces[f];
    topFaces += F.v0->Stok.y > 0.999f && F.v1->Stok.y > 0.999f && F.v2->Stok.y > 0.999f;
  }
  EXPECT_EQ(topFaces, 0);
  // The sides still reach the top edge: their marked corners stayed.
  int topCorners = 0;
  for (int i = 0; i < cut->nVertices; i++) {
    topCorners += cut->Vertices[i].Stok.y > 0.999f;
    EXPECT_EQ(cut->Vertices[i].Fixed != 0, cut->Vertices[i].Stok.y > 0.999f) << i;
  }
  EXPECT_GT(topCorners, 0);
  Release(cut);
  EXPECT_EQ(MeltScies(nullptr), nullptr);
}

TEST(MeltFusion, CutByAnOverlappingCubeTagsTheSeam) {
  CObject3D* A = ToMesh(solids::Box({0, 0, 0}, {1, 1, 1}));
  CObject3D* B = ToMesh(solids::Box({0.5f, 0.5f, 0.5f}, {1.5f, 1.5f, 1.5f}));
  CObject3D* R = PrepareForFusionMerge(A, B, 0.0f);
  ASSERT_NE(R, nullptr);
  R->Calculate();
  // With the inverted orientation the cut keeps A's surface inside B: the
  // three quarter sides of A's corner in B, an open surface whose rim is
  // the seam.
  const cgal_peer::Surface sm = cgal_peer::Measure(cgal_peer::FromObject(*R));
  EXPECT_TRUE(sm.built);
  EXPECT_FALSE(sm.closed);
  EXPECT_NEAR(sm.area, 0.75, 1e-4);
  // Seam vertices lie where B's surface meets A's: on a side of A (a
  // coordinate 1) and on a side of B (a coordinate 0.5, none below).
  int seam = 0;
  for (int i = 0; i < R->nVertices; i++) {
    if (R->Vertices[i].tag != 1) continue;
    seam++;
    const CVector p = R->Vertices[i].Calc;
    const float lo = std::min({p.x, p.y, p.z}), hi = std::max({p.x, p.y, p.z});
    EXPECT_NEAR(lo, 0.5f, 1e-4) << p.x << " " << p.y << " " << p.z;
    EXPECT_NEAR(hi, 1.0f, 1e-4) << p.x << " " << p.y << " " << p.z;
  }
  EXPECT_GT(seam, 0);
  // The sources are unchanged.
  EXPECT_EQ(A->nFaces, 12);
  EXPECT_EQ(B->nFaces, 12);
  Release(R);
  // A round B (many planes) is replaced by the elliptic cylinder over its
  // box: what is kept of A lies within that box's x and z extents.
  CObject3D* ball = ToMesh(solids::Sphere({1, 0.5f, 0.5f}, 0.4f, 8, 12));
  CObject3D* inBall = PrepareForFusionMerge(A, ball, 0.0f);
  ASSERT_NE(inBall, nullptr);
  EXPECT_GT(inBall->nFaces, 0);
  for (int f = 0; f < inBall->nFaces; f++)
    for (const CVertex* v : {inBall->Faces[f].v0, inBall->Faces[f].v1, inBall->Faces[f].v2}) {
      EXPECT_GE(v->Calc.x, 0.6f - 1e-4f);
      EXPECT_LE(std::fabs(v->Calc.z - 0.5f), 0.4f + 1e-4f);
    }
  Release(inBall);
  Release(ball);
  // Disjoint: nothing to cut.
  CObject3D* farB = ToMesh(solids::Box({5, 5, 5}, {6, 6, 6}));
  CObject3D* none = PrepareForFusionMerge(A, farB, 0.0f);
  EXPECT_EQ(none, nullptr);
  Release(none);
  Release(farB);
  Release(A);
  Release(B);
  EXPECT_EQ(PrepareForFusionMerge(nullptr, nullptr, 0.0f), nullptr);
}

}  // namespace
