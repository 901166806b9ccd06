// Pattern quads: the closed forms of the placement (a unit quad pattern
// covering a quad, the height scale, the tile shift), the pieces that stay,
// and the edge completion.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "groups_fixtures.h"
#include "mesh/toolbox/pattern_quads.h"

namespace pattern_quads_test {

using Tri = std::array<int, 3>;

struct Builder {
  std::vector<CVector> p;
  std::vector<CVector2> map;
  std::vector<Tri> t;
  std::vector<short> sel;
  // A square of side s at (x, z) facing +y, mapped u in [u0, u0 + 1],
  // v in [0, 1]; two triangles sharing the diagonal.
  void quad(float x, float z, float s, float u0, short selected) {
    const int b = int(p.size());
    const float c[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& k : c) {
      p.push_back({x + s * k[0], 0, z + s * k[1]});
      map.push_back({u0 + k[0], k[1]});
    }
    t.push_back({b, b + 3, b + 1}), t.push_back({b + 1, b + 3, b + 2});
    sel.insert(sel.end(), 2, selected);
  }
  // Three triangles in a fan, one piece.
  void fan(float x, short selected) {
    const int b = int(p.size());
    for (const CVector& q : {CVector{x, 0, 0}, CVector{x, 0, 1}, CVector{x + 1, 0, 1}, CVector{x + 1, 0, 0}, CVector{x + 2, 0, 0}}) {
      p.push_back(q);
      map.push_back({0.5f, 0.5f});
    }
    t.push_back({b, b + 1, b + 2}), t.push_back({b, b + 2, b + 3}), t.push_back({b + 3, b + 2, b + 4});
    sel.insert(sel.end(), 3, selected);
  }
  CObject3D* Make() const {
    CObject3D* o = groups_test::mesh(p, t);
    for (size_t v = 0; v < map.size(); v++) o->Vertices[v].Map = map[v];
    for (size_t f = 0; f < sel.size(); f++) o->Faces[f].tag2 = sel[f];
    return o;
  }
};

// A unit quad in the x-z plane mapped (0.3, 0.6) everywhere, with an
// optional apex of height 1 above its centre and a side of `side`.
CObject3D* pattern(float side, bool apex) {
  Builder b;
  b.quad(0, 0, side, 0, 0);
  if (apex) {
    b.p.push_back({side / 2, 1, side / 2});
    b.map.push_back({0, 0});
    b.t.push_back({0, 1, 4});
    b.sel.push_back(0);
  }
  CObject3D* o = b.Make();
  for (int v = 0; v < o->nVertices; v++) o->Vertices[v].Map = {0.3f, 0.6f};
  return o;
}

float area(const CObject3D* o) {
  float a = 0;
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& face = o->Faces[f];
    const CVector& p0 = o->Vertices[face.n0].Stok;
    a += 0.5f * cross(o->Vertices[face.n1].Stok - p0, o->Vertices[face.n2].Stok - p0).Norme();
  }
  return a;
}

TEST(PatternQuadsPlace, UnitPatternCoversTheQuadAndTakesItsTile) {
  // On the tile (1 .. 2, 0 .. 1): shift (1, 0).
  Builder b;
  b.quad(0, 0, 2, 1, 1);
  CObject3D* o = b.Make();
  CObject3D* pat = pattern(1, false);
  CVector A, B, C, D;
  CVector2 shift{9, 9};
  o->SetF012();
  o->Faces[0].tag = o->Faces[1].tag = 5;
  ASSERT_TRUE(QuadFromSelectedTag(o, 5, &A, &B, &C, &D, &shift));
  EXPECT_EQ(shift.x, 1.0f);
  EXPECT_EQ(shift.y, 0.0f);
  EXPECT_EQ(A.z + B.z, 0.0f);
  EXPECT_EQ(C.z + D.z, 4.0f);

  ReplaceQuadsByMeshOriented(o, pat, 0, 0, false);
  ASSERT_EQ(o->nFaces, 2);
  EXPECT_NEAR(area(o), 4.0f, 1e-5f);
  std::set<std::pair<float, float>> corners;
  for (int v = 0; v < o->nVertices; v++) {
    const CVertex& x = o->Vertices[v];
    EXPECT_NEAR(x.Stok.y, 0.0f, 1e-6f);
    corners.insert({x.Stok.x, x.Stok.z});
    EXPECT_FLOAT_EQ(x.Map.x, 1.3f);
    EXPECT_FLOAT_EQ(x.Map.y, 0.6f);
  }
  EXPECT_EQ(corners, (std::set<std::pair<float, float>>{{0, 0}, {2, 0}, {2, 2}, {0, 2}}));
  for (int f = 0; f < o->nFaces; f++) EXPECT_EQ(o->Faces[f].tag2, 0);
  // The pattern is not changed.
  EXPECT_EQ(pat->Vertices[2].Stok.x, 1.0f);
  groups_test::dispose(pat);
  groups_test::dispose(o);
}

