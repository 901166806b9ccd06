// The toolbox welds and rebuilds: ConvertLinear with its tolerances and
// selection rule, the snapping and selection-only welds, ReMakeVertices,
// DoubleSelectedFaces, ResetWO, the face areas, BoundsDown, the mesh
// comparison and the unit box; exact-duplicate welds checked against
// meshoptimizer's remap, the Euler angles against Eigen's rotations.
#include <gtest/gtest.h>
#include <meshoptimizer.h>

#include <Eigen/Geometry>

#include <cmath>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "mesh/editing/repair.h"
#include "mesh/object3d.h"
#include "tests/mesh/fixtures.h"

namespace {

using fx::V;

// Two triangles sharing the edge (1,0,0)-(0,1,0) through copies of its
// corners; the copies get mapping u = shift.
CObject3D* two_triangles(float shift) {
  CObject3D* o = fx::Make({V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(1, 0, 0), V(1, 1, 0), V(0, 1, 0)}, {0, 1, 2, 3, 4, 5});
  o->Vertices[3].Map.x = o->Vertices[5].Map.x = shift;
  return o;
}

TEST(Repair, ConvertLinearTolerances) {
  struct Case {
    const char* what;
    float shift, a, b;
    int vertices;
  };
  const Case cases[] = {
      {"same mapping", 0, SMALLF, 0.001f, 4},
      {"mapping seam kept", 0.5f, SMALLF, 0.001f, 6},
      {"mapping ignored at 100", 0.5f, SMALLF, 100, 4},
      {"negative mapping ignores it", 0.5f, SMALLF, -1, 4},
  };
  for (const Case& k : cases) {
    CObject3D* o = two_triangles(k.shift);
    CObject3D* r = ConvertLinear(o, k.a, k.b, 1);
    ASSERT_NE(r, nullptr) << k.what;
    EXPECT_EQ(r->nVertices, k.vertices) << k.what;
    EXPECT_EQ(r->nFaces, 2) << k.what;
    fx::Release(r);
    fx::Release(o);
  }
}

TEST(Repair, ConvertLinearJoinsTheFirstAndFollowsChains) {
  // P, Q, R: Q within a of P, R within a of Q but not of P: one vertex.
  CObject3D* o = fx::Make({V(0, 0, 0), V(0.6f, 0, 0), V(1.2f, 0, 0), V(0, 5, 0), V(5, 0, 0)}, {0, 3, 4, 1, 3, 4, 2, 3, 4});
  CObject3D* r = ConvertLinear(o, 1.0f, 100, 1);
  // R joins P through Q; the three faces become one face three times.
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->nVertices, 3);
  EXPECT_EQ(r->nFaces, 3);
  fx::Release(r);
  fx::Release(o);

  // A face whose corners weld together is dropped; all collapsing: null.
  CObject3D* flat = fx::Make({V(0, 0, 0), V(0, 0, 0), V(1, 0, 0)}, {0, 1, 2});
  EXPECT_EQ(ConvertLinear(flat), nullptr);
  fx::Release(flat);
}

TEST(Repair, ConvertLinearWithSelectedFacesMovesOnlyTheirCorners) {
  // Face 0 unselected, face 1 selected: the selected copies join the
  // unselected corners; vertices of face 0 alone never move.
  CObject3D* o = two_triangles(0);
  o->Faces[1].tag2 = 1;
  CObject3D* r = ConvertLinear(o, SMALLF, 0.001f, 1);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->nVertices, 4);
  fx::Release(r);
  // Only face 0 selected: the corners it shares come first and seek, but
  // the copies of face 1 come later and do not: they stay apart.
  o->Faces[1].tag2 = 0;
  o->Faces[0].tag2 = 1;
  r = ConvertLinear(o, SMALLF, 0.001f, 1);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->nVertices, 6);
  fx::Release(r);
  fx::Release(o);
}

TEST(Repair, ConvertLinearFaceNumbersAndRefusals) {
  CObject3D* o = two_triangles(0);
  o->Faces[0].tag3 = 40;
  o->Faces[1].tag3 = 41;
  CObject3D* numbered = ConvertLinear(o, SMALLF, 0.001f, 0);
  CObject3D* kept = ConvertLinear(o, SMALLF, 0.001f, 1);
  ASSERT_NE(numbered, nullptr);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(numbered->Faces[0].tag3, 0);
  EXPECT_EQ(numbered->Faces[1].tag3, 1);
  EXPECT_EQ(kept->Faces[1].tag3, 41);
  EXPECT_EQ(o->Faces[1].tag3, 41);  // the source gets its words back
  fx::Release(numbered);
  fx::Release(kept);
  // A face naming a missing vertex is refused by every operation.
  o->Faces[1].n1 = 6;
  EXPECT_EQ(ConvertLinear(o), nullptr);
  EXPECT_EQ(ReMakeVertices(o), nullptr);
  EXPECT_EQ(DoubleSelectedFaces(o), nullptr);
  fx::Release(o);
}

