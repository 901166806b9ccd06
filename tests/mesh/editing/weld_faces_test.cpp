// Welds that keep every face, cell regrouping, double-sided copies, the
// grid key and the three-edge point-in-face test.
#include <gtest/gtest.h>
#include <meshoptimizer.h>

#include <cmath>
#include <memory>
#include <vector>

#include "mesh/editing/repair.h"
#include "mesh/object3d.h"
#include "tests/mesh/fixtures.h"

namespace {

using fx::V;

struct WeldFree {
  void operator()(CObject3D* o) const { fx::Release(o); }
};
using Owned = std::unique_ptr<CObject3D, WeldFree>;

size_t UniquePositions(const CObject3D* o) {
  std::vector<float> pos;
  for (int i = 0; i < o->nVertices; i++) pos.insert(pos.end(), {o->Vertices[i].Stok.x, o->Vertices[i].Stok.y, o->Vertices[i].Stok.z});
  std::vector<unsigned> remap((size_t)o->nVertices);
  return meshopt_generateVertexRemap(remap.data(), nullptr, (size_t)o->nVertices, pos.data(), (size_t)o->nVertices, 12);
}

TEST(ConvertLinearFull, FacesStayAtTheirIndicesAndTagsChooseWhoSeeks) {
  // Two faces apart, then a face whose corners 0 and 1 coincide.
  Owned o(fx::Make({V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(0, 0, 0), V(1, 0, 0), V(0, 0, 5), V(0, 0, 5), V(0, 0, 5), V(3, 3, 3)},
                   {0, 1, 2, 3, 4, 5, 6, 7, 8}));
  Owned w(o->ConvertLinearFull(SMALLF, -1));
  ASSERT_TRUE(w);
  EXPECT_EQ(w->nFaces, 3);
  EXPECT_EQ(w->nVertices, 5);
  EXPECT_EQ(w->Faces[2].n0, w->Faces[2].n1);  // collapsed, still there
  // One tagged face: only its corners look for a partner.
  Owned t(fx::Make({V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(0, 0, 0), V(2, 0, 0), V(0, 2, 0)},
                   {0, 1, 2, 3, 4, 5, 6, 7, 8}));
  t->Faces[2].tag = 1;
  Owned tw(t->ConvertLinearFull(SMALLF, -1));
  ASSERT_TRUE(tw);
  // Vertices 0 and 3 (untagged faces) stay apart; 6 (tagged) joins one.
  EXPECT_EQ(tw->nVertices, 8);
  // Any mapping difference below 1000 passes with a negative bound.
  Owned m(fx::Make({V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(0, 0, 0), V(1, 0, 0), V(0, 1, 0)}, {0, 1, 2, 3, 4, 5}));
  for (int i = 3; i < 6; i++) m->Vertices[i].Map = {999, 0};
  Owned mw(m->ConvertLinearFull(SMALLF, -1));
  EXPECT_EQ(mw->nVertices, 3);
  for (int i = 3; i < 6; i++) m->Vertices[i].Map = {1001, 0};
  Owned mw2(m->ConvertLinearFull(SMALLF, -1));
  EXPECT_EQ(mw2->nVertices, 6);
}

TEST(ConvertLinearFullNorm, NormalsMeetingTooSteeplyStayApart) {
  for (float angle : {40.0f, 50.0f}) {
    SCOPED_TRACE(angle);
    Owned o(fx::Make({V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(0, 0, 0), V(1, 0, 0), V(0, 1, 0)}, {0, 1, 2, 3, 4, 5}));
    const float a = angle * 3.14159265f / 180;
    for (int i = 0; i < 3; i++) o->Vertices[i].Norm = {0, 0, 1};
    for (int i = 3; i < 6; i++) o->Vertices[i].Norm = {std::sin(a), 0, std::cos(a)};
    Owned w(o->ConvertLinearFullNorm(SMALLF, -1));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->nVertices, angle < 45.6f ? 3 : 6);
  }
}

TEST(Welds, VertexCountsMatchMeshoptimizerOnExactDuplicates) {
  Owned soup(fx::Soup(12, 2.0f));  // every corner its own vertex
  const size_t unique = UniquePositions(soup.get());
  Owned full(soup->ConvertLinearFull(1e-6f, 0.0001f));
  ASSERT_TRUE(full);
  EXPECT_EQ((size_t)full->nVertices, unique);
  EXPECT_EQ(full->nFaces, soup->nFaces);
  Owned c(ConvertConnerie(soup.get()));
  ASSERT_TRUE(c);
  EXPECT_EQ((size_t)c->nVertices, unique);
  EXPECT_EQ(c->nFaces, soup->nFaces);
  for (int i = 0; i < c->nFaces; i++) {
    EXPECT_EQ(c->Faces[i].v0, &c->Vertices[c->Faces[i].n0]);
    EXPECT_FLOAT_EQ(c->Faces[i].mp1.x, 0);
  }
  Owned bad(fx::Make({V(0, 0, 0), V(1, 0, 0), V(0, 1, 0)}, {0, 1, 2}));
  bad->Faces[0].n1 = 7;
  EXPECT_EQ(ConvertConnerie(bad.get()), nullptr);
}

