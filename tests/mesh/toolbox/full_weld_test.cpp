// The full welded copy: its merge rules on small cases, its carried fields
// and face correspondence, meshoptimizer's exact remap on soups whose
// duplicates are exact, and scipy's neighbour search on random soups.
#include <gtest/gtest.h>
#include <meshoptimizer.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <sstream>

#include "foundation/random.h"
#include "groups_fixtures.h"
#include "mesh/toolbox/full_weld.h"
#include "peers.h"

namespace full_weld_test {

using groups_test::mesh;
using Tri = std::array<int, 3>;

int rep_of(const CVertex& v) {
  int r;
  std::memcpy(&r, &v.Mass, sizeof r);
  return r;
}

// The copy's faces as position triples, each rotated to start at its
// smallest corner, sorted.
using PosFace = std::array<float, 9>;
std::vector<PosFace> faces_by_position(const CObject3D* o) {
  std::vector<PosFace> out;
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& face = o->Faces[f];
    std::array<std::array<float, 3>, 3> c;
    int i = 0;
    for (int v : {face.n0, face.n1, face.n2}) {
      const CVector& p = o->Vertices[v].Stok;
      c[size_t(i++)] = {p.x, p.y, p.z};
    }
    const size_t m = size_t(std::min_element(c.begin(), c.end()) - c.begin());
    PosFace k;
    for (size_t j = 0; j < 3; j++)
      for (size_t a = 0; a < 3; a++) k[j * 3 + a] = c[(m + j) % 3][a];
    out.push_back(k);
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(WeldFullCopy, DuplicatedEdgeIsShared) {
  // Two triangles on the square (0,0)-(1,1) whose shared edge is doubled.
  CObject3D* o = mesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {{0, 2, 1}, {3, 5, 4}});
  CObject3D* w = FullConvertLinear(o, SMALLF);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->nVertices, 4);
  ASSERT_EQ(w->nFaces, 2);
  std::set<int> a{w->Faces[0].n0, w->Faces[0].n1, w->Faces[0].n2}, b{w->Faces[1].n0, w->Faces[1].n1, w->Faces[1].n2};
  std::vector<int> common;
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(common));
  EXPECT_EQ(common.size(), 2u);
  groups_test::dispose(w);
  groups_test::dispose(o);
}

struct MergeCase {
  const char* name;
  std::vector<CVector> p;
  std::vector<Tri> t;
  float d;
  int vertices, faces;  // faces -1: null copy
};

TEST(WeldFullCopy, MergeRules) {
  const float d = 0.1f;
  const std::vector<MergeCase> cases = {
      // Exactly d apart (0.5 and 0.5 + d as floats whose square equals d²
      // is unlikely; use powers of two): strict, not merged.
      {"distance exactly d", {{0, 0, 0}, {0.125f, 0, 0}, {0, 0, 1}, {1, 0, 0}}, {{0, 2, 3}, {1, 2, 3}}, 0.125f, 4, 2},
      {"just inside d", {{0, 0, 0}, {0.12f, 0, 0}, {0, 0, 1}, {1, 0, 0}}, {{0, 2, 3}, {1, 2, 3}}, 0.125f, 3, 2},
      // A triangle whose corners lie within d of each other goes with its
      // vertices merged; the other stays.
      {"collapsing triangle", {{0, 0, 0}, {0.05f, 0, 0}, {0, 0, 0.05f}, {3, 0, 0}, {3, 0, 1}},
       {{0, 2, 1}, {0, 4, 3}}, d, 3, 1},
      {"all faces collapse", {{0, 0, 0}, {0.05f, 0, 0}, {0, 0, 0.05f}}, {{0, 2, 1}}, d, 0, -1},
  };
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.name);
    CObject3D* o = mesh(c.p, c.t);
    CObject3D* w = FullConvertLinear(o, c.d);
    if (c.faces < 0) {
      EXPECT_EQ(w, nullptr);
    } else {
      ASSERT_NE(w, nullptr);
      EXPECT_EQ(w->nVertices, c.vertices);
      EXPECT_EQ(w->nFaces, c.faces);
    }
    groups_test::dispose(w);
    groups_test::dispose(o);
  }
}

TEST(WeldFullCopy, OddMergeDistances) {
  // 0 and NaN merge nothing; an infinite distance merges everything (null);
  // a negative one acts as its size (the test is on squares).
  struct Case {
    float d;
    int vertices;  // -1: null copy
  };
  for (const Case& c : {Case{0, 4}, Case{std::numeric_limits<float>::quiet_NaN(), 4},
                        Case{std::numeric_limits<float>::infinity(), -1}, Case{-0.125f, 3}}) {
    SCOPED_TRACE(c.d);
    CObject3D* o = mesh({{0, 0, 0}, {0.12f, 0, 0}, {0, 0, 1}, {1, 0, 0}}, {{0, 2, 3}, {1, 2, 3}});
    CObject3D* w = FullConvertLinear(o, c.d);
    EXPECT_EQ(w ? w->nVertices : -1, c.vertices);
    groups_test::dispose(w);
    groups_test::dispose(o);
  }
}