// A seeded strip of triangles, each with its own corners: exact copies.
CObject3D* triangle_soup(int triangles, uint32_t seed) {
  std::vector<CVector> grid;
  for (int i = 0; i < 64; i++) grid.push_back(V(float(i % 8), float(i / 8), float((i * 7) % 3)));
  std::vector<CVector> p;
  std::vector<int> idx;
  for (int t = 0; t < triangles; t++) {
    int c[3];
    for (int& k : c) {
      seed = seed * 1664525u + 1013904223u;
      k = int(seed >> 26);
    }
    if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2]) continue;
    for (int k : c) {
      idx.push_back(int(p.size()));
      p.push_back(grid[size_t(k)]);
    }
  }
  return fx::Make(p, idx);
}

TEST(Repair, ExactDuplicatesWeldAsMeshoptimizersRemap) {
  for (uint32_t seed : {1u, 7u, 99u}) {
    CObject3D* o = triangle_soup(300, seed);
    std::vector<float> xyz;
    for (int v = 0; v < o->nVertices; v++)
      for (float c : {o->Vertices[v].Stok.x, o->Vertices[v].Stok.y, o->Vertices[v].Stok.z}) xyz.push_back(c);
    std::vector<unsigned> remap(size_t(o->nVertices));
    const size_t unique = meshopt_generateVertexRemap(remap.data(), nullptr, size_t(o->nVertices), xyz.data(),
                                                      size_t(o->nVertices), 3 * sizeof(float));
    const int faces = o->nFaces;
    CObject3D* r = ConvertLinear(o, SMALLF, 100, 1);
    ASSERT_NE(r, nullptr);
    // Vertices no kept face uses still count as kept: compare all of them.
    EXPECT_EQ(size_t(r->nVertices), unique) << seed;
    EXPECT_EQ(r->nFaces, faces) << seed;
    CObject3D* a = ConvertLinearA(o, SMALLF, 100);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(size_t(a->nVertices), unique) << seed;
    EXPECT_EQ(a->nFaces, faces) << seed;
    fx::Release(a);
    fx::Release(r);
    // The snap keeps every vertex and face at its number; only the
    // positions change, onto as many places as meshoptimizer finds.
    std::vector<int> corners;
    for (int f = 0; f < o->nFaces; f++)
      for (int c : {o->Faces[f].n0, o->Faces[f].n1, o->Faces[f].n2}) corners.push_back(c);
    CObject3D* z = zConvertLinear(o, SMALLF, 0);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->nVertices, o->nVertices) << seed;
    ASSERT_EQ(z->nFaces, faces) << seed;
    std::set<std::tuple<float, float, float>> places;
    for (int v = 0; v < z->nVertices; v++) places.emplace(z->Vertices[v].Stok.x, z->Vertices[v].Stok.y, z->Vertices[v].Stok.z);
    EXPECT_EQ(places.size(), unique) << seed;
    for (int f = 0; f < faces; f++) {
      EXPECT_EQ(z->Faces[f].n0, corners[size_t(3 * f)]);
      EXPECT_EQ(z->Faces[f].n2, corners[size_t(3 * f + 2)]);
    }
    fx::Release(z);
    fx::Release(o);
  }
}

