// Midpoint and centroid subdivisions: edge numbering, the midpoint record,
// the face tables of the edge split, and refused malformed meshes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "mesh/editing/quick_edges.h"
#include "mesh/object3d.h"
#include "tests/mesh/bsp/solids.h"

namespace {

struct MeshFree {
  void operator()(CObject3D* o) const { solids::Release(o); }
};
using Mesh = std::unique_ptr<CObject3D, MeshFree>;

Mesh Soup(std::vector<CVector> p, std::vector<int> idx) {
  solids::Soup s;
  s.p = std::move(p);
  s.idx = std::move(idx);
  return Mesh(solids::ToMesh(s));
}

void Bones(CVertex& v, uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
  const uint16_t x[4] = {a, b, c, d};
  std::memcpy(&v.Map2, x, 8);
}
std::vector<uint16_t> BonesOf(const CVertex& v) {
  uint16_t x[4];
  std::memcpy(x, &v.Map2, 8);
  return {x[0], x[1], x[2], x[3]};
}

void ExpectFace(const CFace& f, int a, int b, int c) {
  EXPECT_EQ(f.n0, a);
  EXPECT_EQ(f.n1, b);
  EXPECT_EQ(f.n2, c);
}

TEST(QuickEdges, NumbersEdgesByFirstAppearanceAndMarksSharedOnes) {
  QuickEdges q(4);
  q.Add(0, 1);
  q.Add(2, 1);
  q.Add(1, 0);
  q.Add(3, 3);
  EXPECT_EQ(q.nEdges, 3);
  EXPECT_EQ(q.Find(1, 0), 0);
  EXPECT_EQ(q.Find(1, 2), 1);
  EXPECT_EQ(q.Find(3, 3), 2);
  EXPECT_EQ(q.Find(0, 2), -1);
  q.FillEdgeArrays();
  EXPECT_EQ(q.EdgeA, (std::vector<int>{0, 1, 3}));
  EXPECT_EQ(q.EdgeB, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(q.EdgeShared, (std::vector<int>{1, 0, 0}));
  q.Free();
  q.Free();
  EXPECT_EQ(q.Find(0, 1), -1);
}

TEST(Tesselate2, OneFaceMidpointsAndTheFourFaceTable) {
  Mesh o = Soup({{0, 0, 0}, {2, 0, 0}, {0, 0, 2}}, {0, 1, 2});
  CFace& f = o->Faces[0];
  f.mp0 = {0, 0}, f.mp1 = {1, 0}, f.mp2 = {0, 1};
  f.tag = 4, f.tag2 = 3, f.nT = 7, f.coef = 0.5f;
  f.Norm = {9, 9, 9};  // kept as it is: normals are not recomputed
  o->Vertices[0].Norm = {1, 0, 0};
  o->Vertices[1].Norm = {0, 1, 0};
  o->Vertices[2].Norm = {-1, 0, 0};  // with vertex 0 sums to zero
  o->Vertices[0].Diffuse = {0.1f, 0.2f, 0.3f, 0.4f};
  Bones(o->Vertices[0], 5, 6, 7, 8);
  Bones(o->Vertices[1], 9, 9, 9, 9);
  o->Vertices[0].Fixed = 1, o->Vertices[1].Fixed = 1, o->Vertices[2].Fixed = 0;
  std::strcpy(o->Name, "tri");
  Mesh t(o->Tesselate2());
  ASSERT_EQ(t->nVertices, 6);
  ASSERT_EQ(t->nFaces, 4);
  EXPECT_STREQ(t->Name, "tri");
  ExpectFace(t->Faces[0], 0, 3, 5);
  ExpectFace(t->Faces[1], 5, 3, 4);
  ExpectFace(t->Faces[2], 1, 4, 3);
  ExpectFace(t->Faces[3], 2, 5, 4);
  // Midpoint 3 is edge 0-1, 4 is 1-2, 5 is 2-0.
  EXPECT_FLOAT_EQ(t->Vertices[3].Stok.x, 1);
  EXPECT_FLOAT_EQ(t->Vertices[4].Stok.z, 1);
  EXPECT_FLOAT_EQ(t->Vertices[5].Stok.z, 1);
  EXPECT_NEAR(t->Vertices[3].Norm.x, 0.70710677f, 1e-6);
  EXPECT_FLOAT_EQ(t->Vertices[5].Norm.Norme(), 0);  // a zero sum stays zero
  EXPECT_FLOAT_EQ(t->Vertices[3].Diffuse.g, 0.2f);  // from the lower end
  EXPECT_EQ(BonesOf(t->Vertices[3]), (std::vector<uint16_t>{5, 6, 7, 8}));
  EXPECT_EQ(t->Vertices[3].Fixed, 1);
  EXPECT_EQ(t->Vertices[4].Fixed, 0);
  const CFace& mid = t->Faces[1];
  EXPECT_FLOAT_EQ(mid.mp0.y, 0.5f);  // c20
  EXPECT_FLOAT_EQ(mid.mp1.x, 0.5f);  // c01
  EXPECT_FLOAT_EQ(mid.mp2.x, 0.5f);  // c12
  EXPECT_FLOAT_EQ(mid.mp2.y, 0.5f);
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(t->Faces[i].tag, 0);
    EXPECT_EQ(t->Faces[i].tag2, 0);
    EXPECT_EQ(t->Faces[i].nT, 7);
    EXPECT_FLOAT_EQ(t->Faces[i].coef, 0.5f);
    EXPECT_FLOAT_EQ(t->Faces[i].Norm.x, 9);
    EXPECT_EQ(t->Faces[i].v0, &t->Vertices[t->Faces[i].n0]);
  }
  EXPECT_EQ(o->nVertices, 3);  // the source is unchanged
}

TEST(Tesselate2, SharedEdgesGetOneMidpointSeamsGetTheirOwn) {
  struct Case {
    const char* what;
    std::vector<CVector> p;
    std::vector<int> idx;
    int vertices;
  } cases[] = {
      {"two faces on one edge", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}}, {0, 1, 2, 2, 1, 3}, 4 + 5},
      {"three faces on one edge", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 0}}, {0, 1, 2, 2, 1, 3, 1, 0, 4}, 5 + 7},
      {"an unwelded seam", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}}, {0, 1, 2, 4, 3, 5}, 6 + 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mesh o = Soup(c.p, c.idx);
    Mesh t(o->Tesselate2());
    EXPECT_EQ(t->nVertices, c.vertices);
    EXPECT_EQ(t->nFaces, 4 * o->nFaces);
  }
  // A closed welded mesh: one midpoint per edge, V + E vertices, 4F faces,
  // every midpoint the exact middle of its edge.
  Mesh cube(solids::ToMesh(solids::WeldedCube()));
  Mesh t(cube->Tesselate2full());
  EXPECT_EQ(t->nVertices, 8 + 18);
  EXPECT_EQ(t->nFaces, 48);
  QuickEdges q(cube->nVertices);
  for (int i = 0; i < cube->nFaces; i++) {
    q.Add(cube->Faces[i].n0, cube->Faces[i].n1);
    q.Add(cube->Faces[i].n1, cube->Faces[i].n2);
    q.Add(cube->Faces[i].n2, cube->Faces[i].n0);
  }
  q.FillEdgeArrays();
  for (int e = 0; e < q.nEdges; e++) {
    const CVector m = (cube->Vertices[q.EdgeA[(size_t)e]].Stok + cube->Vertices[q.EdgeB[(size_t)e]].Stok) * 0.5f;
    EXPECT_FLOAT_EQ((t->Vertices[8 + e].Stok - m).Norme(), 0);
    const CVector mc = (cube->Vertices[q.EdgeA[(size_t)e]].Calc + cube->Vertices[q.EdgeB[(size_t)e]].Calc) * 0.5f;
    EXPECT_FLOAT_EQ((t->Vertices[8 + e].Calc - mc).Norme(), 0);  // the full form
  }
}