TEST(Regroupe2, CellsAroundZeroAndCollapsedFaces) {
  struct Case {
    float a, b;
    int vertices;
  } cases[] = {{0.0004f, -0.0004f, 2}, {0.0004f, 0.0011f, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.b);
    Owned o(fx::Make({V(c.a, 0, 0), V(c.b, 0, 0), V(0, 1, 0)}, {0, 1, 2}));
    Owned r(o->Regroupe2(0.001f));
    EXPECT_EQ(r->nVertices, c.vertices);
    EXPECT_EQ(r->nFaces, 1);  // a face collapsed to an edge stays
    EXPECT_EQ(o->Vertices[1].mark, c.vertices == 3 ? 1 : 0);
  }
  // A face collapsed to a point goes; kept faces name their source.
  Owned o(fx::Make({V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(5, 5, 5), V(5.0002f, 5, 5), V(5, 5.0002f, 5)}, {3, 4, 5, 0, 1, 2}));
  ASSERT_TRUE(o->AllocKeys(1));
  for (int i = 0; i < 6; i++) o->Keys[0][i].Stok = {float(i), 0, 0};
  Owned r(o->Regroupe2());
  EXPECT_EQ(r->nVertices, 4);
  ASSERT_EQ(r->nFaces, 1);
  EXPECT_EQ(r->Faces[0].tag2, 1);
  ASSERT_EQ(r->nKeys, 1);
  EXPECT_FLOAT_EQ(r->Keys[0][3].Stok.x, 3);
  CObject3D v = o->Regroupe();
  EXPECT_EQ(v.nFaces, 1);
  v.Free();
  o->Faces[1].n2 = 40;  // names a vertex the mesh lacks: left out
  Owned bad(o->Regroupe2());
  EXPECT_EQ(bad->nFaces, 0);
}

TEST(Dedouble2, EachFaceThenItsReverseOnASecondVertexSet) {
  Owned cube(fx::SplitCube());
  Owned d(cube->Dedouble2());
  EXPECT_EQ(d->nVertices, 2 * cube->nVertices);
  ASSERT_EQ(d->nFaces, 2 * cube->nFaces);
  const int n = cube->nVertices;
  for (int i = 0; i < cube->nFaces; i++) {
    const CFace &s = cube->Faces[i], &a = d->Faces[2 * i], &b = d->Faces[2 * i + 1];
    EXPECT_EQ(a.n0, s.n0);
    EXPECT_EQ(b.n0, s.n0 + n);
    EXPECT_EQ(b.n1, s.n2 + n);
    EXPECT_EQ(b.n2, s.n1 + n);
    EXPECT_NEAR(dot(a.Norm, b.Norm), -1, 1e-5);
  }
  CObject3D v = cube->Dedouble();
  EXPECT_EQ(v.nFaces, 2 * cube->nFaces);
  v.Free();
}

TEST(SetTagTopo, PackedKeysAndTheDegenerateRadii) {
  CObject3D empty;
  EXPECT_TRUE(std::isinf(empty.SetTagTopo()));
  Owned origin(fx::Make({V(0, 0, 0), V(0, 0, 0), V(0, 0, 0)}, {0, 1, 2}));
  EXPECT_FLOAT_EQ(origin->SetTagTopo(), 1);
  EXPECT_EQ(origin->Vertices[0].Fixed, 256 + 256 * 512 + 256 * 262144);
  Owned o(fx::Make({V(2, 0, 0), V(-2, 0, 0), V(0, 1, -1)}, {0, 1, 2}));
  EXPECT_FLOAT_EQ(o->SetTagTopo(), 128);
  EXPECT_EQ(o->Vertices[0].Fixed, 512 + 256 * 512 + 256 * 262144);
  EXPECT_EQ(o->Vertices[1].Fixed, 0 + 256 * 512 + 256 * 262144);
  EXPECT_EQ(o->Vertices[2].Fixed, 256 + 384 * 512 + 128 * 262144);
}

TEST(PrecomputeSides, InsideTestsAllThreeEdges) {
  // One face in z = 0; NormCalc and Calc from the mesh's own transform.
  Owned o(fx::Make({V(0, 0, 0), V(0, 2, 0), V(2, 0, 0)}, {0, 1, 2}));
  o->CalculateNormals(-1);
  o->Calculate();
  o->PrecomputeSides();
  ASSERT_GT(o->Faces[0].NormCalc.z, 0.5f);
  const CFace& f = o->Faces[0];
  struct Case {
    CVector p;
    bool inside;
  } cases[] = {
      {V(0.5f, 0.5f, 0), true},
      {V(1.5f, 1.5f, 0), false},   // beyond v1-v2
      {V(0.5f, -0.5f, 0), false},  // beyond v2-v0
      {V(-0.5f, 0.5f, 0), false},  // beyond v0-v1: the edge the area has no room for
  };
  for (const Case& c : cases) EXPECT_EQ(f.Inside(c.p), c.inside) << c.p.x << " " << c.p.y;
}

}  // namespace