TEST(Repair, ReMakeVerticesSplitsTaggedVerticesPerCorner) {
  CObject3D* cube = fx::Make({V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(1, 1, 0), V(0, 0, 1), V(1, 0, 1), V(0, 1, 1), V(1, 1, 1)},
                             {0, 1, 2, 1, 3, 2, 4, 6, 5, 5, 6, 7, 0, 4, 1, 1, 4, 5, 2, 3, 6, 3, 7, 6, 0, 2, 4, 2, 6, 4, 1, 5, 3, 3, 5, 7});
  EXPECT_EQ(ReMakeVertices(cube), nullptr);  // nothing tagged
  struct Case {
    std::vector<int> tagged;
    int vertices;
  };
  // Vertex 0 is a corner of 3 faces, vertex 1 of 5.
  for (const Case& k : {Case{{0, 1, 2, 3, 4, 5, 6, 7}, 36}, Case{{0}, 10}, Case{{1}, 12}}) {
    for (int v = 0; v < 8; v++) cube->Vertices[v].tag = 0;
    for (int v : k.tagged) cube->Vertices[v].tag = 1;
    CObject3D* r = ReMakeVertices(cube);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->nVertices, k.vertices);
    EXPECT_EQ(r->nFaces, 12);
    // Each face keeps its corner positions.
    for (int f = 0; f < 12; f++) {
      EXPECT_EQ(r->Faces[f].v0->Stok.x, cube->Faces[f].v0->Stok.x);
      EXPECT_EQ(r->Faces[f].v2->Stok.z, cube->Faces[f].v2->Stok.z);
    }
    fx::Release(r);
  }
  fx::Release(cube);
}

TEST(Repair, DoubleSelectedFacesAndResetWO) {
  CObject3D* cube = fx::Make({V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(1, 1, 0), V(0, 0, 1), V(1, 0, 1), V(0, 1, 1), V(1, 1, 1)},
                             {0, 1, 2, 1, 3, 2, 4, 6, 5, 5, 6, 7, 0, 4, 1, 1, 4, 5, 2, 3, 6, 3, 7, 6, 0, 2, 4, 2, 6, 4, 1, 5, 3, 3, 5, 7});
  cube->CalculateNormals(-1);
  CObject3D* same = DoubleSelectedFaces(cube);
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(same->nFaces, 12);
  fx::Release(same);
  cube->Faces[5].tag2 = 1;
  CObject3D* d = DoubleSelectedFaces(cube);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->nVertices, 11);
  EXPECT_EQ(d->nFaces, 13);
  const CFace& twin = d->Faces[12];
  // Corners (8 + u(i0), 8 + u(i2), 8 + u(i1)) of face 5 = (1, 4, 5).
  EXPECT_EQ(twin.n0, 8);
  EXPECT_EQ(twin.n1, 10);
  EXPECT_EQ(twin.n2, 9);
  EXPECT_NEAR(twin.Norm.x, -cube->Faces[5].Norm.x, 1e-6f);
  EXPECT_NEAR(twin.Norm.y, -cube->Faces[5].Norm.y, 1e-6f);
  EXPECT_NEAR(twin.Norm.z, -cube->Faces[5].Norm.z, 1e-6f);
  EXPECT_EQ(d->Vertices[9].tag, 1);
  EXPECT_EQ(d->Vertices[1].tag, 0);
  // The unselected faces keep the first copies.
  EXPECT_EQ(d->Faces[4].n2, 1);

  d->Faces[0].tag = 5;
  d->Modified = 0;
  ResetWO(d);
  EXPECT_EQ(d->Modified, 1);
  EXPECT_EQ(d->Faces[0].tag, 0);
  EXPECT_EQ(d->Faces[12].tag2, 0);
  EXPECT_EQ(d->Mini.x, 0);
  EXPECT_EQ(d->Maxi.z, 1);
  fx::Release(d);
  fx::Release(cube);
}