TEST(TesselateSelected2, TaggedFacesSplitOthersKeepTheirEdges) {
  Mesh o = Soup({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}}, {0, 1, 2, 2, 1, 3});
  o->Faces[0].tag = 2;
  o->Faces[1].tag = 0;
  o->Faces[1].coef = 3;
  o->Faces[1].nLV = 5;
  o->Faces[1].tag2 = 1;
  {
    Mesh t(o->TesselateSelected2(9));  // no face has it
    EXPECT_EQ(t->nVertices, 4);
    ASSERT_EQ(t->nFaces, 2);
    EXPECT_FLOAT_EQ(t->Faces[1].coef, 0);
    EXPECT_EQ(t->Faces[1].nLV, 0);
    EXPECT_EQ(t->Faces[1].tag2, 1);
  }
  Mesh t(o->TesselateSelected2(2));
  EXPECT_EQ(t->nVertices, 4 + 3);
  ASSERT_EQ(t->nFaces, 4 + 1);
  ExpectFace(t->Faces[4], 2, 1, 3);  // the whole edge 1-2 beside midpoint 5
  EXPECT_EQ(t->Faces[0].tag, 2);     // tags stay: a second call splits again
  EXPECT_EQ(t->Vertices[5].Fixed, 1);
  Mesh again(t->TesselateSelected2(2));
  EXPECT_EQ(again->nFaces, 16 + 1);
}

