// Mapping relaxation: the spreading shift, the clamping step, the fit
// into a rectangle, the centred result and the vertex no face uses.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "mesh/editing/mapping_relax.h"
#include "mesh/object3d.h"
#include "tests/mesh/fixtures.h"

namespace {

using fx::V;

struct MeshFree {
  void operator()(CObject3D* o) const { fx::Release(o); }
};
using Mesh = std::unique_ptr<CObject3D, MeshFree>;

// A grid whose mapping is its x and z, squeezed in u near x = 0.3.
Mesh Squeezed(int n) {
  Mesh g(fx::Grid(n));
  for (int i = 0; i < g->nVertices; i++) {
    const CVector& p = g->Vertices[i].Stok;
    g->Vertices[i].Map.Init(p.x < 0.3f ? p.x * 0.2f : p.x - 0.24f, p.z);
  }
  return g;
}

struct MPFree {
  MP& mp;
  ~MPFree() { mp.Free(); }
};

TEST(Relax, StepsOnTables) {
  Mesh g = Squeezed(4);
  MP mp;
  MPFree release{mp};
  mp.init(g.get());
  // The spreading shift: beyond the lower corner on each axis, by amount.
  const MP::Vertex before = mp.vertices[12];
  mp.decal(CVector2{0.0f, 0.0f}, CVector2{0.1f, 0.0f}, 0.0016f, 0);
  EXPECT_FLOAT_EQ(mp.vertices[12].u, before.u + 0.0016f);
  EXPECT_FLOAT_EQ(mp.vertices[12].v, before.v + 0.0016f);
  EXPECT_FLOAT_EQ(mp.vertices[0].u, 0);  // at the corner: not beyond it
  // Clamping: an edge of length 2 with length 1 keeps its direction.
  MP::Vertex& A = mp.vertices[mp.faces[0].n[0]];
  MP::Vertex& B = mp.vertices[mp.faces[0].n[1]];
  A.u = 2;
  A.v = 0;
  B.u = 0;
  B.v = 0;
  MP one = mp;  // same arrays, only the first edge matters below
  one.nFaces = 1;
  one.faces[0].n[2] = one.faces[0].n[1];  // the other two edges have length 0 and 2
  one.iterrelax(1, 1, 0);
  EXPECT_NEAR(A.u - B.u, 1, 1e-6f);
  EXPECT_NEAR(A.v - B.v, 0, 1e-6f);
  EXPECT_GT(A.u, B.u);
}

TEST(Relax, ParadizeMeansAndFits) {
  struct Case {
    const char* what;
    bool squeezed;
  };
  for (const Case& k : {Case{"squeezed", true}, Case{"plain grid", false}}) {
    Mesh g = k.squeezed ? Squeezed(8) : Mesh(fx::Grid(8));
    if (!k.squeezed)
      for (int i = 0; i < g->nVertices; i++) g->Vertices[i].Map.Init(g->Vertices[i].Stok.x, g->Vertices[i].Stok.z);
    MappingParadize(g.get());
    double su = 0, sv = 0;
    for (int i = 0; i < g->nVertices; i++) {
      su += g->Vertices[i].Map.x;
      sv += g->Vertices[i].Map.y;
      EXPECT_TRUE(std::isfinite(g->Vertices[i].Map.x) && std::isfinite(g->Vertices[i].Map.y));
    }
    EXPECT_NEAR(su / g->nVertices, 0, 1e-5) << k.what;
    EXPECT_NEAR(sv / g->nVertices, 0, 1e-5) << k.what;
  }
  // A positive group spans the rectangle exactly; a flat group sits on its
  // low side.
  Mesh g = Squeezed(4);
  for (int f = 0; f < g->nFaces; f++) g->Faces[f].tag = 1;
  MP mp;
  MPFree release{mp};
  mp.init(g.get());
  mp.act(2, 1, 1, 0.25f, 0.5f, 0.75f, 1.0f);
  float lo = 1e9f, hi = -1e9f;
  for (int i = 0; i < mp.nVertices; i++) {
    lo = std::fmin(lo, mp.vertices[i].u);
    hi = std::fmax(hi, mp.vertices[i].u);
  }
  EXPECT_FLOAT_EQ(lo, 0.25f);
  EXPECT_FLOAT_EQ(hi, 0.75f);
  MP flat;
  MPFree release2{flat};
  for (int i = 0; i < g->nVertices; i++) g->Vertices[i].Map.Init(0.5f, 0.5f);
  flat.init(g.get());
  flat.act(1, 1, 1, 0.25f, 0.5f, 0.75f, 1.0f);
  for (int i = 0; i < flat.nVertices; i++) {
    EXPECT_EQ(flat.vertices[i].u, 0.25f);
    EXPECT_EQ(flat.vertices[i].v, 0.5f);
  }
}

TEST(Relax, SweepMatchesThePlainScan) {
  Mesh g = Squeezed(20);
  // A bumpier mapping: every fifth row pressed together.
  for (int i = 0; i < g->nVertices; i++)
    if ((i / 21) % 5 == 0) g->Vertices[i].Map.y *= 0.97f;
  MP a, b;
  MPFree ra{a}, rb{b};
  a.init(g.get());
  b.init(g.get());
  b.sweep = false;
  a.act(16, 4, 0, 0, 0, 1, 1);
  b.act(16, 4, 0, 0, 0, 1, 1);
  float worst = 0;
  for (int i = 0; i < a.nVertices; i++)
    worst = std::fmax(worst, std::fmax(std::fabs(a.vertices[i].u - b.vertices[i].u),
                                       std::fabs(a.vertices[i].v - b.vertices[i].v)));
  // The spreading moved something.
  float moved = 0;
  for (int i = 0; i < a.nVertices; i++) moved = std::fmax(moved, std::fabs(a.vertices[i].u - g->Vertices[i].Map.x));
  EXPECT_GT(moved, 1e-3f);
  // The plain scan adds thousands of small shifts in single precision;
  // the sweep sums them in double: they part by that rounding only.
  EXPECT_LT(worst, 1e-3f * moved);
}

TEST(Relax, UnusedVertexIsNeverMoved) {
  Mesh o(fx::Make({V(0, 0, 0), V(1, 0, 0), V(0, 0, 1), V(5, 5, 5)}, {0, 1, 2}));
  o->Vertices[0].Map.Init(0, 0);
  o->Vertices[1].Map.Init(1, 0);
  o->Vertices[2].Map.Init(0, 0.05f);
  o->Vertices[3].Map.Init(3, 3);
  MP mp;
  MPFree release{mp};
  mp.init(o.get());
  EXPECT_EQ(mp.vgroups[3], -1);
  mp.act(16, 4, 0, 0, 0, 1, 1);
  EXPECT_EQ(mp.vertices[3].u, 3);
  EXPECT_EQ(mp.vertices[3].v, 3);
  // Partial with nothing selected writes nothing.
  MappingParadizePartial(o.get());
  EXPECT_EQ(o->Vertices[3].Map.x, 3);
  EXPECT_EQ(o->Vertices[1].Map.x, 1);
}

}  // namespace

