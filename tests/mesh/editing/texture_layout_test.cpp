#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "mesh/editing/texture_layout.h"
#include "mesh/object3d.h"
#include "tests/mesh/fixtures.h"
#include "tests/support/admesh.h"
#include "tests/support/peer_server.h"
#include "tests/support/support.h"

using fx::V;

namespace {

const char* LayoutPython() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3 " : "python3 "; }

TEST(SeekTEX, LatticeCellsOnlyAndFullGrid) {
  std::vector<uint8_t> g(25, 0);
  for (int y = 0; y < 5; y += 2)
    for (int x = 0; x < 5; x += 2) g[(size_t)y * 5 + x] = 1;
  EXPECT_EQ(seekTEX(g.data(), 2, 2, 5), -1);  // (1, 1) is free but off the lattice
  EXPECT_EQ(seekTEX(g.data(), 1, 1, 5), 1);
  g[(size_t)4 * 5 + 2] = 0;
  EXPECT_EQ(seekTEX(g.data(), 2, 2, 5), (4 << 16) | 2);
  std::vector<uint8_t> full(16, 1);
  EXPECT_EQ(seekTEX(full.data(), 1, 1, 4), -1);
  EXPECT_EQ(seekTEX(full.data(), 0, -3, 4), -1);  // steps below 1 count as 1
  EXPECT_EQ(seekTEX(full.data(), 1, 1, 0), -1);
}

TEST(SetTEX, BlocksStayInsideTheGrid) {
  // A 6 x 6 grid with guard bytes after it: a 4-cell tile at (4, 4) keeps
  // to the four cells left inside.
  std::vector<uint8_t> g(36 + 8, 0);
  setTEX(g.data(), 4, 4, 4, 0, 6);
  int marked = 0;
  for (int i = 0; i < 36; i++) marked += g[(size_t)i];
  EXPECT_EQ(marked, 4);
  for (int i = 36; i < 44; i++) EXPECT_EQ(g[(size_t)i], 0);
  setTEX(g.data(), 0, 0, 3, 0, 6);  // other sizes write nothing
  EXPECT_EQ(g[0], 0);
  setTEX(g.data(), 0, 0, 2, 0, 6);
  EXPECT_EQ(g[0] + g[1] + g[6] + g[7], 4);
}

// Flat squares of the given sides in the plane y = 0, far apart, each its
// own chart.
CObject3D* Squares(const std::vector<float>& sides) {
  std::vector<CVector> p;
  std::vector<int> idx;
  float x = 0;
  for (float s : sides) {
    const int b = (int)p.size();
    for (CVector q : {V(x, 0, 0), V(x + s, 0, 0), V(x + s, 0, s), V(x, 0, s)}) p.push_back(q);
    for (int k : {0, 2, 1, 0, 3, 2}) idx.push_back(b + k);
    x += s + 10;
  }
  return fx::Make(p, idx);
}

// The tile corner of each chart: the smallest Map of its first face's
// vertices, in cells of the side r.
std::pair<int, int> Cell(const CObject3D* o, int chart, int r) {
  float u = 10, v = 10;
  for (int f = 2 * chart; f < 2 * chart + 2; f++)
    for (int c : {o->Faces[f].n0, o->Faces[f].n1, o->Faces[f].n2}) {
      u = std::fmin(u, o->Vertices[c].Map.x);
      v = std::fmin(v, o->Vertices[c].Map.y);
    }
  return {(int)std::floor(u * r + 1e-3f), (int)std::floor(v * r + 1e-3f)};
}

TEST(PlanarMappingBoundPainting, TilesFollowTheChartClasses) {
  struct Case {
    std::vector<float> sides;
    bool avg;
    int side;
    std::vector<std::pair<int, int>> cells;
  };
  // Sizes compare by (|p1 - p0| + |p2 - p0|) / 2, the square's side.
  const Case cases[] = {
      {{1, 1, 1, 1, 1}, false, 4, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}}},
      {{6, 1, 1, 1}, false, 6, {{0, 0}, {4, 0}, {5, 0}, {4, 1}}},
      {{1, 1, 1, 1, 1}, true, 3, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}}},
  };
  for (const Case& c : cases) {
    CObject3D* o = Squares(c.sides);
    uint8_t* preview = nullptr;
    if (c.avg) preview = o->PlanarMappingBoundPaintingAvg(0, 0);
    else o->PlanarMappingBoundPainting(0, 0);
    for (size_t k = 0; k < c.cells.size(); k++) EXPECT_EQ(Cell(o, (int)k, c.side), c.cells[k]) << k;
    for (int f = 0; f < o->nFaces; f++) EXPECT_EQ(o->Faces[f].tag, 0);
    if (c.avg) {
      ASSERT_TRUE(preview);
      // Cell (2, 2) holds no chart: its pixels stay white.
      const uint8_t* far = preview + ((size_t)2000 * 2048 + 2000) * 4;
      EXPECT_EQ(far[0] + far[1] + far[2] + far[3], 4 * 255);
      EXPECT_EQ(preview[3], 255);
      free(preview);
    }
    fx::Release(o);
  }
}