TEST(SplitEdges2, FacesFollowTheirNumberOfSplitEdges) {
  // One face (0, 1, 2) with corner coordinates; marks choose the edges.
  struct Case {
    std::vector<short> marks;
    std::vector<std::vector<int>> faces;
    int vertices;
  } cases[] = {
      {{0, 0, 0}, {{0, 1, 2}}, 3},
      {{1, 0, 0}, {{0, 1, 2}}, 3},               // one marked end splits nothing
      {{1, 1, 0}, {{0, 3, 2}, {1, 2, 3}}, 4},    // edge 0-1
      {{0, 1, 1}, {{1, 3, 0}, {2, 0, 3}}, 4},    // edge 1-2
      {{1, 1, 1}, {{0, 3, 5}, {5, 3, 4}, {1, 4, 3}, {2, 5, 4}}, 6},
  };
  for (const Case& c : cases) {
    Mesh o = Soup({{0, 0, 0}, {2, 0, 0}, {0, 0, 2}}, {0, 1, 2});
    o->Faces[0].mp0 = {0, 0}, o->Faces[0].mp1 = {1, 0}, o->Faces[0].mp2 = {0, 1};
    o->Faces[0].coef = 2;
    o->Faces[0].tag = 6;
    for (int i = 0; i < 3; i++) o->Vertices[i].mark = c.marks[(size_t)i], Bones(o->Vertices[i], uint16_t(10 + i), 0, 0, 0);
    Mesh t(o->SplitEdges2());
    SCOPED_TRACE(t->nFaces);
    EXPECT_EQ(t->nVertices, c.vertices);
    ASSERT_EQ(t->nFaces, (int)c.faces.size());
    for (int i = 0; i < t->nFaces; i++) {
      ExpectFace(t->Faces[i], c.faces[(size_t)i][0], c.faces[(size_t)i][1], c.faces[(size_t)i][2]);
      EXPECT_FLOAT_EQ(t->Faces[i].coef, c.faces.size() == 1 ? 2.0f : -1.0f);
      EXPECT_EQ(t->Faces[i].tag, 0);
    }
    if (c.vertices > 3) {
      const CVertex& m = t->Vertices[3];
      EXPECT_FLOAT_EQ(m.Diffuse.r, 0.8f);
      EXPECT_FLOAT_EQ(m.Diffuse.g, 0.2f);
      const std::vector<uint16_t> b = BonesOf(m);
      EXPECT_EQ(b[0], c.marks[0] ? 10 : 11);  // the lower end's first bone
      EXPECT_EQ(b[1], c.marks[0] ? 11 : 12);
    }
    if (c.vertices == 4 && c.marks[0]) {
      EXPECT_FLOAT_EQ(t->Faces[0].mp1.x, 0.5f);  // the midpoint's coordinates
      EXPECT_FLOAT_EQ(t->Faces[1].mp0.x, 1.0f);  // corner 1's own
    }
  }
  // With marks on vertices a face splits none, one or all of its edges:
  // two split edges need a third edge with an unmarked end, which one of
  // the two split edges would share.
}