namespace {

TEST(Relax, ParadizeKeepsEachCubeSideAnArea) {
  // A cube whose sides carry their own unit-square mapping: each side's
  // quad keeps an area after the relaxation (a side comes out a point only
  // when its mapping had no extent to start from).
  Mesh c(fx::SplitCube());
  for (int s = 0; s < 6; s++)
    for (int k = 0; k < 4; k++) c->Vertices[4 * s + k].Map.Init(k == 1 || k == 2 ? 1.f : 0.f, k >= 2 ? 1.f : 0.f);
  MappingParadize(c.get());
  for (int f = 0; f < c->nFaces; f++) {
    const CVector2 a = c->Faces[f].v0->Map, b = c->Faces[f].v1->Map, d = c->Faces[f].v2->Map;
    const float area = 0.5f * std::fabs((b.x - a.x) * (d.y - a.y) - (b.y - a.y) * (d.x - a.x));
    EXPECT_GT(area, 0.1f) << f;
  }
  // A mesh whose faces name missing vertices is left alone.
  Mesh bad(fx::Make({V(0, 0, 0), V(1, 0, 0), V(0, 0, 1)}, {0, 1, 2, 0, 2, 9}));
  bad->Vertices[1].Map.Init(1, 0);
  MappingParadize(bad.get());
  EXPECT_EQ(bad->Vertices[1].Map.x, 1);
}

}  // namespace
