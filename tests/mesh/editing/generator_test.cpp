// The mesh accumulator: bounded appends, results, sorts, topology, welding
// and plane appends; the welded pools against meshoptimizer and the patch
// numbering against scipy's connected components.
#include <gtest/gtest.h>
#include <meshoptimizer.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <cmath>
#include <vector>

#include "mesh/editing/generator.h"
#include "mesh/object3d.h"
#include "tests/mesh/fixtures.h"
#include "tests/support/peer_server.h"
#include "tests/support/support.h"

using fx::V;

namespace {

CObject3D* Tri(float x = 0) {
  CObject3D* o = fx::Make({V(x, 0, 0), V(x + 1, 0, 0), V(x, 1, 0)}, {0, 1, 2});
  o->CalculateNormals(-1);
  o->Calculate();
  return o;
}

std::vector<int> Corners(const CFace* f, int n) {
  std::vector<int> c;
  for (int i = 0; i < n; i++) c.insert(c.end(), {f[i].n0, f[i].n1, f[i].n2});
  return c;
}

std::vector<int> Links(const CGenerator& g, int f) { return {g.Faces[f].nf01, g.Faces[f].nf12, g.Faces[f].nf20}; }

// A pool holding the given positions and faces, normals from the faces.
void Fill(CGenerator& g, const std::vector<CVector>& p, const std::vector<int>& idx) {
  CObject3D* o = fx::Make(p, idx);
  o->CalculateFaceNormals();
  g.Add(o);
  g.SetFaces();
  fx::Release(o);
}

// The 8-vertex cube: the split cube welded.
CObject3D* Cube() {
  CObject3D* s = fx::SplitCube();
  CObject3D* c = s->ConvertLinearSimple(1);
  fx::Release(s);
  c->CalculateNormals(-1);
  c->Calculate();
  return c;
}

}  // namespace

// ---- appends and results ---------------------------------------------------

TEST(Generator, BoundedAppendsDropWhatDoesNotFit) {
  CGenerator g(14, 100);
  CObject3D* ten = fx::Grid(1);  // 4 vertices, 2 faces
  CObject3D* big = fx::Make({V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(1, 1, 0), V(2, 0, 0), V(2, 1, 0), V(3, 0, 0),
                             V(3, 1, 0), V(4, 0, 0), V(4, 1, 0)},
                            {0, 1, 2, 2, 1, 3, 3, 4, 5, 8, 9, 7});
  g.Add(ten);
  g.Add(ten);
  ASSERT_EQ(g.nVertices, 8);
  g.Add(big);  // 10 vertices into 6 free slots
  EXPECT_EQ(g.nVertices, 14);
  EXPECT_EQ(g.droppedVertices, 4);
  // Faces naming vertices 6..9 of big went with them.
  EXPECT_EQ(g.nFaces, 4 + 3);
  EXPECT_EQ(g.droppedFaces, 1);
  for (int i = 0; i < g.nFaces; i++) {
    EXPECT_LT(g.Faces[i].n0, g.nVertices);
    EXPECT_LT(g.Faces[i].n1, g.nVertices);
    EXPECT_LT(g.Faces[i].n2, g.nVertices);
  }
  // Triangles into the full pool are dropped whole and counted.
  g.AddTri(V(0, 0, 0), V(1, 0, 0), V(0, 1, 0));
  EXPECT_EQ(g.nFaces, 7);
  EXPECT_EQ(g.droppedFaces, 2);
  EXPECT_EQ(g.droppedVertices, 7);
  fx::Release(ten);
  fx::Release(big);
}