TEST(PlanarMappingBoundPainting, TextureSizeLeavesOneTexelMargin) {
  CObject3D* o = Squares({1, 1, 1, 1, 1});
  o->PlanarMappingBoundPainting(256, 256);
  float umin = 10, umax = -10;
  for (int f = 0; f < 2; f++)
    for (int c : {o->Faces[f].n0, o->Faces[f].n1, o->Faces[f].n2}) {
      umin = std::fmin(umin, o->Vertices[c].Map.x);
      umax = std::fmax(umax, o->Vertices[c].Map.x);
    }
  EXPECT_NEAR(umin, 1.0f / 256, 1e-6);
  EXPECT_NEAR(umax, 0.25f - 1.0f / 256, 1e-6);
  fx::Release(o);
}

// Writes every face's texture triangle and asks shapely whether they stay
// in the unit square without overlapping.
std::string ShapelyVerdict(const CObject3D* o, const std::string& name) {
  const std::string path = testing::TempDir() + name;
  FILE* f = fopen(path.c_str(), "w");
  if (!f) return "no file";
  for (int i = 0; i < o->nFaces; i++) {
    const CFace& F = o->Faces[i];
    for (int c : {F.n0, F.n1, F.n2}) fprintf(f, "%.9g %.9g ", o->Vertices[c].Map.x, o->Vertices[c].Map.y);
    fprintf(f, "\n");
  }
  fclose(f);
  const std::string out = qor_peer::OutputLine(std::string(LayoutPython()) + QOR_SOURCE_DIR
                                                    "/tests/mesh/editing/layout_overlap.py " + path);
  std::remove(path.c_str());
  return out;
}

// Two large charts cannot share a side-6 grid (cells 2 x 16 + 3 = 35): the
// second finds its block only once the grid grows. Every layout stays
// inside the texture and no two tiles overlap.
TEST(PlanarMappingBoundPainting, FullGridGrowsAndTilesNeverOverlap) {
  if (!qor_test::have_python_modules("shapely"))
    QOR_SKIP_OR_FAIL("python3-shapely is not installed");
  std::vector<std::vector<float>> layouts = {{10, 10, 1, 1, 1}, {10, 3, 3, 10, 1, 10, 2, 1, 1}};
  std::vector<float> random;
  uint32_t s = 7;
  for (int i = 0; i < 40; i++) {
    s = s * 1664525u + 1013904223u;
    random.push_back(0.5f + (float)(s >> 24) / 16.0f);
  }
  layouts.push_back(random);
  for (size_t k = 0; k < layouts.size(); k++) {
    for (bool avg : {false, true}) {
      CObject3D* o = Squares(layouts[k]);
      if (avg) free(o->PlanarMappingBoundPaintingAvg(512, 512));
      else o->PlanarMappingBoundPainting(512, 512);
      if (k == 0 && !avg) {
        // The grown side is 10: a large tile spans 4 / 10 less the margins.
        float lo = 10, hi = -10;
        for (int v = 4; v < 8; v++) lo = std::fmin(lo, o->Vertices[v].Map.x), hi = std::fmax(hi, o->Vertices[v].Map.x);
        EXPECT_NEAR(hi - lo, 0.4f - 2.0f / 512, 1e-5) << "second large chart";
      }
      EXPECT_EQ(ShapelyVerdict(o, "qor_paint_layout.txt"), "ok") << "layout " << k << (avg ? " avg" : "");
      fx::Release(o);
    }
  }
}