TEST(Tesselate3, ThreeFacesAroundTheCentroid) {
  Mesh o = Soup({{0, 0, 0}, {3, 0, 0}, {0, 0, 3}, {3, 0, 3}}, {0, 1, 2, 2, 1, 3});
  Bones(o->Vertices[0], 4, 1, 1, 1);
  o->Faces[0].tag = 1;
  o->Faces[0].nLV = 8;
  Mesh t(o->Tesselate3());
  EXPECT_EQ(t->nVertices, 4 + 2);
  ASSERT_EQ(t->nFaces, 6);
  ExpectFace(t->Faces[0], 0, 1, 4);
  ExpectFace(t->Faces[1], 1, 2, 4);
  ExpectFace(t->Faces[2], 2, 0, 4);
  ExpectFace(t->Faces[3], 2, 1, 5);
  EXPECT_NEAR(t->Vertices[4].Stok.x, 1, 1e-6);
  EXPECT_EQ(BonesOf(t->Vertices[4])[0], 4);
  EXPECT_FLOAT_EQ(t->Vertices[4].Diffuse.r, 1);
  EXPECT_EQ(t->Faces[0].nLV, 8);
  EXPECT_EQ(t->Faces[0].tag, 0);
  Mesh s(o->TesselateSelected3(1));
  EXPECT_EQ(s->nVertices, 5);
  ASSERT_EQ(s->nFaces, 4);
  ExpectFace(s->Faces[3], 2, 1, 3);
  EXPECT_EQ(s->Faces[0].nLV, 0);
}