TEST(Generator, AppendsShiftAndOrderTheCorners) {
  CGenerator g(100, 100);
  CObject3D* t = Tri();
  t->Faces[0].tag = 4;
  g.Add(t);
  g.Add(t);
  g.AddInverse(t);
  EXPECT_EQ(Corners(g.Faces, g.nFaces), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 8, 7}));
  EXPECT_EQ(g.Faces[2].Norm.z, t->Faces[0].Norm.z);  // the normal unchanged
  EXPECT_EQ(g.Faces[1].tag, 4);
  CMatrix m;
  m.Id();
  m.m[12] = 10;
  g.AddMatrix(t, m);
  EXPECT_EQ(g.Vertices[9].Stok.x, 10);
  EXPECT_EQ(t->Vertices[0].Calc.x, 10);  // left in the source
  g.AddTriNorm(V(0, 0, 0), V(0, 0, 1), V(1, 0, 0), V(0, 0, 1), V(0, 1, 0), V(0, 0, 1));
  EXPECT_EQ(g.Vertices[13].Norm.z, 1);
  EXPECT_EQ(g.Vertices[13].tag, 0);  // the other fields are cleared
  CObject3D* r = g.pResObjet();
  EXPECT_EQ(r->nVertices, 15);
  EXPECT_EQ(r->nFaces, 5);
  EXPECT_EQ(r->Faces[1].tag, 4);
  EXPECT_EQ(r->Faces[4].v1, &r->Vertices[r->Faces[4].n1]);
  fx::Release(r);
  CObject3D v = g.ResObjet();
  EXPECT_EQ(v.nFaces, 5);
  v.Free();
  g.nVertices = g.nFaces = 0;
  CObject3D* e = g.pResObjet();
  EXPECT_EQ(e->nVertices, 0);
  EXPECT_EQ(e->nFaces, 0);
  fx::Release(e);
  fx::Release(t);
}

TEST(Generator, DenseMeshesAreSplitBeforeTheWorldAppend) {
  // A 10 x 10 x 10 box with 100 faces (10 units of volume per face) is
  // split; with 50 faces (20) it is copied.
  for (int faces : {100, 50}) {
    std::vector<CVector> p{V(0, 0, 0), V(10, 10, 10)};
    std::vector<int> idx;
    fx::Rng rng(3);
    for (int f = 0; f < faces; f++) {
      for (int k = 0; k < 3; k++) p.push_back(V(10 * rng.next(), 10 * rng.next(), 10 * rng.next()));
      idx.insert(idx.end(), {(int)p.size() - 3, (int)p.size() - 2, (int)p.size() - 1});
    }
    CObject3D* o = fx::Make(p, idx);
    o->Calculate();
    CGenerator g(1000, 1000);
    g.AddCalcTess(o);
    EXPECT_EQ(g.nFaces, faces == 100 ? 400 : 50);
    fx::Release(o);
  }
}

TEST(Generator, DistanceSorts) {
  CGenerator g(100, 100);
  // Three faces at x = 0, 5 and 2; equal keys keep their order.
  Fill(g, {V(0, 0, 0), V(0, 0, 0), V(0, 0, 0), V(5, 0, 0), V(5, 0, 0), V(5, 0, 0), V(2, 0, 0), V(2, 0, 0),
           V(2, 0, 0)},
       {0, 1, 2, 3, 4, 5, 6, 7, 8});
  g.Faces[0].tag = 1;
  g.Faces[1].tag = 2;
  g.Faces[2].tag = 3;
  g.Tri(V(0, 0, 0));
  EXPECT_EQ(g.Faces[0].tag * 100 + g.Faces[1].tag * 10 + g.Faces[2].tag, 132);
  g.Tric(V(5, 0, 0));
  EXPECT_EQ(g.Faces[0].tag * 100 + g.Faces[1].tag * 10 + g.Faces[2].tag, 231);
  for (int i = 0; i < g.nVertices; i++) g.Vertices[i].Stok = V(1, 1, 1);
  g.Tric(V(0, 100, 0));  // all keys equal
  EXPECT_EQ(g.Faces[0].tag * 100 + g.Faces[1].tag * 10 + g.Faces[2].tag, 231);
}