TEST(WeldFullCopy, MergeChainMapsToItsFirstVertex) {
  // Vertex 1 lies within d of 0, vertex 2 within d of 1 but not of 0:
  // both map to vertex 0, through 1's representative.
  CObject3D* o = mesh({{0, 0, 0}, {0, 0.08f, 0}, {0, 0.16f, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 3, 4}, {1, 4, 3}, {2, 3, 4}});
  CObject3D* w = FullConvertLinear(o, 0.1f);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->nVertices, 3);
  int stay = -1;
  for (int v = 0; v < o->nVertices; v++)
    if (o->Vertices[v].Stok.y == 0 && o->Vertices[v].Stok.x == 0 && o->Vertices[v].Stok.z == 0) stay = v;
  ASSERT_GE(stay, 0);
  EXPECT_EQ(o->Vertices[stay].tag, 1);
  for (int v = 0; v < o->nVertices; v++) {
    const float y = o->Vertices[v].Stok.y;
    if (y > 0) {
      EXPECT_EQ(o->Vertices[v].tag, 0);
      EXPECT_EQ(rep_of(o->Vertices[v]), stay);
    }
  }
  groups_test::dispose(w);
  groups_test::dispose(o);
}

TEST(WeldFullCopy, VerticesBeyondTheWindowAreNotCompared) {
  // 600 vertices 100 apart along x (a slice or two each of the order), no
  // two within 500 of each other (y steps of 1000 over ten). B lies 450
  // from vertex 300 but four vertices further along x: beyond the window of
  // twice the largest slice, so it stays although it is within d.
  std::vector<CVector> p;
  std::vector<Tri> t;
  for (int i = 0; i < 600; i++) p.push_back({100.0f * float(i), 1000.0f * float(i % 10), 0});
  for (int i = 0; i + 2 < 600; i++) t.push_back({i, i + 1, i + 2});
  p.push_back({100.0f * 300 + 450, 1000.0f * (300 % 10), 0});
  t.push_back({600, 1, 2});
  CObject3D* o = mesh(p, t);
  CObject3D* w = FullConvertLinear(o, 500.0f);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->nVertices, 601);
  groups_test::dispose(w);
  groups_test::dispose(o);
}

TEST(WeldFullCopy, CarriesFieldsAndNamesTheSourceFaces) {
  CObject3D* o = mesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {5, 0, 0}, {5, 0, 0}, {6, 0, 0}},
                      {{0, 2, 1}, {3, 5, 4}, {6, 7, 8}});
  std::strcpy(o->Name, "WELDME");
  o->Coo = {1, 2, 3};
  o->Status = 7;
  o->Params[3] = 42;
  for (int f = 0; f < o->nFaces; f++) {
    o->Faces[f].nL = 100 + f;
    o->Faces[f].nT = short(10 + f);
    o->Faces[f].tag2 = short(f + 1);
    o->Faces[f].mp1 = CVector2{0.25f * f, 0.5f};
  }
  for (int v = 0; v < o->nVertices; v++) o->Vertices[v].Diffuse = CRGBA{0.1f * v, 0, 0, 1};
  std::vector<int> from;
  CObject3D* w = FullConvertLinear(o, SMALLF, &from);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->nFaces, 2);  // the third collapses
  ASSERT_EQ(from.size(), 2u);
  EXPECT_STREQ(w->Name, "WELDME");
  EXPECT_EQ(w->Coo.y, 2.0f);
  EXPECT_EQ(w->Status, 7);
  EXPECT_EQ(w->Params[3], 42);
  for (int i = 0; i < w->nFaces; i++) {
    const CFace& src = o->Faces[from[size_t(i)]];
    EXPECT_EQ(w->Faces[i].nL, src.nL);
    EXPECT_EQ(w->Faces[i].nT, src.nT);
    EXPECT_EQ(w->Faces[i].tag2, src.tag2);
    EXPECT_EQ(w->Faces[i].mp1.x, src.mp1.x);
    // The copy's corners sit where the source face's corners are.
    EXPECT_EQ(w->Vertices[w->Faces[i].n0].Stok.x, o->Vertices[src.n0].Stok.x);
    EXPECT_EQ(w->Vertices[w->Faces[i].n2].Stok.z, o->Vertices[src.n2].Stok.z);
  }
  // Each staying source vertex knows its copy index and shares its colour.
  for (int v = 0; v < o->nVertices; v++) {
    if (o->Vertices[v].tag != 1) continue;
    EXPECT_EQ(w->Vertices[o->Vertices[v].Fixed].Diffuse.r, o->Vertices[v].Diffuse.r);
  }
  groups_test::dispose(w);
  groups_test::dispose(o);
}