TEST(Repair, CleanNaNRemovesWhatIsNotANumber) {
  const std::vector<CVector> p = {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(1, 1, 0), V(2, 0, 0)};
  const std::vector<int> idx = {0, 1, 2, 1, 3, 2, 1, 4, 3};
  struct Case {
    const char* what;
    void (*spoil)(CObject3D*);
    int result, vertices, faces;
  };
  const float nan = std::nanf("");
  static float s_nan;
  s_nan = nan;
  const Case cases[] = {
      {"clean", [](CObject3D*) {}, 0, 5, 3},
      {"a vertex", [](CObject3D* o) { o->Vertices[4].Stok.y = s_nan; }, 1, 4, 2},
      {"a mapping", [](CObject3D* o) { o->Vertices[2].Map.x = s_nan; }, 1, 5, 3},
      {"a rotation", [](CObject3D* o) { o->Rot.z = s_nan; }, 1, 5, 3},
  };
  for (const Case& k : cases) {
    CObject3D* o = fx::Make(p, idx);
    if (o->AllocKeys(1))
      for (int v = 0; v < 5; v++) o->Keys[0][v].Stok = p[size_t(v)];
    k.spoil(o);
    EXPECT_EQ(CleanNaN(o), k.result) << k.what;
    EXPECT_EQ(o->nVertices, k.vertices) << k.what;
    EXPECT_EQ(o->nFaces, k.faces) << k.what;
    for (int f = 0; f < o->nFaces; f++) {
      EXPECT_EQ(o->Faces[f].tag, 1) << k.what;
      EXPECT_LT(o->Faces[f].n2, o->nVertices) << k.what;
    }
    for (int v = 0; v < o->nVertices; v++) {
      EXPECT_FALSE(std::isnan(o->Vertices[v].Stok.y)) << k.what;
      EXPECT_FALSE(std::isnan(o->Vertices[v].Map.x)) << k.what;
      EXPECT_EQ(o->Keys[0][v].Stok.x, o->Vertices[v].Stok.x) << k.what;  // keys follow the kept vertices
    }
    EXPECT_FALSE(std::isnan(o->Rot.z)) << k.what;
    fx::Release(o);
  }
  // Every face broken: the mesh stays, every tag 0.
  CObject3D* o = fx::Make({V(0, 0, 0), V(1, 0, 0), V(nan, 1, 0)}, {0, 1, 2});
  EXPECT_EQ(CleanNaN(o), 1);
  EXPECT_EQ(o->nFaces, 1);
  EXPECT_EQ(o->Faces[0].tag, 0);
  fx::Release(o);
}

TEST(Repair, SnapMovesWithoutMerging) {
  // P, Q, R in a chain of a = 1 snap onto P; the face of the snapped copies
  // stays, with its corners on one place; morph keys are dropped; a face
  // naming one vertex twice goes.
  CObject3D* o = fx::Make({V(0, 0, 0), V(0.6f, 0, 0), V(1.2f, 0, 0), V(0, 5, 0), V(5, 0, 0), V(9, 9, 9)},
                          {0, 3, 4, 1, 3, 4, 2, 3, 4, 0, 1, 2, 3, 3, 4});
  ASSERT_TRUE(o->AllocKeys(1));
  CObject3D* z = zConvertLinear(o, 1.0f, 123);
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z->nVertices, 6);
  EXPECT_EQ(z->nFaces, 4);
  EXPECT_EQ(z->nKeys, 0);
  for (int v : {1, 2}) EXPECT_EQ(z->Vertices[v].Stok.x, 0.0f);
  EXPECT_EQ(z->Vertices[5].Stok.x, 9.0f);  // a vertex no face uses stays
  EXPECT_EQ(z->Faces[3].n1, 1);
  fx::Release(z);
  // Only the corners of selected faces snap.
  o->Faces[2].tag2 = 1;
  z = zConvertLinear(o, 1.0f, 0);
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z->Vertices[1].Stok.x, 0.6f);
  EXPECT_EQ(z->Vertices[2].Stok.x, 0.6f);  // R joins Q, which stays
  fx::Release(z);
  fx::Release(o);
  CObject3D* flat = fx::Make({V(0, 0, 0), V(1, 0, 0)}, {0, 0, 1});
  EXPECT_EQ(zConvertLinear(flat, SMALLF, 0), nullptr);
  fx::Release(flat);
}

TEST(Repair, ConvertLinearSelIsAlwaysACopy) {
  struct Case {
    const char* what;
    std::vector<int> selected;
    int vertices, faces;
  };
  // Two triangles sharing an edge through copies, and a third apart.
  const Case cases[] = {
      {"none selected: unwelded copy", {}, 9, 3},
      {"all selected: the plain weld", {0, 1, 2}, 7, 3},
      {"the pair selected: welded and appended", {0, 1}, 7, 3},
      {"one of the pair: nothing to weld with", {0}, 9, 3},
  };
  for (const Case& k : cases) {
    CObject3D* o = fx::Make({V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(1, 0, 0), V(1, 1, 0), V(0, 1, 0), V(5, 0, 0),
                             V(6, 0, 0), V(5, 1, 0)},
                            {0, 1, 2, 3, 4, 5, 6, 7, 8});
    for (int f : k.selected) o->Faces[f].tag2 = 1;
    CObject3D* r = ConvertLinearSel(o, SMALLF, 0.001f);
    ASSERT_NE(r, nullptr) << k.what;
    EXPECT_NE(r, o) << k.what;
    EXPECT_EQ(r->nVertices, k.vertices) << k.what;
    EXPECT_EQ(r->nFaces, k.faces) << k.what;
    for (int f = 0; f < o->nFaces; f++) EXPECT_EQ(o->Faces[f].tag, o->Faces[f].tag2) << k.what;
    fx::Release(r);
    fx::Release(o);
  }
  // The parts cannot be made of a mesh whose faces name missing vertices.
  CObject3D* bad = fx::Make({V(0, 0, 0), V(1, 0, 0), V(0, 1, 0)}, {0, 1, 2, 0, 1, 3});
  EXPECT_EQ(ConvertLinearSel(bad, SMALLF, 0.001f), nullptr);
  fx::Release(bad);
}