TEST(TesselateLength2, ClassesOfTheRightTriangle) {
  struct Case {
    float L;
    int vertices, cls;
    std::vector<std::vector<int>> faces;
  } cases[] = {
      {3, 6, 2, {{0, 3, 5}, {5, 3, 4}, {1, 4, 3}, {2, 5, 4}}},
      {4, 6, 2, {{0, 3, 5}, {5, 3, 4}, {1, 4, 3}, {2, 5, 4}}},  // edges of exactly L are neither
      {5, 6, 1, {{0, 5, 2}, {2, 5, 3}, {3, 5, 1}}},             // midpoint 4 unused
      {6, 3, 0, {{0, 1, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.L);
    Mesh o = Soup({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}, {0, 1, 2});
    o->Faces[0].tag = 3;
    o->Faces[0].Norm = {7, 7, 7};
    Mesh t(o->TesselateLength2(c.L));
    EXPECT_EQ(o->Faces[0].tag2, c.cls);
    EXPECT_EQ(t->nVertices, c.vertices);
    ASSERT_EQ(t->nFaces, (int)c.faces.size());
    const CVector n0 = cross(o->Vertices[2].Stok - o->Vertices[0].Stok, o->Vertices[1].Stok - o->Vertices[0].Stok);
    for (int i = 0; i < t->nFaces; i++) {
      const CFace& f = t->Faces[i];
      ExpectFace(f, c.faces[(size_t)i][0], c.faces[(size_t)i][1], c.faces[(size_t)i][2]);
      const CVector n = cross(t->Vertices[f.n2].Stok - t->Vertices[f.n0].Stok, t->Vertices[f.n1].Stok - t->Vertices[f.n0].Stok);
      EXPECT_GT(dot(n, n0), 0);
      EXPECT_EQ(f.tag, 3);
      EXPECT_EQ(f.tag2, 0);
      EXPECT_FLOAT_EQ(f.Norm.x, 7);  // not recomputed
    }
  }
}

TEST(TesselateLength2, MidpointRecordAndMorphKeys) {
  Mesh o = Soup({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}, {0, 1, 2});
  o->Vertices[0].Norm = {1, 0, 0};
  o->Vertices[1].Norm = {0, 1, 0};
  o->Vertices[0].mark = 0;
  o->Vertices[1].mark = 5;
  Bones(o->Vertices[0], 2, 9, 9, 9);
  Bones(o->Vertices[1], 3, 9, 9, 9);
  ASSERT_TRUE(o->AllocKeys(2));
  for (int k = 0; k < 2; k++)
    for (int i = 0; i < 3; i++) o->Keys[k][i].Stok = {float(10 * k + i), 0, 0}, o->Keys[k][i].Norm = {0, 0, float(i)};
  Mesh t(o->TesselateLength2(3));
  const CVertex& m = t->Vertices[3];  // edge 0-1
  EXPECT_FLOAT_EQ(m.Norm.x, 0.5f);     // halved, not normalised
  EXPECT_FLOAT_EQ(m.Norm.y, 0.5f);
  EXPECT_EQ(m.mark, 0);  // from the lower end
  EXPECT_EQ(BonesOf(m), (std::vector<uint16_t>{2, 3, 0, 0}));
  EXPECT_FLOAT_EQ(m.Diffuse.r, 0.8f);
  EXPECT_FLOAT_EQ(m.Diffuse.g, 0.2f);
  ASSERT_EQ(t->nKeys, 2);
  for (int k = 0; k < 2; k++) {
    EXPECT_FLOAT_EQ(t->Keys[k][3].Stok.x, float(10 * k));      // edge 0-1: vertex 0's record
    EXPECT_FLOAT_EQ(t->Keys[k][4].Stok.x, float(10 * k + 1));  // edge 1-2: vertex 1's
    EXPECT_FLOAT_EQ(t->Keys[k][4].Norm.z, 1);
    EXPECT_FLOAT_EQ(t->Keys[k][2].Stok.x, float(10 * k + 2));
  }
  o->Vertices[0].Map2 = {0, 0};
  o->Vertices[1].Map2 = {1, 2};
  Mesh m2(o->TesselateLength2Map2(3));
  EXPECT_FLOAT_EQ(m2->Vertices[3].Map2.x, 0.5f);
  EXPECT_FLOAT_EQ(m2->Vertices[3].Map2.y, 1.0f);
  EXPECT_FLOAT_EQ(m2->Vertices[3].Diffuse.r, 0);
  EXPECT_EQ(m2->nKeys, 2);
  // The four-way-only forms carry no keys.
  Mesh f4(o->TesselateLength42(3)), nb(o->TesselateLengthNb2(3, 10)), c3(o->TesselateLength32(3));
  EXPECT_EQ(f4->nKeys, 0);
  EXPECT_EQ(nb->nKeys, 0);
  EXPECT_EQ(c3->nKeys, 0);
}

TEST(TesselateLength2, RepeatedPassesLeaveNoEdgeAboveTheLength) {
  Mesh s(solids::ToMesh(solids::Sphere({0, 0, 0}, 1, 6, 8)));
  const float L = 0.2f;
  Mesh t(s->TesselateLength2(L));
  for (int pass = 0; pass < 20; pass++) {
    bool longEdge = false;
    for (int i = 0; i < t->nFaces && !longEdge; i++) {
      const CFace& f = t->Faces[i];
      const int c[3] = {f.n0, f.n1, f.n2};
      for (int e = 0; e < 3; e++) longEdge |= (t->Vertices[c[e]].Stok - t->Vertices[c[(e + 1) % 3]].Stok).Norme() > L;
    }
    if (!longEdge) break;
    t.reset(t->TesselateLength2(L));
  }
  for (int i = 0; i < t->nFaces; i++) {
    const CFace& f = t->Faces[i];
    const int c[3] = {f.n0, f.n1, f.n2};
    for (int e = 0; e < 3; e++) ASSERT_LE((t->Vertices[c[e]].Stok - t->Vertices[c[(e + 1) % 3]].Stok).Norme(), L);
  }
  Mesh again(t->TesselateLength2(L));
  EXPECT_EQ(again->nFaces, t->nFaces);
}

TEST(TesselateLength, SelectedNbFourAndCentroidForms) {
  // Two faces sharing the long edge 1-2.
  Mesh o = Soup({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {4, 4, 0}}, {0, 1, 2, 2, 1, 3});
  o->Faces[0].tag = 1;
  {
    Mesh t(o->TesselateLengthSelected2(1, 3));
    EXPECT_EQ(t->nFaces, 4 + 1);  // a T-junction on the border
    for (int i = 0; i < 4; i++) EXPECT_EQ(t->Faces[i].tag2, 2);
    EXPECT_EQ(t->Faces[4].tag2, 0);
    Mesh again(t->TesselateLengthSelected2(1, 1.5f));
    EXPECT_EQ(again->nFaces, 16 + 1);
  }
  {
    Mesh copy(o->TesselateLengthNb2(3, 1));  // more faces than n: a copy
    EXPECT_EQ(copy->nFaces, 2);
    EXPECT_EQ(copy->Faces[0].tag, 0);
    Mesh split(o->TesselateLengthNb2(5, 2));  // only edge 1-2 is long: still four ways
    EXPECT_EQ(split->nFaces, 8);
    EXPECT_EQ(split->nVertices, 4 + 5);
  }
  {
    Mesh t(o->TesselateLength42(-5));  // squared: acts as 5
    EXPECT_EQ(o->Faces[0].tag, 1);
    EXPECT_EQ(t->nFaces, 8);
    o->Faces[0].coef = 4;
    Mesh u(o->TesselateLength42(6));
    EXPECT_EQ(u->nFaces, 2);
    EXPECT_EQ(o->Faces[0].tag, 0);
    EXPECT_FLOAT_EQ(u->Faces[0].coef, 0);  // faces are not whole copies
  }
  {
    o->Faces[0].tag = 0;
    Mesh t(o->TesselateLength32(5));
    EXPECT_EQ(t->nVertices, 4 + 2);
    EXPECT_EQ(t->nFaces, 6);
    EXPECT_NEAR(t->Vertices[4].Stok.x, 4 / 3.0f, 1e-6);
    for (int i = 0; i < t->nFaces; i++) EXPECT_EQ(t->Faces[i].tag, 0);
    CObject3D v = o->TesselateLength3(5);
    EXPECT_EQ(v.nFaces, 6);
    v.Free();
  }
}

TEST(Subdivisions, FacesNamingMissingVerticesGiveNoFaces) {
  Mesh o = Soup({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 2});
  o->Faces[0].n2 = 3;
  o->Vertices[0].mark = o->Vertices[1].mark = o->Vertices[2].mark = 1;
  o->Faces[0].tag = 1;
  CObject3D* (CObject3D::*ops[])() = {&CObject3D::Tesselate2, &CObject3D::Tesselate2full, &CObject3D::SplitEdges2,
                                      &CObject3D::Tesselate3};
  for (auto op : ops) {
    Mesh t((o.get()->*op)());
    EXPECT_EQ(t->nFaces, 0);
    EXPECT_EQ(t->nVertices, 3);
  }
  for (auto op : {&CObject3D::TesselateSelected2, &CObject3D::TesselateSelected3}) {
    Mesh t((o.get()->*op)(1));
    EXPECT_EQ(t->nFaces, 0);
  }
  for (auto op : {&CObject3D::TesselateLength2, &CObject3D::TesselateLength2Map2, &CObject3D::TesselateLength42,
                  &CObject3D::TesselateLength32}) {
    Mesh t((o.get()->*op)(0.1f));
    EXPECT_EQ(t->nFaces, 0);
  }
  Mesh sel(o->TesselateLengthSelected2(1, 0.1f)), nb(o->TesselateLengthNb2(0.1f, 5));
  EXPECT_EQ(sel->nFaces, 0);
  EXPECT_EQ(nb->nFaces, 0);
  o->Faces[0].n0 = -1;
  CObject3D v = o->Tesselate();
  EXPECT_EQ(v.nFaces, 0);
  v.Free();
}

TEST(Subdivisions, ByValueFormsOwnTheirArrays) {
  Mesh cube(solids::ToMesh(solids::WeldedCube()));
  for (int i = 0; i < cube->nVertices; i++) cube->Vertices[i].mark = 1;
  cube->Faces[0].tag = 1;
  CObject3D a = cube->Tesselate(), b = cube->SplitEdges(), c = cube->TesselateSelected(1);
  EXPECT_EQ(a.nFaces, 48);
  EXPECT_EQ(b.nFaces, 48);
  EXPECT_EQ(c.nFaces, 11 + 4);
  EXPECT_EQ(a.Faces[0].v0, &a.Vertices[a.Faces[0].n0]);
  a.Free(), b.Free(), c.Free();
}

}  // namespace
