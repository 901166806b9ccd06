// The junction record's border loading in a table of borders, its
// capacities, and the triangle tests against CGAL's exact predicates.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "mesh/object3d.h"
#include "mesh/toolbox/junction.h"
#include "tests/mesh/fixtures.h"
#include "tests/mesh/toolbox/junction_fixtures.h"
#include "tests/support/cgal/cgal_peer.h"

namespace {

struct Held {
  CObject3D* o;
  explicit Held(CObject3D* m) : o(m) {}
  ~Held() { fx::Release(o); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
};

// Squares of two triangles side by side, `count` of them, 3 apart; all
// corners marked except those `unmark` names (square index * 4 + corner).
CObject3D* Squares(int count, std::vector<int> unmark = {}) {
  std::vector<CVector> p;
  std::vector<int> idx;
  for (int s = 0; s < count; s++) {
    const float x = 3.0f * float(s);
    const int b = int(p.size());
    for (auto [u, w] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{1, 1}, std::pair{0, 1}})
      p.push_back(fx::V(x + float(u), 0, float(w)));
    idx.insert(idx.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
  }
  CObject3D* o = fx::Make(p, idx);
  for (int v = 0; v < o->nVertices; v++) o->Vertices[v].Fixed = 1;
  for (int v : unmark) o->Vertices[v].Fixed = 0;
  o->CalculateNormals(-1);
  o->SetF012Near();
  return o;
}

// A fan of n triangles about an unmarked centre: one border loop of n
// marked edges.
CObject3D* Fan(int n) {
  std::vector<CVector> p{fx::V(0, 0, 0)};
  std::vector<int> idx;
  for (int i = 0; i < n; i++) {
    const float a = 2.0f * float(M_PI) * float(i) / float(n);
    p.push_back(fx::V(100.0f * std::cos(a), 0, 100.0f * std::sin(a)));
    idx.insert(idx.end(), {0, 1 + i, 1 + (i + 1) % n});
  }
  CObject3D* o = fx::Make(p, idx);
  for (int v = 1; v < o->nVertices; v++) o->Vertices[v].Fixed = 1;
  o->CalculateNormals(-1);
  o->SetF012Near();
  return o;
}

CObject3D* OpenTube() {
  jfx::TubeShape t;
  t.capFar = false;
  t.selectFar = true;
  CObject3D* o = jfx::Tube(t);
  o->SetF012Near();
  return o;
}

TEST(JunctionUpload, BorderTable) {
  struct Case {
    const char* what;
    std::function<CObject3D*()> make;
    int result, points0, points1;
    int records, free;  // records loaded, records left free by the walks
  };
  const Case cases[] = {
      {"square", [] { return Squares(1); }, 1, 5, 0, 4, 0},
      {"tube", OpenTube, 2, 17, 17, 32, 0},
      {"three squares", [] { return Squares(3); }, 2, 5, 5, 12, 4},
      // Only three corners marked: two edges that do not close.
      {"slit", [] { return Squares(1, {3}); }, 0, -1, -1, 2, -1},
      {"chain full", [] { return Fan(JUNCTION_POINTS - 1); }, 0, 7, 7, 0, -1},
      {"chain fits", [] { return Fan(JUNCTION_POINTS - 3); }, 1, JUNCTION_POINTS - 2, 0, JUNCTION_POINTS - 3, 0},
      {"records full", [] { return Fan(JUNCTION_EDGES + 1); }, 0, 7, 7, 0, -1},
  };
  for (const Case& c : cases) {
    Held m(c.make());
    JUNK.nArr = 0;
    JUNK.nPts[0][0] = JUNK.nPts[0][1] = 7;
    EXPECT_EQ(JUNK.ARRupload(m.o, 0, -1.0f), c.result) << c.what;
    EXPECT_EQ(JUNK.nArr, c.records) << c.what;
    if (c.points0 >= 0) {
      EXPECT_EQ(JUNK.nPts[0][0], c.points0) << c.what;
    }
    if (c.points1 >= 0) {
      EXPECT_EQ(JUNK.nPts[0][1], c.points1) << c.what;
    }
    if (c.free >= 0) {
      int left = 0;
      for (int r = 0; r < JUNK.nArr; r++) left += JUNK.Arr[r].used == 0;
      EXPECT_EQ(left, c.free) << c.what;
    }
    // Closed loops end on their first point.
    for (int chain = 0; chain < c.result; chain++) {
      const int n = JUNK.nPts[0][chain];
      EXPECT_LT((JUNK.Pts[0][chain][n - 1] - JUNK.Pts[0][chain][0]).NormeCarree(), SMALLF) << c.what;
    }
  }
}

TEST(JunctionUpload, OrientationsWalkOppositeWaysAndGetArrEitherWay) {
  Held sq(Squares(1));
  JUNK.nArr = 0;
  ASSERT_EQ(JUNK.ARRupload(sq.o, 1, -1.0f), 1);
  const std::vector<CVector> down(JUNK.Pts[1][0], JUNK.Pts[1][0] + 5);
  JUNK.nArr = 0;
  ASSERT_EQ(JUNK.ARRupload(sq.o, 1, 1.0f), 1);
  // The first edge taken from its other end, then the loop the other way
  // round: (a, b, c, d, a) against (b, a, d, c, b).
  for (int i = 0; i < 5; i++) EXPECT_LT((JUNK.Pts[1][0][i] - down[size_t(((1 - i) % 4 + 4) % 4)]).Norme(), 1e-6f) << i;
  const CVector p = JUNK.Arr[2].P0, q = JUNK.Arr[2].P1;
  EXPECT_EQ(JUNK.getArr(p, q), 2);
  EXPECT_EQ(JUNK.getArr(q, p), 2);
  EXPECT_EQ(JUNK.getArr(p, fx::V(0.5f, 0, 0.5f)), -1) << "one shared end";
}

// ---- triangle tests against CGAL's exact kernel ----

constexpr cgal_peer::Kernel EK = cgal_peer::Kernel::Exact;

cgal_peer::Point P(const CVector& v) { return {v.x, v.y, v.z}; }

// The values the segment test decides on, all farther than `margin` from
// its thresholds: the plane distances of both ends and, for a segment that
// crosses the plane, the three edge values of the crossing point.
bool Clear(const CVector& a, const CVector& b, const CVector& c, const CVector& p, const CVector& q, float margin) {
  const CVector n = Junction::Norm(a, b, c);
  const float d = n.dot(a);
  const float dp = n.dot(p) - d, dq = n.dot(q) - d;
  if (std::fabs(dp) < margin || std::fabs(dq) < margin) return false;
  if (dp * dq > 0) return true;
  const CVector x = p + (q - p) * (dp / (dp - dq));
  const CVector* t[3] = {&a, &b, &c};
  for (int i = 0; i < 3; i++) {
    const float e = n.dot(cross(x - *t[i], *t[(i + 1) % 3] - *t[i]));
    if (std::fabs(e + SMALLF) < margin || std::fabs(e + SMALLF2) < margin) return false;
  }
  return true;
}

TEST(JunctionTriangleTests, AgreeWithCgalExactPredicates) {
  fx::Rng rng(144);
  auto point = [&] { return fx::V(2 * rng.next() - 1, 2 * rng.next() - 1, 2 * rng.next() - 1); };
  const float margin = 10 * SMALLF2;
  int segments = 0, crossings = 0, pairs = 0, meeting = 0;
  while (segments < 10000 || pairs < 10000) {
    const CVector a = point(), b = point(), c = point(), p = point(), q = point(), r = point();
    const cgal_peer::Triangle T{P(a), P(b), P(c)};
    if (segments < 10000 && Clear(a, b, c, p, q, margin)) {
      const bool cgal = cgal_peer::Meets(cgal_peer::Segment{P(p), P(q)}, T, EK);
      EXPECT_EQ(Junction::Intersect3(a, b, c, p, q), cgal) << "segment case " << segments;
      EXPECT_EQ(Junction::TriArr(a, b, c, p, q), cgal) << "segment case " << segments;
      crossings += cgal;
      segments++;
    }
    if (pairs < 10000 && Clear(a, b, c, p, q, margin) && Clear(a, b, c, q, r, margin) &&
        Clear(a, b, c, r, p, margin) && Clear(p, q, r, a, b, margin) && Clear(p, q, r, b, c, margin) &&
        Clear(p, q, r, c, a, margin)) {
      const bool cgal = cgal_peer::Meets(T, cgal_peer::Triangle{P(p), P(q), P(r)}, EK);
      EXPECT_EQ(Junction::TriTri(a, b, c, p, q, r), cgal) << "triangle case " << pairs;
      meeting += cgal;
      pairs++;
    }
  }
  // Both answers occur often enough to mean something.
  EXPECT_GT(crossings, 500);
  EXPECT_GT(meeting, 500);
}

TEST(JunctionTriangleTests, EdgeCases) {
  const CVector a = fx::V(0, 0, 0), b = fx::V(1, 0, 0), c = fx::V(0, 0, 1);
  // A crossing exactly on an edge is not inside, for either margin.
  EXPECT_FALSE(Junction::Intersect3(a, b, c, fx::V(0.5f, -1, 0), fx::V(0.5f, 1, 0)));
  EXPECT_FALSE(Junction::TriArr(a, b, c, fx::V(0.5f, -1, 0.0005f), fx::V(0.5f, 1, 0.0005f)));
  EXPECT_TRUE(Junction::Intersect3(a, b, c, fx::V(0.5f, -1, 0.0005f), fx::V(0.5f, 1, 0.0005f)));
  // Coinciding corners in another order count as the same triangle.
  EXPECT_TRUE(Junction::TriTri(a, b, c, b, c, fx::V(0, 0, 1.000001f)));
  EXPECT_FALSE(Junction::Tri2Tri(a, b, c, b, fx::V(1, 0, 1))) << "not an edge";
  EXPECT_TRUE(Junction::Tri2Tri(a, b, c, a, c));
  // incorrect and complet with fewer than two built triangles, and with no
  // border edge among the candidate's.
  Held sq(Squares(1));
  JUNK.nArr = 0;
  ASSERT_EQ(JUNK.ARRupload(sq.o, 0, -1.0f), 1);
  JUNK.Grid = nullptr;
  const CVector e0 = JUNK.Arr[0].P0, e1 = JUNK.Arr[0].P1, top = fx::V(0.5f, 1, 0.5f);
  JunctionTri list[2] = {{e0, top, fx::V(2, 2, 2)}, {e1, top, fx::V(3, 3, 3)}};
  for (int n : {0, 1}) {
    EXPECT_TRUE(JUNK.incorrect(list, n, e0, e1, top)) << n;
    EXPECT_TRUE(JUNK.complet(list, n, e0, e1, top)) << n;
  }
  // Two built triangles hold the candidate's other edges: refused by both.
  EXPECT_FALSE(JUNK.incorrect(list, 2, e0, e1, top));
  EXPECT_FALSE(JUNK.complet(list, 2, e0, e1, top));
  EXPECT_TRUE(JUNK.incorrect(list, 2, top, fx::V(5, 5, 5), fx::V(6, 5, 5))) << "no border edge";
  EXPECT_TRUE(JUNK.complet(list, 2, top, fx::V(5, 5, 5), fx::V(6, 5, 5))) << "no border edge";
}

TEST(JunctionDriverExtents, SingleVertexAndEmptyMesh) {
  Held one(fx::Make({fx::V(1, 2, 3)}, {}));
  one.o->Vertices[0].Calc = fx::V(1, 2, 3);
  EXPECT_EQ(distminiU(one.o, fx::V(0, 1, 0)), 2.0f);
  EXPECT_EQ(distmaxiU(one.o, fx::V(0, 1, 0)), 2.0f);
  Held none(new CObject3D());
  EXPECT_EQ(distminiU(none.o, fx::V(0, 1, 0)), 1000000.0f);
  EXPECT_EQ(distmaxiU(none.o, fx::V(0, 1, 0)), -1000000.0f);
}

TEST(JunctionDriverExtents, ADriverWithoutABorderStillMarksBoth) {
  // The first mesh is closed: null, and the second still carries the marks
  // of its open edges.
  Held closed(jfx::Tube({}));
  for (int v = 0; v < 16; v++) closed.o->Vertices[v].Fixed = 1;
  jfx::TubeShape s;
  s.yNear = 1;
  s.yFar = 3;
  Held open(jfx::Tube(s));
  // Close the first tube's rim with a fan so it has no open edge.
  std::vector<CVector> p;
  for (int v = 0; v < closed.o->nVertices; v++) p.push_back(closed.o->Vertices[v].Stok);
  std::vector<int> idx;
  for (int f = 0; f < closed.o->nFaces; f++) idx.insert(idx.end(), {closed.o->Faces[f].n0, closed.o->Faces[f].n1, closed.o->Faces[f].n2});
  p.push_back(fx::V(0, 0, 0));
  const int c = int(p.size()) - 1;
  for (int i = 0; i < 16; i++) idx.insert(idx.end(), {i, c, (i + 1) % 16});
  Held shut(fx::Make(p, idx));
  shut.o->Calculate();
  for (int v = 0; v < open.o->nVertices; v++) open.o->Vertices[v].Fixed = 0;
  EXPECT_EQ(JunctionEdgesClose2(shut.o, open.o), nullptr);
  int marked = 0;
  for (int v = 0; v < open.o->nVertices; v++) marked += open.o->Vertices[v].Fixed != 0;
  EXPECT_EQ(marked, 16);
}

TEST(JunctionDriverExtents, ThirdMeshLyingFurthestAlongGoesFirst) {
  // The trunk E above two branches: E's least projection on the main
  // direction is the largest, so E goes first and the union of A and B
  // second; the junction's faces take the first mesh's texture.
  jfx::TubeShape trunk, left, right;
  trunk.r = 2.0f;
  trunk.yNear = 0;
  trunk.yFar = 2;
  left.n = right.n = 12;
  left.r = right.r = 0.8f;
  left.yNear = right.yNear = -1.5f;
  left.yFar = right.yFar = -4;
  left.x = -1.1f;
  right.x = 1.1f;
  Held T(jfx::Tube(trunk)), L(jfx::Tube(left)), R(jfx::Tube(right));
  for (auto [o, t] : {std::pair{L.o, 1}, std::pair{R.o, 2}, std::pair{T.o, 3}})
    for (int f = 0; f < o->nFaces; f++) o->Faces[f].nT = short(t);
  Held J(JunctionEdgesClose3(L.o, R.o, T.o));
  ASSERT_NE(J.o, nullptr);
  ASSERT_GT(J.o->nFaces, 0);
  for (int f = 0; f < J.o->nFaces; f++) EXPECT_EQ(J.o->Faces[f].nT, 3) << f;
}

TEST(JunctionDriverExtents, EqualLeastProjectionsPutBFirst) {
  // Two long tubes side by side over the same heights: along the main
  // direction (the tubes' axis, either way round) both start at the same
  // value, and B goes first. (The pair is symmetric, so the fitted axis
  // leans off y by far less than the projections' float resolution.)
  jfx::TubeShape sa, sb;
  sa.yFar = sb.yFar = -10;
  sa.x = -1.5f;
  sb.x = 1.5f;
  Held A(jfx::Tube(sa)), B(jfx::Tube(sb));
  for (int f = 0; f < A.o->nFaces; f++) A.o->Faces[f].nT = 1;
  for (int f = 0; f < B.o->nFaces; f++) B.o->Faces[f].nT = 2;
  Held J(JunctionEdgesClose2(A.o, B.o));
  ASSERT_NE(J.o, nullptr);
  ASSERT_GT(J.o->nFaces, 0);
  for (int f = 0; f < J.o->nFaces; f++) EXPECT_EQ(J.o->Faces[f].nT, 2) << f;
}

TEST(JunctionDriverExtents, TwoCappedTubesJoinIntoOneClosedSurface) {
  // Each tube open at its near end only: A, B and the junction together
  // are closed and free of self-crossings for CGAL.
  jfx::TubeShape sa, sb;
  sb.yNear = 1;
  sb.yFar = 3;
  sb.turn = 0.5f;
  Held A(jfx::Tube(sa)), B(jfx::Tube(sb));
  Held J(JunctionEdgesClose2(A.o, B.o));
  ASSERT_NE(J.o, nullptr);
  // The junction comes wound against the tubes (CGAL cannot add its faces
  // to theirs as they stand); turned, the three make one closed surface.
  for (int f = 0; f < J.o->nFaces; f++) std::swap(J.o->Faces[f].n1, J.o->Faces[f].n2);
  Held all(jfx::Union({A.o, B.o, J.o}));
  all.o->Calculate();
  const cgal_peer::Soup soup = cgal_peer::FromObject(*all.o);
  const cgal_peer::Surface m = cgal_peer::Measure(soup);
  EXPECT_TRUE(m.built);  // CGAL took every face
  EXPECT_TRUE(m.closed);
  EXPECT_FALSE(cgal_peer::SelfIntersects(soup));
}

}  // namespace