TEST(Repair, FaceAreas) {
  CObject3D* none = fx::Make({V(0, 0, 0)}, {});
  EXPECT_EQ(MinimumArea(none), 10000000.0f);
  EXPECT_TRUE(std::isnan(AverageArea(none)));
  fx::Release(none);
  CObject3D* o = fx::Make({V(0, 0, 0), V(2, 0, 0), V(0, 2, 0), V(0, 0, 6)}, {0, 1, 2, 0, 1, 3});
  o->Coo = V(10, 0, 0);
  o->Calculate();  // the areas read the calculated positions
  EXPECT_FLOAT_EQ(MinimumArea(o), 2.0f);
  EXPECT_FLOAT_EQ(AverageArea(o), 4.0f);
  fx::Release(o);
}

TEST(Repair, EulerAnglesRebuildEigensRotations) {
  // Angles outside the two zones about y = +-90 where the split of x and z
  // is not unique, and exactly +-90 there.
  std::mt19937 rng(12345);
  std::uniform_real_distribution<float> any(-180, 180), pitch(-87, 87);
  int checked = 0;
  for (int i = 0; i < 10000; i++) {
    const float x = any(rng), z = any(rng), y = i % 50 == 0 ? (i % 100 == 0 ? 90.0f : -90.0f) : pitch(rng);
    CMatrix m;
    m.Id();
    m.RotationDegre(x, y, z);
    m.m[12] = 7;  // the translation is not read
    CObject3D o;
    ConvertMatrixToEulers(m, &o);
    CVector e;
    ConvertMatrixToEulersVector(m, &e);
    EXPECT_EQ(e.x, o.Rot.x);
    CMatrix back;
    back.Id();
    back.RotationDegre(o.Rot.x, o.Rot.y, o.Rot.z);
    const double r = M_PI / 180;
    const Eigen::Matrix3d want = (Eigen::AngleAxisd(x * r, Eigen::Vector3d::UnitX()) *
                                  Eigen::AngleAxisd(y * r, Eigen::Vector3d::UnitY()) *
                                  Eigen::AngleAxisd(z * r, Eigen::Vector3d::UnitZ()))
                                     .toRotationMatrix();
    double worst = 0;
    for (int row = 0; row < 3; row++)
      for (int col = 0; col < 3; col++) worst = std::max(worst, std::fabs(back.m[4 * row + col] - want(row, col)));
    EXPECT_LT(worst, 1e-5) << x << " " << y << " " << z;
    checked += worst < 1e-5;
  }
  EXPECT_EQ(checked, 10000);
  // 30 about x comes back as (30, 0, 0); m[0][2] = 1 gives y = 90 exactly.
  CMatrix m;
  m.Id();
  m.RotationDegre(30, 0, 0);
  CVector e;
  ConvertMatrixToEulersVector(m, &e);
  EXPECT_NEAR(e.x, 30, 1e-4);
  EXPECT_NEAR(e.y, 0, 1e-4);
  m.Id();
  m.m[0] = 0, m.m[2] = 1, m.m[8] = -1, m.m[10] = 0;
  ConvertMatrixToEulersVector(m, &e);
  EXPECT_EQ(e.y, 90.0f);
}

TEST(Repair, BoundsDownTakesTheTopSlab) {
  // Vertices at y 0, 1.5, 3 (the top): the one at exactly 1.5 below the top
  // widens y only; vertex 4 is used only by a face of texture 7.
  CObject3D* o = fx::Make({V(0, 0, 0), V(-4, 1.5f, 9), V(1, 3, 2), V(2, 3, -1), V(50, 50, 50)}, {0, 1, 2, 1, 2, 3, 2, 3, 4});
  o->Faces[2].nT = 7;
  BoundsDown(o, 7);
  EXPECT_EQ(o->Vertices[4].mark, 0);
  EXPECT_EQ(o->Vertices[0].mark, 1);
  EXPECT_EQ(o->XMin, 1.0f);
  EXPECT_EQ(o->XMax, 2.0f);
  EXPECT_EQ(o->ZMin, -1.0f);
  EXPECT_EQ(o->ZMax, 2.0f);
  EXPECT_EQ(o->YMin, 0.0f);
  EXPECT_EQ(o->YMax, 3.0f);
  // Every face of the texture: nothing flagged, the start values stay.
  o->SetTexture(7);
  BoundsDown(o, 7);
  EXPECT_EQ(o->XMin, 10000000.0f);
  EXPECT_EQ(o->YMax, -10000000.0f);
  fx::Release(o);
}