// A soup of random triangles over points of a coarse lattice: every corner
// its own vertex, so every position's duplicates are exact and the closest
// distinct pair is far beyond 10 SMALLF.
CObject3D* lattice_soup(int faces, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> c(0, 30);
  std::vector<CVector> p;
  std::vector<Tri> t;
  for (int f = 0; f < faces; f++) {
    for (int k = 0; k < 3; k++) p.push_back({0.5f * float(c(rng)), 0.5f * float(c(rng)), 0.5f * float(c(rng) % 4)});
    t.push_back({3 * f, 3 * f + 1, 3 * f + 2});
  }
  return mesh(p, t);
}

TEST(WeldFullCopy, MatchesMeshoptimizersExactRemap) {
  for (unsigned seed : {1u, 2u, 3u}) {
    CObject3D* o = lattice_soup(3000, seed);
    std::vector<float> pos;
    for (int v = 0; v < o->nVertices; v++) pos.insert(pos.end(), {o->Vertices[v].Stok.x, o->Vertices[v].Stok.y, o->Vertices[v].Stok.z});
    std::vector<unsigned> remap(size_t(o->nVertices));
    const size_t unique = meshopt_generateVertexRemap(remap.data(), nullptr, pos.size() / 3, pos.data(), pos.size() / 3, 12);
    // meshoptimizer keeps collapsed faces: drop them for the comparison.
    std::vector<PosFace> want;
    {
      CObject3D* ref = new CObject3D;
      ref->Init(int(unique), 0);
      for (int v = 0; v < o->nVertices; v++) ref->Vertices[remap[size_t(v)]].Stok = o->Vertices[v].Stok;
      std::vector<CFace> kept;
      for (int f = 0; f < o->nFaces; f++) {
        const unsigned a = remap[size_t(o->Faces[f].n0)], b = remap[size_t(o->Faces[f].n1)], c = remap[size_t(o->Faces[f].n2)];
        if (a == b || b == c || a == c) continue;
        CFace face{};
        face.Init(int(a), int(b), int(c));
        kept.push_back(face);
      }
      ref->Faces = new CFace[kept.size()];
      std::copy(kept.begin(), kept.end(), ref->Faces);
      ref->nFaces = int(kept.size());
      want = faces_by_position(ref);
      groups_test::dispose(ref);
    }
    CObject3D* w = FullConvertLinear(o, SMALLF);
    ASSERT_NE(w, nullptr);
    // Every lattice point a face uses is used by a kept face too, unless all
    // its faces collapsed: compare with the points kept faces use.
    std::set<std::array<float, 3>> used;
    for (const PosFace& f : want)
      for (size_t k = 0; k < 9; k += 3) used.insert({f[k], f[k + 1], f[k + 2]});
    std::set<std::array<float, 3>> all;
    for (float* q = pos.data(); q < pos.data() + pos.size(); q += 3) all.insert({q[0], q[1], q[2]});
    EXPECT_EQ(size_t(w->nVertices), unique) << "seed " << seed;
    EXPECT_EQ(all.size(), unique);
    EXPECT_EQ(faces_by_position(w), want) << "seed " << seed;
    groups_test::dispose(w);
    groups_test::dispose(o);
  }
}

TEST(WeldFullCopy, MergedVerticesLieWithinDOfTheirClassScipy) {
  if (!toolbox_test::have_module("scipy.spatial")) QOR_SKIP_OR_FAIL("python3-scipy missing");
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(0, 1);
  std::vector<CVector> p;
  std::vector<Tri> t;
  for (int f = 0; f < 2000; f++) {
    for (int k = 0; k < 3; k++) p.push_back({u(rng), u(rng), u(rng)});
    t.push_back({3 * f, 3 * f + 1, 3 * f + 2});
  }
  CObject3D* o = mesh(p, t);
  const float d = 0.03f;
  CObject3D* w = FullConvertLinear(o, d);
  ASSERT_NE(w, nullptr);
  std::ostringstream s;
  s.precision(9);
  s << o->nVertices << "\n";
  int merged = 0;
  for (int v = 0; v < o->nVertices; v++) {
    const CVertex& x = o->Vertices[v];
    s << x.Stok.x << " " << x.Stok.y << " " << x.Stok.z << " " << rep_of(x) << "\n";
    merged += x.tag == 0;
  }
  EXPECT_GT(merged, 100);
  EXPECT_EQ(o->nVertices - merged, w->nVertices);
  const std::string file = toolbox_test::temp_file("weld_chain.txt", s.str());
  const std::string out = qor_peer::Output(toolbox_test::python() + " " QOR_SOURCE_DIR
                                               "/tests/mesh/toolbox/weld_peers.py chain " + file + " 0.03");
  EXPECT_EQ(toolbox_test::numbers<int>(out), std::vector<int>{0}) << out;
  groups_test::dispose(w);
  groups_test::dispose(o);
}

}  // namespace full_weld_test
