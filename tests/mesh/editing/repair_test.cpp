// The toolbox welds and rebuilds: ConvertLinear with its tolerances and
// selection rule, ReMakeVertices, DoubleSelectedFaces and
// ResetWO; exact-duplicate welds checked against meshoptimizer's remap.
#include <gtest/gtest.h>
#include <meshoptimizer.h>

#include <cmath>
#include <string>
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
    fx::Release(r);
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

}  // namespace