TEST(Repair, CompareMeshes) {
  struct Case {
    const char* what;
    void (*change)(CObject3D*);
    bool same;
  };
  const Case cases[] = {
      {"a copy", [](CObject3D*) {}, true},
      {"a texture", [](CObject3D* o) { o->Faces[1].nT = 3; }, false},
      {"a mapping", [](CObject3D* o) { o->Vertices[0].Map.x = 0.5f; }, true},
      {"a position", [](CObject3D* o) { o->Vertices[2].Stok.z = 0.25f; }, false},
      {"a position not a number", [](CObject3D* o) { o->Vertices[2].Stok.z = std::nanf(""); }, true},
      {"a corner", [](CObject3D* o) { o->Faces[0].n1 = 3; }, false},
      {"the stream flag", [](CObject3D* o) { o->FullStream = 0; }, false},
  };
  CObject3D* a = two_triangles(0);
  for (const Case& k : cases) {
    CObject3D* b = a->Duplicate2();
    k.change(b);
    EXPECT_EQ(OBJ_Compare(a, b), k.same) << k.what;
    fx::Release(b);
  }
  fx::Release(a);
}

TEST(Repair, UnitBoxRoundTrip) {
  CObject3D* o = fx::Make({V(0, 0, 0), V(4, 0, 0), V(0, 2, 0), V(0, 0, 1), V(4, 2, 1)}, {0, 1, 2, 0, 3, 1, 2, 4, 3});
  o->Coo = V(10, -3, 5);
  o->Rot = V(20, 35, -50);
  std::vector<CVector> baked;
  o->Calculate();
  for (int v = 0; v < o->nVertices; v++) baked.push_back(o->Vertices[v].Calc);
  OBJScale(o);
  EXPECT_EQ(o->Coo.x, 0.0f);
  EXPECT_EQ(o->Rot.y, 0.0f);
  for (int v = 0; v < o->nVertices; v++)
    for (float c : {o->Vertices[v].Stok.x, o->Vertices[v].Stok.y, o->Vertices[v].Stok.z}) {
      EXPECT_GE(c, -0.5f - 1e-6f);
      EXPECT_LE(c, 0.5f + 1e-6f);
    }
  // A copy keeps the box and serves as the reference.
  CObject3D* ref = o->Duplicate2();
  CVector mean{0, 0, 0};
  for (const CVector& p : baked) mean = mean + p * (1.0f / float(baked.size()));
  const CVector at = OBJRestore(o, ref);
  EXPECT_NEAR(at.x, mean.x, 1e-4);
  EXPECT_NEAR(at.y, mean.y, 1e-4);
  EXPECT_NEAR(at.z, mean.z, 1e-4);
  EXPECT_EQ(o->Coo.x, at.x);
  for (int v = 0; v < o->nVertices; v++) {
    EXPECT_NEAR(o->Vertices[v].Stok.x + at.x, baked[size_t(v)].x, 1e-4);
    EXPECT_NEAR(o->Vertices[v].Stok.y + at.y, baked[size_t(v)].y, 1e-4);
    EXPECT_NEAR(o->Vertices[v].Stok.z + at.z, baked[size_t(v)].z, 1e-4);
  }
  fx::Release(ref);
  fx::Release(o);
  // A flat mesh keeps finite numbers and comes back flat.
  CObject3D* flat = fx::Make({V(0, 1, 0), V(2, 1, 0), V(0, 1, 3)}, {0, 1, 2});
  OBJScale(flat);
  for (int v = 0; v < 3; v++) EXPECT_EQ(flat->Vertices[v].Stok.y, 0.0f);
  OBJRestore(flat, flat);
  for (int v = 0; v < 3; v++) EXPECT_NEAR(flat->Vertices[v].Stok.y + flat->Coo.y, 1.0f, 1e-6);
  fx::Release(flat);
}

}  // namespace