// A large pool with ties, zero distances and NaN corners: the sort is by
// the key each face keeps in coef, NaN first, ties in their first order.
TEST(Generator, DistanceSortIsStableOnALargePool) {
  const int n = 3000;
  CGenerator g(3 * n, n);
  std::vector<CVector> p;
  std::vector<int> idx;
  unsigned seed = 11;
  for (int f = 0; f < n; f++) {
    seed = seed * 1103515245u + 12345u;
    const float x = float((seed >> 16) % 50);  // 50 distances: many ties
    CVector c = V(x, 0, 0);
    if (f % 97 == 0) c = V(NAN, 0, 0);
    if (f % 89 == 0) c = V(0, 0, 0);  // key zero
    for (int k = 0; k < 3; k++) {
      idx.push_back(int(p.size()));
      p.push_back(c);
    }
  }
  Fill(g, p, idx);
  for (int f = 0; f < n; f++) g.Faces[f].tag = short(f);
  for (CVector from : {V(0, 0, 0), V(20.5f, 0, 0)}) {
    for (int f = 0; f < n; f++) EXPECT_EQ(g.Faces[f].n0 / 3, g.Faces[f].tag);
    g.Tri(from);
    bool sorted = true;
    for (int f = 1; f < n && sorted; f++) {
      const float a = g.Faces[f - 1].coef, b = g.Faces[f].coef;
      const bool an = std::isnan(a), bn = std::isnan(b);
      if (an != bn) sorted = an;  // NaN keys first
      else if (an || a == b) sorted = g.Faces[f - 1].tag < g.Faces[f].tag;
      else sorted = a < b;
      EXPECT_TRUE(sorted) << "faces " << f - 1 << " and " << f;
    }
    EXPECT_TRUE(std::isnan(g.Faces[0].coef));
    // Back to the first order for the second viewpoint.
    std::vector<CFace> faces(g.Faces, g.Faces + n);
    for (const CFace& f : faces) g.Faces[f.tag] = f;
  }
}

// Both sorts against a stable comparison sort of the faces as they stand:
// each face keeps its own key in coef, and faces the new order leaves in
// place, pools of close keys and pools spanning NaN to infinity all come
// out as the comparison sort orders them.
TEST(Generator, DistanceSortsMatchAStableComparisonSort) {
  auto triKey = [](const CGenerator& g, const CFace& f, CVector p) {
    const float a = (g.Vertices[f.n0].Stok - p).NormeCarree(), b = (g.Vertices[f.n1].Stok - p).NormeCarree(),
                c = (g.Vertices[f.n2].Stok - p).NormeCarree();
    return std::sqrt(std::max(a, std::max(b, c)));
  };
  auto tricKey = [](const CGenerator& g, const CFace& f, CVector p) {
    const CVector c = (g.Vertices[f.n0].Stok + g.Vertices[f.n1].Stok + g.Vertices[f.n2].Stok) * 0.33333334f;
    return std::sqrt((c - p).NormeCarree());
  };
  struct Pool {
    const char* name;
    float spread;  // positions in [0, spread)
    int odd;       // every odd-th corner NaN or infinite (0: none)
  };
  for (const Pool& pool : {Pool{"close keys", 1.0f, 0}, Pool{"wide keys", 1e6f, 0}, Pool{"NaN and inf", 10.0f, 13}}) {
    const int n = 2000;
    CGenerator g(3 * n, n);
    std::vector<CVector> p;
    std::vector<int> idx;
    unsigned seed = 7;
    for (int k = 0; k < 3 * n; k++) {
      seed = seed * 1103515245u + 12345u;
      const float x = pool.spread * float((seed >> 8) % 1000) / 1000.0f;
      CVector c = V(x, x * 0.5f, 1.0f);
      if (pool.odd && k % pool.odd == 0) c.y = k % 2 ? NAN : INFINITY;
      if (k % 31 == 0 && k >= 3) c = p[(size_t)k - 3];  // repeated corners: equal keys
      idx.push_back(k);
      p.push_back(c);
    }
    Fill(g, p, idx);
    for (int f = 0; f < n; f++) g.Faces[f].tag = f;
    const CVector views[] = {V(0, 0, 0), V(0, 0, 0), V(pool.spread, 0, 0), V(0.5f * pool.spread, 1, 2)};
    for (int step = 0; step < 8; step++) {
      const CVector from = views[step % 4];
      const bool centre = step >= 4;
      std::vector<std::pair<float, int>> want;  // (key, tag) in the stable order
      for (int f = 0; f < n; f++)
        want.push_back({centre ? tricKey(g, g.Faces[f], from) : triKey(g, g.Faces[f], from), g.Faces[f].tag});
      std::stable_sort(want.begin(), want.end(), [](const auto& a, const auto& b) {
        if (std::isnan(a.first) || std::isnan(b.first)) return std::isnan(a.first) && !std::isnan(b.first);
        return a.first < b.first;
      });
      if (centre) g.Tric(from); else g.Tri(from);
      int wrong = 0;
      for (int f = 0; f < n; f++) {
        const CFace& face = g.Faces[f];
        const bool same = face.tag == want[f].second && face.n0 == 3 * face.tag && face.n2 == 3 * face.tag + 2 &&
                          memcmp(&face.coef, &want[f].first, 4) == 0;
        wrong += !same;
      }
      EXPECT_EQ(wrong, 0) << pool.name << ", step " << step;
    }
  }
}