TEST(PatternQuadsPlace, ScaleFlagStandsThePatternOff) {
  // The pattern's box diagonal is 2 (sides sqrt 1.5, height 1); on a
  // square whose diagonal B - D is 4, Z = 4 / 2: the apex stands 2 off.
  const float side = std::sqrt(1.5f);
  for (int scale : {0, 1}) {
    SCOPED_TRACE(scale);
    Builder b;
    b.quad(0, 0, 2 * std::sqrt(2.0f), 0, 1);
    CObject3D* o = b.Make();
    CObject3D* pat = pattern(side, true);
    ReplaceQuadsByMeshOriented(o, pat, scale, 0, false);
    ASSERT_EQ(o->nFaces, 3);
    float top = 0;
    for (int v = 0; v < o->nVertices; v++) top = std::max(top, std::fabs(o->Vertices[v].Stok.y));
    EXPECT_NEAR(top, scale ? 2.0f : 1.0f, 1e-5f);
    groups_test::dispose(pat);
    groups_test::dispose(o);
  }
}

TEST(PatternQuadsPlace, OtherPiecesStay) {
  // A selected fan of three, an unselected quad and a selected quad: only
  // the last is replaced.
  Builder b;
  b.fan(10, 1);
  b.quad(20, 0, 2, 0, 0);
  b.quad(0, 0, 2, 0, 1);
  CObject3D* o = b.Make();
  CObject3D* pat = pattern(1, false);
  ReplaceQuadsByMeshOriented(o, pat, 0, 0, false);
  ASSERT_EQ(o->nFaces, 7);
  int fan = 0, unselected = 0, placed = 0;
  for (int f = 0; f < o->nFaces; f++) {
    const float x = o->Vertices[o->Faces[f].n0].Stok.x;
    const int kind = x >= 20 ? 2 : x >= 10 ? 1 : 0;
    EXPECT_EQ(o->Faces[f].tag2, kind == 1 ? 1 : 0);
    (kind == 2 ? unselected : kind == 1 ? fan : placed)++;
  }
  EXPECT_EQ(fan, 3);
  EXPECT_EQ(unselected, 2);
  EXPECT_EQ(placed, 2);
  groups_test::dispose(pat);
  groups_test::dispose(o);
}

TEST(PatternQuadsPlace, HeldShiftLiftsOnlyAndFlatPatternChangesNothing) {
  Builder b;
  b.quad(0, 0, 2, 0, 1);
  CObject3D* o = b.Make();
  CObject3D* pat = pattern(1, false);
  ReplaceQuadsByMeshOriented(o, pat, 1, 0, true);
  ASSERT_EQ(o->nFaces, 2);
  std::set<std::pair<float, float>> corners;
  for (int v = 0; v < o->nVertices; v++) corners.insert({o->Vertices[v].Stok.x, o->Vertices[v].Stok.z});
  EXPECT_EQ(corners, (std::set<std::pair<float, float>>{{1, 1}, {2, 1}, {2, 2}, {1, 2}}));
  groups_test::dispose(o);

  // A pattern without extent in x: nothing happens.
  CObject3D* q = b.Make();
  for (int v = 0; v < pat->nVertices; v++) pat->Vertices[v].Stok.x = 0;
  ReplaceQuadsByMeshOriented(q, pat, 0, 0, false);
  EXPECT_EQ(q->nFaces, 2);
  EXPECT_EQ(q->Faces[0].tag2, 1);
  for (int v = 0; v < q->nVertices; v++) EXPECT_FALSE(std::isnan(q->Vertices[v].Stok.x));
  groups_test::dispose(q);
  groups_test::dispose(pat);
}

TEST(PatternQuadsCompletion, OppositeCornerOfAReversedEdge) {
  std::vector<CVector> p;
  for (int i = 0; i < 8; i++) p.push_back({float(i), float(i * i), 1});
  CObject3D* o = groups_test::mesh(p, {{5, 6, 7}});
  o->Vertices[7].Map = {0.25f, 0.75f};
  const CVector hit = FaceCompletion(o, 0, 6, 5), miss = FaceCompletion(o, 0, 5, 6);
  EXPECT_EQ(hit.x, 7.0f);
  EXPECT_EQ(hit.y, 49.0f);
  EXPECT_EQ(miss.x + miss.y + miss.z, 0.0f);
  EXPECT_EQ(FaceCompletionMap(o, 0, 6, 5).y, 0.75f);
  EXPECT_EQ(FaceCompletionMap(o, 0, 5, 6).y, 0.0f);
  EXPECT_EQ(FaceCompletion(o, 3, 6, 5).x, 0.0f);  // no such face
  groups_test::dispose(o);
}

}  // namespace pattern_quads_test