TEST(TagCloseToCloseFacesTagTag, FloodsOneConnectedPatch) {
  // Two welded cubes side by side: eight shared corners each.
  std::vector<CVector> p;
  std::vector<int> idx;
  for (int cube = 0; cube < 2; cube++)
    for (int z = 0; z < 2; z++)
      for (int y = 0; y < 2; y++)
        for (int x = 0; x < 2; x++) p.push_back(V((float)x + 3.0f * cube, (float)y, (float)z));
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (int cube = 0; cube < 2; cube++)
    for (const auto& q : quads)
      for (int k : {q[0], q[1], q[2], q[0], q[2], q[3]}) idx.push_back(k + 8 * cube);
  CObject3D* o = fx::Make(p, idx);
  o->SetF012();
  for (int i = 0; i < o->nFaces; i++) o->Faces[i].tag = 0;
  TagCloseToCloseFacesTagTag(o, 3, 7);
  for (int i = 0; i < o->nFaces; i++) EXPECT_EQ(o->Faces[i].tag, i < 12 ? 7 : 0) << i;
  TagCloseToCloseFacesTagTag(o, -1, 1);  // outside the mesh: nothing
  TagCloseToCloseFacesTagTag(o, o->nFaces, 1);
  fx::Release(o);
}

// A welded cube (8 vertices), each side mapped by its own planar projection.
CObject3D* WeldedCube() {
  std::vector<CVector> p;
  for (int z = 0; z < 2; z++)
    for (int y = 0; y < 2; y++)
      for (int x = 0; x < 2; x++) p.push_back(V((float)x, (float)y, (float)z));
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  std::vector<int> idx;
  for (const auto& q : quads)
    for (int k : {q[0], q[1], q[2], q[0], q[2], q[3]}) idx.push_back(k);
  CObject3D* o = fx::Make(p, idx);
  o->CalculateNormals(-1);
  return o;
}

TEST(ReMeshByMapping, EachGroupGetsVerticesOfItsOwn) {
  CObject3D* o = WeldedCube();
  CObject3D* r = o->ReMeshByMapping();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->nVertices, 24);
  ASSERT_EQ(r->nFaces, 12);
  // Faces come side by side, and each side's two faces share only their
  // own four vertices.
  for (int s = 0; s < 6; s++) {
    for (int f = 2 * s; f < 2 * s + 2; f++)
      for (int c : {r->Faces[f].n0, r->Faces[f].n1, r->Faces[f].n2}) {
        EXPECT_GE(c, 4 * s);
        EXPECT_LT(c, 4 * s + 4);
      }
  }
  for (int f = 0; f < o->nFaces; f++) EXPECT_GE(o->Faces[f].tag, 1);
  fx::Release(r);
  fx::Release(o);
  CObject3D* e = new CObject3D;
  CObject3D* re = e->ReMeshByMapping();
  EXPECT_EQ(re->nVertices, 0);
  EXPECT_EQ(re->nFaces, 0);
  fx::Release(re);
  fx::Release(e);
}

TEST(ReMeshByMapping, BrokenMappingAcrossAnEdgeSplitsTheGroup) {
  CObject3D* o = fx::Make({V(0, 0, 0), V(1, 0, 0), V(1, 0, 1), V(0, 0, 1)}, {0, 2, 1, 0, 3, 2});
  o->CalculateNormals(-1);
  const float maps[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int i = 0; i < 4; i++) o->Vertices[i].Map = {maps[i][0], maps[i][1]};
  CObject3D* one = o->ReMeshByMapping();
  EXPECT_EQ(one->nVertices, 4);  // the planar map continues: one group
  o->Vertices[3].Map = {0.3f, 1.4f};
  CObject3D* two = o->ReMeshByMapping();
  EXPECT_EQ(two->nVertices, 6);
  fx::Release(one);
  fx::Release(two);
  fx::Release(o);
}