// ---- topology --------------------------------------------------------------

TEST(GeneratorTopo, NeighbourLinksAndSearches) {
  CGenerator g(100, 100);
  Fill(g, {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(1, 1, 0)}, {0, 1, 2, 2, 1, 3});
  g.SetTopo();
  EXPECT_EQ(Links(g, 0), (std::vector<int>{-1, 1, -1}));
  EXPECT_EQ(Links(g, 1), (std::vector<int>{0, -1, -1}));
  EXPECT_EQ(g.Face_12(0), 1);
  EXPECT_EQ(g.Face_01(1), 0);
  EXPECT_TRUE(g.FacePresent(1, 2, 0));
  EXPECT_FALSE(g.FacePresent(0, 2, 1));
  EXPECT_EQ(g.FaceWithEdges(2, 1), 1);
  EXPECT_EQ(g.FaceWithEdges(2, 1, 1), -1);
  EXPECT_EQ(g.nbFaceWithEdges(0, 1), 0);
  g.Faces[0].tag = 1;
  EXPECT_EQ(g.nbFaceWithEdges(0, 1), 1);

  CGenerator same(100, 100);
  Fill(same, {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(1, 1, 0)}, {0, 1, 2, 1, 2, 3});
  same.SetTopo();
  EXPECT_EQ(Links(same, 0), (std::vector<int>{-1, -1, -1}));
  EXPECT_EQ(Links(same, 1), (std::vector<int>{-1, -1, -1}));

  // Three faces on the edge 1-2: the second one found is the third face.
  CGenerator fan(100, 100);
  Fill(fan, {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(1, 1, 0), V(1, 1, 1)}, {0, 1, 2, 2, 1, 3, 2, 1, 4});
  EXPECT_EQ(fan.Face_12(0), 1);
  EXPECT_EQ(fan.iFace_12(0), 2);
  EXPECT_EQ(fan.iFace_01(0), -1);
  int out[3], count = 0;
  EXPECT_EQ(fan.Faces_12(0, out, &count), 2);
  EXPECT_EQ(count, 2);
}

TEST(GeneratorTopo, CollinearEdges) {
  CGenerator g(100, 100);
  Fill(g, {V(0, 0, 0), V(1, 0, 0), V(2, 0, 0), V(3, 0, 0), V(2, 0.1f, 0), V(3, 0.1f, 0)}, {});
  EXPECT_TRUE(g.EdgeConfondue(0, 1, 2, 3));   // on one line, apart
  EXPECT_FALSE(g.EdgeConfondue(0, 1, 4, 5));  // parallel, 0.1 apart
  EXPECT_FALSE(g.EdgeConfondue(0, 1, 4, 99));
}

TEST(GeneratorTopo, CoplanarFills) {
  CGenerator g(100, 100);
  // Face 0 and 1 share an edge in z = 0; face 2 is in z = 0 reversed and
  // apart; face 3 is parallel one unit away.
  Fill(g, {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(1, 1, 0), V(5, 0, 0), V(6, 0, 0), V(5, 1, 0), V(0, 0, 1),
           V(1, 0, 1), V(0, 1, 1)},
       {0, 1, 2, 2, 1, 3, 4, 6, 5, 7, 8, 9});
  g.SetTopo();
  g.TagCoplanarFacesTopo(0, 0, 3);
  EXPECT_EQ(g.Faces[1].tag, 3);
  EXPECT_EQ(g.Faces[2].tag, 0);
  for (int i = 0; i < g.nFaces; i++) g.Faces[i].tag = 0;
  g.Faces[0].tag = 9;
  g.TagCoplanarFacesTopo(0, 0, 3);
  EXPECT_EQ(g.Faces[1].tag, 0);
  for (int i = 0; i < g.nFaces; i++) g.Faces[i].tag = 0;
  g.TagAllCoplanarFaces(0, 5, 100);
  EXPECT_EQ(g.Faces[1].tag, 5);
  EXPECT_EQ(g.Faces[2].tag, 5);  // same plane, opposite normal
  EXPECT_EQ(g.Faces[3].tag, 0);  // parallel, one unit away
  for (int i = 0; i < g.nFaces; i++) g.Faces[i].tag = 0;
  g.TagRecursNearToNear(0, 0, 2);
  EXPECT_EQ(g.Faces[1].tag, 2);
  EXPECT_EQ(g.Faces[2].tag, 0);
}

// ---- welding and plane appends ---------------------------------------------

TEST(GeneratorPlanar, WeldingAppend) {
  CGenerator g(100, 100);
  CObject3D* t = Tri();
  g.AddMinimizedVerticesIndexing(t, 0.01f);
  g.AddMinimizedVerticesIndexing(t, 0.01f);
  EXPECT_EQ(g.nVertices, 3);
  EXPECT_EQ(g.nFaces, 2);
  EXPECT_EQ(Corners(g.Faces + 1, 1), Corners(g.Faces, 1));
  // Two pool vertices within tol of corner 0: the higher slot is used.
  g.nVertices = g.nFaces = 0;
  g.AddTri(V(0.001f, 0, 0), V(5, 5, 5), V(0.002f, 0, 0));
  g.nFaces = 0;
  g.AddMinimizedVerticesIndexing(t, 0.01f);
  ASSERT_EQ(g.nFaces, 1);
  EXPECT_EQ(g.Faces[0].n0, 2);
  fx::Release(t);
}

TEST(GeneratorPlanar, MinimizedAppendDropsTurnedCollapsedAndDegenerateFaces) {
  CObject3D* o = fx::Make({V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(2, 0, 0)}, {0, 1, 2, 0, 2, 1, 0, 0, 1, 0, 1, 3});
  o->CalculateFaceNormals();
  o->Faces[1].Norm = o->Faces[0].Norm;  // face 1 turned against its normal
  o->Calculate();
  for (int i = 0; i < o->nFaces; i++) o->Faces[i].NormCalc = o->Faces[i].Norm;
  CGenerator g(100, 100);
  g.Faces[1].Norm = V(0, 0, -1);  // a stale normal in the slot face 3 takes
  g.AddMinimized(o);
  EXPECT_EQ(g.nVertices, 4);
  EXPECT_EQ(g.nFaces, 1);  // collinear face 3 has no normal: dropped
  fx::Release(o);

  CFace f;
  CVertex v[3];
  v[0].Stok = V(0, 0, 0);
  v[1].Stok = V(1, 0, 0);
  v[2].Stok = V(0, 1, 0);
  f.Init(0, 1, 2);
  ASSERT_TRUE(FaceNormal(&f, v));
  EXPECT_NEAR(f.Norm.z, -1, 1e-5f);
  v[2].Stok = V(2, 0, 0);
  f.Norm = V(7, 7, 7);
  EXPECT_FALSE(FaceNormal(&f, v));
  EXPECT_EQ(f.Norm.x, 7);
}