// A planar-mapped n x n grid: one group of (n + 1)^2 vertices.
CObject3D* MappedGrid(int n) {
  std::vector<CVector> p;
  std::vector<int> idx;
  for (int j = 0; j <= n; j++)
    for (int i = 0; i <= n; i++) p.push_back(V((float)i, 0, (float)j));
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      const int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
      for (int k : {a, c, d, a, d, b}) idx.push_back(k);
    }
  CObject3D* o = fx::Make(p, idx);
  for (int v = 0; v < o->nVertices; v++) o->Vertices[v].Map = {o->Vertices[v].Stok.x / n, o->Vertices[v].Stok.z / n};
  o->CalculateNormals(-1);
  return o;
}

// Past 32,767 vertices the new indices still name the right vertices:
// admesh reads the result back with the source's facets, none degenerate.
TEST(ReMeshByMapping, LargeResultReadsBackInAdmesh) {
  if (!admesh_installed()) QOR_SKIP_OR_FAIL("admesh is not installed");
  CObject3D* o = MappedGrid(200);
  CObject3D* r = o->ReMeshByMapping();
  ASSERT_GT(r->nVertices, 32767);
  ASSERT_EQ(r->nFaces, o->nFaces);
  double area = 0;
  for (int f = 0; f < r->nFaces; f++) {
    const CFace& F = r->Faces[f];
    area += 0.5 * cross(r->Vertices[F.n1].Stok - r->Vertices[F.n0].Stok, r->Vertices[F.n2].Stok - r->Vertices[F.n0].Stok).Norme();
  }
  EXPECT_NEAR(area, 200.0 * 200.0, 1e-3);
  const std::string stl = testing::TempDir() + "qor_remesh.stl";
  AdmeshReport rep = admesh_report(r, stl);
  EXPECT_EQ(rep.facets, o->nFaces);
  EXPECT_EQ(rep.parts, 1);
  // admesh's degenerate count, from its own listing.
  {
    std::ofstream out(stl);
    out << "solid m\n";
    for (int f = 0; f < r->nFaces; f++) {
      const CFace& F = r->Faces[f];
      out << "facet normal 0 0 0\nouter loop\n";
      for (int c : {F.n0, F.n2, F.n1})
        out << "vertex " << r->Vertices[c].Stok.x << " " << r->Vertices[c].Stok.y << " " << r->Vertices[c].Stok.z << "\n";
      out << "endloop\nendfacet\n";
    }
    out << "endsolid m\n";
  }
  const std::string degenerate = qor_test::run_output_line("admesh " + stl + " 2>&1 | sed -n 's/^Degenerate facets *: *//p'");
  std::remove(stl.c_str());
  EXPECT_EQ(degenerate, "0");
  fx::Release(r);
  fx::Release(o);
}

TEST(ConvertMptoUV, CornersGrowVerticesPastEightPerSource) {
  // A fan of 12 faces around vertex 0, each corner on it mapped apart.
  std::vector<CVector> p = {V(0, 0, 0)};
  std::vector<int> idx;
  const int n = 12;
  for (int i = 0; i < n; i++) p.push_back(V(std::cos(i * 0.5236f), 0, std::sin(i * 0.5236f)));
  for (int i = 0; i < n; i++) idx.insert(idx.end(), {0, 1 + (i + 1) % n, 1 + i});
  CObject3D* o = fx::Make(p, idx);
  for (int i = 0; i < n; i++) {
    CFace& f = o->Faces[i];
    f.mp0 = {(float)i, 0};
    f.mp1 = {0.5f, 0.5f};
    f.mp2 = {0.5f, 0.5f};
    f.nT = (short)(i % 3);
  }
  CObject3D* r = ConvertMptoUV(o);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->nVertices, 1 + n + (n - 1));  // the centre split 11 times
  for (int i = 0; i < n; i++) {
    const CFace& f = r->Faces[i];
    EXPECT_FLOAT_EQ(r->Vertices[f.n0].Map.x, (float)i);
    EXPECT_EQ(f.nT, i % 3);
    EXPECT_LT(f.n0, r->nVertices);
  }
  EXPECT_EQ(o->nVertices, 1 + n);  // the source is unchanged
  fx::Release(r);
  fx::Release(o);
}

}  // namespace