TEST(GeneratorPlanar, PlaneAndFaceSplits) {
  struct Case {
    const char* what;
    void (CGenerator::*append)(CObject3D*);
    int vertices, faces;
  } cases[] = {{"AddPlanar", &CGenerator::AddPlanar, 24, 12},
               {"AddPlanarMod", &CGenerator::AddPlanarMod, 36, 12},
               {"AddConvertingFaceMappingToPerVertexMapping",
                &CGenerator::AddConvertingFaceMappingToPerVertexMapping, 24, 12}};
  for (const Case& c : cases) {
    CObject3D* cube = Cube();
    ASSERT_EQ(cube->nVertices, 8);
    CGenerator g(1000, 1000);
    (g.*c.append)(cube);
    EXPECT_EQ(g.nVertices, c.vertices) << c.what;
    EXPECT_EQ(g.nFaces, c.faces) << c.what;
    fx::Release(cube);
  }
  // The shift of the face's mapping: u 2.3, 2.7, 3.1 move by 3.
  CObject3D* t = Tri();
  t->Vertices[0].Map.Init(2.3f, 0.5f);
  t->Vertices[1].Map.Init(2.7f, 0.5f);
  t->Vertices[2].Map.Init(3.1f, 0.5f);
  CGenerator g(100, 100);
  g.AddPlanarMod(t);
  EXPECT_NEAR(g.Vertices[0].Map.x, -0.7f, 1e-6f);
  EXPECT_NEAR(g.Vertices[2].Map.x, 0.1f, 1e-6f);
  EXPECT_NEAR(g.Vertices[0].Map.y, -0.5f, 1e-6f);
  g.AddSelected(t, 77);
  EXPECT_EQ(g.nVertices, 3);
  fx::Release(t);
}

TEST(GeneratorPlanar, CornerMappingsBecomeVertexMappings) {
  for (bool fold : {false, true}) {
    CObject3D* o = fx::Make({V(0, 0, 0), V(1, 0, 0), V(0, 0, 1), fold ? V(1, 1, 0) : V(1, 0, 1)}, {0, 2, 1, 1, 2, 3});
    o->Faces[0].mp0.Init(0, 0);
    o->Faces[0].mp1.Init(0, 1);
    o->Faces[0].mp2.Init(1, 0);
    CGenerator g(100, 100);
    g.AddConvertingFaceMappingToPerVertexMapping(o);
    EXPECT_EQ(g.nVertices, fold ? 6 : 4);
    EXPECT_EQ(g.nFaces, 2);
    EXPECT_EQ(g.Vertices[1].Map.x, 1);  // vertex 1 from corner 2 of face 0
    fx::Release(o);
  }
}

TEST(GeneratorPlanar, WeldedPoolMatchesMeshoptimizer) {
  // A triangle soup of a grid appended in two halves: the pool holds one
  // vertex per distinct position, as meshoptimizer's remap counts them.
  CObject3D* soup = fx::Soup(40, 40);
  std::vector<float> pos;
  for (int i = 0; i < soup->nVertices; i++)
    pos.insert(pos.end(), {soup->Vertices[i].Stok.x, soup->Vertices[i].Stok.y, soup->Vertices[i].Stok.z});
  std::vector<unsigned> remap((size_t)soup->nVertices);
  const size_t unique = meshopt_generateVertexRemap(remap.data(), nullptr, (size_t)soup->nVertices, pos.data(),
                                                    (size_t)soup->nVertices, 3 * sizeof(float));
  for (int i = 0; i < soup->nFaces; i++) soup->Faces[i].tag = i < soup->nFaces / 2 ? 1 : 2;
  CObject3D* halves[2] = {soup->DuplicateSelected2(1), soup->DuplicateSelected2(2)};
  CGenerator g(100000, 100000);
  for (CObject3D* h : halves) {
    h->CalculateNormals(-1);
    h->CalculateFaceNormals();
    h->Calculate();
    for (int i = 0; i < h->nFaces; i++) h->Faces[i].NormCalc = h->Faces[i].Norm;
    g.AddMinimizedVerticesIndexing(h, 1e-6f);
    fx::Release(h);
  }
  EXPECT_EQ((size_t)g.nVertices, unique);
  EXPECT_EQ(g.nFaces, soup->nFaces);
  fx::Release(soup);
}

TEST(GeneratorTopo, PatchesMatchScipyComponents) {
  // Separate pieces: grids, a split cube's sides and loose triangles.
  std::vector<CVector> p;
  std::vector<int> idx;
  auto add = [&](CObject3D* o, float dx) {
    const int base = (int)p.size();
    for (int i = 0; i < o->nVertices; i++) p.push_back(o->Vertices[i].Stok + V(dx, 0, 0));
    for (int f = 0; f < o->nFaces; f++) idx.insert(idx.end(), {base + o->Faces[f].n0, base + o->Faces[f].n1, base + o->Faces[f].n2});
    fx::Release(o);
  };
  add(fx::Grid(12), 0);
  add(fx::SplitCube(), 3);
  add(fx::Grid(5), 6);
  add(fx::Soup(3), 9);
  CObject3D* o = fx::Make(p, idx);
  o->SetF012();
  const int next = TagGroupCloseToCloseObjectTag(o);

  CGenerator g(100000, 100000);
  g.Add(o);
  g.SetTopo();
  for (int i = 0; i < g.nFaces; i++) g.Faces[i].tag = 0;
  int gn = 1;
  for (int i = 0; i < g.nFaces; i++)
    if (g.Faces[i].tag == 0) g.TagRecursNearToNear(i, 0, gn++);

  // scipy on the same adjacency.
  const std::string path = testing::TempDir() + "qor_patches.txt";
  {
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_TRUE(f);
    fprintf(f, "%d\n", o->nFaces);
    for (int i = 0; i < o->nFaces; i++) fprintf(f, "%d %d %d\n", o->Faces[i].nf01, o->Faces[i].nf12, o->Faces[i].nf20);
    fclose(f);
  }
  const char* python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3 " : "python3 ";
  if (!qor_test::have_python_modules("scipy")) QOR_SKIP_OR_FAIL("python3-scipy is not installed");
  const std::string out = qor_peer::Output(std::string(python) + QOR_SOURCE_DIR "/tests/mesh/editing/components.py " + path);
  std::istringstream in(out);
  int n;
  ASSERT_TRUE(in >> n) << out;
  std::vector<int> labels((size_t)o->nFaces);
  for (int& l : labels) ASSERT_TRUE(in >> l);
  EXPECT_EQ(next, n + 1);
  EXPECT_EQ(gn, n + 1);
  // The same partition: a one-to-one map between the numberings.
  std::map<int, int> ours, theirs, pool;
  for (int i = 0; i < o->nFaces; i++) {
    EXPECT_EQ(ours.emplace(o->Faces[i].tag, labels[i]).first->second, labels[i]) << i;
    EXPECT_EQ(theirs.emplace(labels[i], o->Faces[i].tag).first->second, o->Faces[i].tag) << i;
    EXPECT_EQ(pool.emplace(g.Faces[i].tag, labels[i]).first->second, labels[i]) << i;
  }
  fx::Release(o);
}
