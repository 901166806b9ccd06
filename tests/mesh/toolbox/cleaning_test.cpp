// The cleaning toolbox on small meshes: coplanar tests, edge extrusion,
// rings and cut borders, edge flattening, tile borders, border selections,
// exterior faces and grid skirts. Open borders are compared with VTK's
// feature edges, exterior faces with scipy's convex hulls and Embree's
// occlusion rays, skirts with admesh's facet check.
#include <embree3/rtcore.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "mesh/toolbox/border_detect.h"
#include "mesh/toolbox/coplanar.h"
#include "mesh/toolbox/exterior.h"
#include "mesh/toolbox/extrude.h"
#include "mesh/toolbox/flatten_edges.h"
#include "mesh/toolbox/grid_skirts.h"
#include "mesh/toolbox/vertex_rings.h"
#include "mesh/toolbox/vertex_select.h"
#include "tests/mesh/toolbox/cleaning_fixtures.h"
#include "tests/support/peer_server.h"
#include "tests/support/support.h"

namespace cleaning_test {

const char* Python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

bool HaveModule(const char* m) {
  const std::string name(m);
  return qor_test::have_python_modules(name.substr(0, name.find('.')));
}

std::string Peer(const std::string& args) {
  return qor_peer::Output(std::string(Python()) + " " QOR_SOURCE_DIR "/tests/mesh/toolbox/cleaning_peers.py " + args);
}

std::string WriteMesh(const CObject3D* o, const char* name, float tol) {
  const std::string path = testing::TempDir() + name;
  std::ofstream out(path);
  char b[96];
  out << o->nVertices << " " << o->nFaces << " " << tol << "\n";
  for (int v = 0; v < o->nVertices; v++) {
    const CVector& p = o->Vertices[v].Stok;
    std::snprintf(b, sizeof b, "%.9g %.9g %.9g\n", double(p.x), double(p.y), double(p.z));
    out << b;
  }
  for (int f = 0; f < o->nFaces; f++) out << o->Faces[f].n0 << " " << o->Faces[f].n1 << " " << o->Faces[f].n2 << "\n";
  return path;
}

using Key = std::tuple<long, long, long>;
Key Round(const CVector& p) { return {std::lround(p.x * 1e4), std::lround(p.y * 1e4), std::lround(p.z * 1e4)}; }

std::set<Key> SelectedPositions(const CObject3D* o) {
  std::set<Key> s;
  for (int v = 0; v < o->nVertices; v++)
    if (o->Vertices[v].Fixed) s.insert(Round(o->Vertices[v].Stok));
  return s;
}

std::set<Key> VtkBorder(const CObject3D* o) {
  const std::string path = WriteMesh(o, "qor_clean_border.txt", std::sqrt(SMALLF));
  std::istringstream in(Peer("border " + path));
  std::remove(path.c_str());
  std::set<Key> s;
  CVector p;
  while (in >> p.x >> p.y >> p.z) s.insert(Round(p));
  return s;
}

// admesh's count of degenerate facets of the mesh as binary STL; -1 when
// admesh cannot run.
int AdmeshDegenerate(const CObject3D* o) {
  const std::string path = testing::TempDir() + "qor_clean_admesh.stl";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return -1;
  char header[80] = {};
  std::fwrite(header, 1, 80, f);
  const uint32_t n = uint32_t(o->nFaces);
  std::fwrite(&n, 4, 1, f);
  for (int i = 0; i < o->nFaces; i++) {
    const float zero[3] = {0, 0, 0};
    std::fwrite(zero, 4, 3, f);
    for (int c : {o->Faces[i].n0, o->Faces[i].n1, o->Faces[i].n2}) std::fwrite(&o->Vertices[c].Stok, 4, 3, f);
    const uint16_t attr = 0;
    std::fwrite(&attr, 2, 1, f);
  }
  std::fclose(f);
  const std::string out = qor_test::run_output("admesh -e " + path + " 2>/dev/null");
  std::remove(path.c_str());
  const size_t at = out.find("Degenerate facets");
  if (at == std::string::npos) return -1;
  return std::atoi(out.c_str() + out.find(':', at) + 1);
}

// ---------------------------------------------------------------- coplanar

TEST(CleaningCoplanar, FacePlaneTests) {
  CObject3D* a = Mesh(Box({0, 0, 0}, {1, 1, 1}));
  // The +x face lies in x = 1 facing +x; its reverse and a shifted plane do not.
  EXPECT_TRUE(CoplanarConflict(a, CVector{1, 5, 5}, CVector{1, 0, 0}));
  EXPECT_FALSE(CoplanarConflict(a, CVector{1, 0, 0}, CVector{-1, 0, 0}));
  EXPECT_TRUE(CoplanarConflict(a, CVector{1.02f, 0, 0}, CVector{1, 0, 0}));
  EXPECT_FALSE(CoplanarConflict(a, CVector{1.04f, 0, 0}, CVector{1, 0, 0}));
  EXPECT_FALSE(CoplanarConflict(a, CVector{2, 0, 0}, CVector{-1, 0, 0}));

  CObject3D* b = Mesh(Box({1, 0, 0}, {2, 1, 1}));  // side by side: y and z faces coplanar
  a->Radius = a->CalculateRadius(), b->Radius = b->CalculateRadius();
  ASSERT_TRUE(CoplanarConflictObjects(a, b));
  // The first face of a with a partner: the -z face.
  EXPECT_NEAR(NCCO.z, -1.0f, 1e-6f);
  // Opposite faces only (the -x face of one against the +x face of the
  // other, touching): no conflict.
  CObject3D* c = Mesh(Box({1, 5, 5}, {2, 6, 6}));
  CObject3D* d = Mesh(Box({0, 5.5f, 5.5f}, {1, 5.8f, 5.8f}));
  c->Radius = c->CalculateRadius(), d->Radius = d->CalculateRadius();
  EXPECT_FALSE(CoplanarConflictObjects(c, d));
  // Far apart: the radii decide before any face is looked at.
  b->Coo = CVector{0, 0, 0};
  a->Coo = CVector{100, 0, 0};
  EXPECT_FALSE(CoplanarConflictObjects(a, b));
  for (CObject3D* o : {a, b, c, d}) Release(o);
}

// --------------------------------------------------------------- extrusion

void MapByPosition(CObject3D* o, float scale) {
  for (int v = 0; v < o->nVertices; v++) o->Vertices[v].Map = {o->Vertices[v].Stok.x * scale, o->Vertices[v].Stok.z * scale};
}

TEST(CleaningExtrude, BorderOfAGridInnerEdgesAndSingleVertex) {
  struct Case {
    const char* what;
    int grid;
    std::vector<int> selected;
    int newVertices, newFaces;
  };
  // 4 x 4 grid: vertices 0..4 are the z = 0 border (4 edges); the quad of
  // vertices 0, 1, 5, 6 gives its two faces' six edges (the diagonal twice)
  // and one edge of each of the two neighbouring faces that touch it.
  const Case cases[] = {
      {"border row", 4, {0, 1, 2, 3, 4}, 5, 8},
      {"one quad", 4, {0, 1, 5, 6}, 4, 16},
      {"one vertex", 4, {7}, 0, 0},
  };
  for (const Case& c : cases) {
    CObject3D* o = Mesh(FlatGrid(c.grid));
    MapByPosition(o, 0.25f);
    for (int v : c.selected) o->Vertices[v].Fixed = 1;
    const int V = o->nVertices, F = o->nFaces;
    std::vector<CVector> before;
    for (int v : c.selected) before.push_back(o->Vertices[v].Stok);
    ExtrudeEdgesMesh(o);
    EXPECT_EQ(o->nFaces, F + c.newFaces) << c.what;
    if (c.newVertices > 0) {
      EXPECT_GE(o->nVertices, V + c.newVertices) << c.what;
      // The new vertices, selected, stand on the old ones.
      std::multiset<Key> at, want;
      for (int v = V; v < o->nVertices; v++) {
        EXPECT_EQ(o->Vertices[v].Fixed, 1) << c.what;
        at.insert(Round(o->Vertices[v].Stok));
      }
      for (const CVector& p : before) want.insert(Round(p));
      for (const Key& k : at) EXPECT_TRUE(want.count(k)) << c.what;
      for (int v = 0; v < V; v++) EXPECT_EQ(o->Vertices[v].Fixed, 0) << c.what;
    } else {
      EXPECT_EQ(o->nVertices, V) << c.what;
    }
    Release(o);
  }
}

TEST(CleaningExtrude, StripMappingContinuesTheBorder) {
  CObject3D* o = Mesh(FlatGrid(4));
  MapByPosition(o, 0.25f);
  for (int v = 0; v <= 4; v++) o->Vertices[v].Fixed = 1;
  ExtrudeEdgesMesh(o);
  // Border edges run along +x or -x in the face order; each strip's far
  // side is offset across the edge by the edge's mapping length, 0.25.
  ASSERT_EQ(o->nFaces, 32 + 8);
  for (int f = 32; f < 40; f++) {
    const CFace& F = o->Faces[f];
    const CVertex* c[3] = {&o->Vertices[F.n0], &o->Vertices[F.n1], &o->Vertices[F.n2]};
    for (const CVertex* v : c) EXPECT_NEAR(v->Stok.z, 0.0f, 1e-6f);
    float vmin = 10, vmax = -10;
    for (const CVertex* v : c) vmin = std::fmin(vmin, v->Map.y), vmax = std::fmax(vmax, v->Map.y);
    EXPECT_NEAR(vmax - vmin, 0.25f, 1e-5f) << f;
  }
  // Moving the new vertices out gives a strip admesh finds sound.
  for (int v = 25; v < o->nVertices; v++)
    if (o->Vertices[v].Fixed) o->Vertices[v].Stok.z -= 1.0f;
  if (qor_test::have_tool("admesh")) {
    EXPECT_EQ(AdmeshDegenerate(o), 0);
  }
  Release(o);
}

TEST(CleaningExtrude, NegativeIndexFaceGoesWithItsOwnVertex) {
  Soup s = FlatGrid(2);
  s.p.push_back({9, 9, 9});
  s.idx.insert(s.idx.end(), {-1, int(s.p.size()) - 1, 0});
  CObject3D* o = new CObject3D;
  o->Init(int(s.p.size()), int(s.idx.size() / 3));
  for (size_t i = 0; i < s.p.size(); i++) o->Vertices[i].Stok = s.p[i];
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].Init(s.idx[size_t(3 * f)], s.idx[size_t(3 * f + 1)], s.idx[size_t(3 * f + 2)]);
  for (int f = 0; f + 1 < o->nFaces; f++) {
    CFace& F = o->Faces[f];
    F.v0 = &o->Vertices[F.n0], F.v1 = &o->Vertices[F.n1], F.v2 = &o->Vertices[F.n2];
  }
  CleanFacesDegen(o);
  EXPECT_EQ(o->nFaces, 8);
  EXPECT_EQ(o->nVertices, 9);
  Release(o);
}

TEST(CleaningExtrude, DistanceMapping) {
  CObject3D* o = Mesh(FlatGrid(2));
  MapByPosition(o, 0.5f);
  CVector2 d = DistanceMapping(o);
  EXPECT_EQ(d.x, 0.0f);
  EXPECT_EQ(d.y, 0.0f);
  o->Vertices[0].Map = {0, 3};
  o->Vertices[0].Fixed = 1;
  d = DistanceMapping(o);
  EXPECT_NEAR(d.x, 0.5f, 1e-6f);
  EXPECT_NEAR(d.y, 3.0f, 1e-6f);
  Release(o);
}

// ------------------------------------------------------------------- rings

TEST(CleaningRings, CylinderRingSeamAndFlatGrid) {
  {
    CObject3D* o = Mesh(Cylinder(16, 3, 0.3f, 1.0f));
    SelectVerticesRing(o, 16 + 5);
    EXPECT_EQ(Selected(o), 16);
    for (int v = 0; v < o->nVertices; v++)
      if (o->Vertices[v].Fixed) {
        EXPECT_NEAR(o->Vertices[v].Stok.y, 1.0f, 1e-6f);
      }
    Release(o);
  }
  {
    // A seam: a second record at the position of vertex 21, on no face.
    Soup s = Cylinder(16, 3, 0.3f, 1.0f);
    s.p.push_back(s.p[21]);
    CObject3D* o = Mesh(s);
    SelectVerticesRing(o, int(s.p.size()) - 1);
    EXPECT_EQ(Selected(o), 16);
    Release(o);
  }
  {
    CObject3D* o = Mesh(FlatGrid(6));
    SelectVerticesRing(o, 24);
    EXPECT_EQ(Selected(o), 0);
    SelectVerticesRingY(o, 24);
    EXPECT_EQ(Selected(o), 0);
    Release(o);
  }
}

TEST(CleaningRings, LongRingsWalkWithoutTheCallStack) {
  // 3,000 steps close a loop; 5,000 exceed the walk's 4,095 and none closes.
  for (const auto& [segments, want] : {std::pair{3000, 3000}, std::pair{5000, 0}}) {
    CObject3D* o = Mesh(Cylinder(segments, 2, 20.0f, 1.0f));
    SelectVerticesRing(o, segments + 7);
    EXPECT_EQ(Selected(o), want) << segments;
    Release(o);
  }
}

TEST(CleaningRings, CutBorderIsVtksBoundary) {
  CObject3D* box = Mesh(Box({0, 0, 0}, {1, 2, 3}));
  SelectVerticesCut(box);
  EXPECT_EQ(Selected(box), 0);
  Release(box);
  CObject3D* g = Mesh(FlatGrid(5));
  SelectVerticesCut(g);
  EXPECT_EQ(Selected(g), 20);
  if (!HaveModule("vtk")) {
    Release(g);
    QOR_SKIP_OR_FAIL("python3-vtk9 is not installed");
  }
  EXPECT_EQ(SelectedPositions(g), VtkBorder(g));
  Release(g);
}

// -------------------------------------------------------------- flattening

float Bump(float x, float z) {
  return 0.5f + 0.8f * std::exp(-((x - 5) * (x - 5) + (z - 5) * (z - 5)) / 6.0f) + 0.05f * std::sin(1.3f * x + 0.7f * z);
}

// The flattening of a grid worked out vertex by vertex: border vertices
// moved the fraction t to `level`, inner ones toward the level of their
// nearest border vertex (lowest index on ties) within R.
std::vector<float> FlattenReference(const CObject3D* o, const std::vector<bool>& border, float level, float R,
                                    float t = 1.0f) {
  std::vector<float> y(size_t(o->nVertices));
  for (int v = 0; v < o->nVertices; v++) {
    const float q = o->Vertices[v].Stok.y;
    y[size_t(v)] = border[size_t(v)] ? q + (level - q) * t : q;
  }
  std::vector<float> moved = y;
  for (int v = 0; v < o->nVertices; v++) {
    if (border[size_t(v)]) continue;
    int best = -1;
    float bd = R * R;
    for (int b = 0; b < o->nVertices; b++) {
      if (!border[size_t(b)]) continue;
      const float dx = o->Vertices[b].Stok.x - o->Vertices[v].Stok.x, dz = o->Vertices[b].Stok.z - o->Vertices[v].Stok.z;
      const float d = dx * dx + dz * dz;
      if (d < bd) bd = d, best = b;
    }
    if (best < 0) continue;
    const float f = std::fmin(std::sqrt(bd) / R, 1.0f);
    moved[size_t(v)] += (y[size_t(best)] - moved[size_t(v)]) * (1 - f);
  }
  return moved;
}

TEST(CleaningFlatten, GridUpAndTurnedOver) {
  for (const bool up : {true, false}) {
    CObject3D* o = Mesh(Grid(10, 10, 1.0f, 0, 0, Bump, up));
    CVector mn, mx;
    Box(o, mn, mx);
    std::vector<bool> border(size_t(o->nVertices));
    for (int v = 0; v < o->nVertices; v++) {
      const CVector& p = o->Vertices[v].Stok;
      border[size_t(v)] = p.x == 0 || p.x == 10 || p.z == 0 || p.z == 10;
    }
    const float R = 0.075f * (mx - mn).Norme() * 3.0f;
    const std::vector<float> want = FlattenReference(o, border, up ? mn.y : mx.y, R);
    FlattenEdges(o, 3.0f, 0);
    ASSERT_EQ(o->nVertices, 121);
    for (int v = 0; v < o->nVertices; v++) {
      EXPECT_EQ(o->Vertices[v].Fixed != 0, bool(border[size_t(v)])) << v;
      EXPECT_NEAR(o->Vertices[v].Stok.y, want[size_t(v)], 1e-5f) << v << (up ? " up" : " down");
    }
    EXPECT_EQ(int(o->Modified), 1);
    Release(o);
  }
}

TEST(CleaningFlatten, FractionFollowsTheNearestBorderVertexFirstOfEquals) {
  // Border vertices keep different levels with t = 0.4, so the nearest one
  // (the lowest index among equals: inner vertices on the diagonals are
  // equally far from two sides) decides each inner height.
  for (const float reach : {0.5f, 1.0f, 4.0f}) {
    CObject3D* o = Mesh(Grid(12, 12, 1.0f, 0, 0, Bump));
    CVector mn, mx;
    Box(o, mn, mx);
    std::vector<bool> border(size_t(o->nVertices));
    for (int v = 0; v < o->nVertices; v++) {
      const CVector& p = o->Vertices[v].Stok;
      border[size_t(v)] = p.x == 0 || p.x == 12 || p.z == 0 || p.z == 12;
    }
    const std::vector<float> want =
        FlattenReference(o, border, mn.y, reach * 0.075f * (mx - mn).Norme(), 0.4f);
    FlattenEdgesT(o, reach, 0, 0.4f);
    for (int v = 0; v < o->nVertices; v++) EXPECT_NEAR(o->Vertices[v].Stok.y, want[size_t(v)], 1e-5f) << v << " " << reach;
    Release(o);
  }
}

TEST(CleaningFlatten, BorderIsVtksBoundaryOnOneLevel) {
  if (!HaveModule("vtk")) QOR_SKIP_OR_FAIL("python3-vtk9 is not installed");
  CObject3D* o = Mesh(Grid(12, 7, 0.5f, -2, 1, Bump));
  const std::set<Key> vtkBorder = VtkBorder(o);
  FlattenEdges(o, 1.0f, 1);
  std::set<Key> plan, vtkPlan;
  float level = NAN;
  for (int v = 0; v < o->nVertices; v++)
    if (o->Vertices[v].Fixed) {
      const CVector& p = o->Vertices[v].Stok;
      plan.insert(Round(CVector{p.x, 0, p.z}));
      if (std::isnan(level)) level = p.y;
      EXPECT_EQ(p.y, level);
    }
  for (const Key& k : vtkBorder) vtkPlan.insert({std::get<0>(k), 0, std::get<2>(k)});
  EXPECT_EQ(plan, vtkPlan);
  // FlattenEdgesSelect with mode 1 picks the same outline.
  FlattenEdgesSelect(o, 1, 0);
  std::set<Key> sel;
  for (const Key& k : SelectedPositions(o)) sel.insert({std::get<0>(k), 0, std::get<2>(k)});
  EXPECT_EQ(sel, vtkPlan);
  Release(o);
}

TEST(CleaningFlatten, TieRuleTakesY) {
  // An open box 2 x 2 x 4 (no top): x and y extents tie, so the rim stays
  // on y = 2 (nothing is summed, so the maximum) and keeps its x and z.
  Soup s = Box({0, 0, 0}, {2, 2, 4});
  s.idx.resize(s.idx.size() - 6);
  CObject3D* o = Mesh(s);
  FlattenEdgesShort(o, 0);
  int rim = 0;
  for (int v = 0; v < o->nVertices; v++)
    if (o->Vertices[v].Fixed) {
      rim++;
      EXPECT_EQ(o->Vertices[v].Stok.y, 2.0f);
      EXPECT_TRUE(o->Vertices[v].Stok.x == 0 || o->Vertices[v].Stok.x == 2);
    }
  EXPECT_EQ(rim, 4);
  Release(o);
}

TEST(CleaningFlatten, SideBySideGridsModeOneAndZero) {
  // Two grids meeting along x = 4 without shared vertices (the mappings far
  // apart keep the weld from joining them).
  for (const int mode : {1, 0}) {
    Soup s = Grid(4, 4, 1.0f, 0, 0, [](float, float) { return 0.0f; });
    Append(s, Grid(4, 4, 1.0f, 4, 0, [](float, float) { return 0.0f; }));
    CObject3D* o = Mesh(s);
    for (int v = 25; v < o->nVertices; v++) o->Vertices[v].Map = {500, 500};
    FlattenEdges(o, mode);
    int seam = 0;
    for (int v = 0; v < o->nVertices; v++) {
      const CVector& p = o->Vertices[v].Stok;
      if (o->Vertices[v].Fixed && p.x == 4 && p.z > 0 && p.z < 4) seam++;
    }
    EXPECT_EQ(seam, mode == 1 ? 0 : 6) << mode;
    Release(o);
  }
}

TEST(CleaningFlatten, FractionZeroAverageAndPob) {
  {
    // t = 0: the border stays; the inner vertices move toward it.
    CObject3D* o = Mesh(Grid(10, 10, 1.0f, 0, 0, Bump));
    std::vector<float> y0;
    for (int v = 0; v < o->nVertices; v++) y0.push_back(o->Vertices[v].Stok.y);
    FlattenEdgesT(o, 1.0f, 0, 0.0f);
    const int inner = 1 * 11 + 1, edge = 1 * 11 + 0;  // (1, 1) next to (0, 1)
    EXPECT_EQ(o->Vertices[edge].Stok.y, y0[size_t(edge)]);
    EXPECT_LT(std::fabs(o->Vertices[inner].Stok.y - y0[size_t(edge)]), std::fabs(y0[size_t(inner)] - y0[size_t(edge)]));
    Release(o);
  }
  {
    CObject3D* o = Mesh(Grid(10, 10, 1.0f, 0, 0, Bump));
    CVector mn, mx;
    Box(o, mn, mx);
    FlattenEdgesAverage(o, 0, 0);
    for (int v = 0; v < o->nVertices; v++)
      if (o->Vertices[v].Fixed) {
        EXPECT_NEAR(o->Vertices[v].Stok.y, (mn.y + mx.y) * 0.5f, 1e-6f);
      }
    Release(o);
  }
  {
    // Only faces whose corners are red take part.
    CObject3D* o = Mesh(Grid(4, 4, 1.0f, 0, 0, Bump));
    FlattenEdgesZero(o, 0);
    EXPECT_EQ(Selected(o), 0);
    Release(o);
  }
  {
    // A tilted grid: the oriented box turns it flat, the border goes to one
    // level of the box frame, and the mesh turns back.
    CObject3D* o = Mesh(Grid(8, 8, 1.0f, 0, 0, [](float x, float) { return 0.5f * x; }));
    FlattenEdgesPob(o, 0);
    EXPECT_EQ(Selected(o), 32);
    // Every vertex still lies in the plane y = x / 2.
    for (int v = 0; v < o->nVertices; v++)
      EXPECT_NEAR(o->Vertices[v].Stok.y, 0.5f * o->Vertices[v].Stok.x, 1e-3f) << v;
    Release(o);
  }
}

// ---------------------------------------------------------- tile borders

TEST(CleaningBorders, TileKeepZeroAndOne) {
  CObject3D* o = Mesh(Grid(10, 10, 1.0f, 0, 0, Bump));
  BordersDetect(o, 0.0f, 0);
  const auto at = [&](float x, float z) {
    for (int v = 0; v < o->nVertices; v++)
      if (std::fabs(o->Vertices[v].Stok.x - x) < 1e-4f && std::fabs(o->Vertices[v].Stok.z - z) < 1e-4f) return v;
    return -1;
  };
  const float h = o->Vertices[at(0, 0)].Stok.y;
  for (const auto& [x, z] : {std::pair{10.f, 0.f}, std::pair{0.f, 10.f}, std::pair{10.f, 10.f}}) {
    ASSERT_GE(at(x, z), 0);
    EXPECT_EQ(o->Vertices[at(x, z)].Stok.y, h);
  }
  for (int j = 1; j < 10; j++) {
    const int a = at(0, float(j)), b = at(10, float(j));
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_NEAR(o->Vertices[a].Stok.y, o->Vertices[b].Stok.y, 1e-5f) << j;
    const int c = at(float(j), 0), d = at(float(j), 10);
    ASSERT_GE(c, 0);
    ASSERT_GE(d, 0);
    EXPECT_NEAR(o->Vertices[c].Stok.y, o->Vertices[d].Stok.y, 1e-5f) << j;
  }
  Release(o);

  // keep 1 on a wavy outline: nothing is pushed onto the sides.
  Soup s = Grid(10, 10, 1.0f, 0, 0, Bump);
  for (CVector& p : s.p)
    if (p.x == 0 && p.z > 0 && p.z < 10) p.x = 0.2f * std::sin(p.z);
  CObject3D* w = Mesh(s);
  std::vector<float> x0;
  for (int v = 0; v < w->nVertices; v++) x0.push_back(w->Vertices[v].Stok.x);
  BordersDetectLow(w, 0.0f, 1);
  for (int j = 1; j < 10; j++) {
    const int v = j * 11;
    EXPECT_EQ(w->Vertices[v].Stok.x, x0[size_t(v)]) << j;
  }
  Release(w);
}

// Copies of a treated tile laid side by side along x and along z: the
// points of each copy's near side paired by scipy's cKDTree with the
// original's far side share their heights.
void ExpectSeamsShared(const CObject3D* o, const char* what) {
  CVector mn, mx;
  Box(const_cast<CObject3D*>(o), mn, mx);
  for (int axis : {0, 2}) {
    const float w = axis == 0 ? mx.x - mn.x : mx.z - mn.z;
    std::vector<CVector> far, near;
    for (int v = 0; v < o->nVertices; v++) {
      const CVector& p = o->Vertices[v].Stok;
      const float c = axis == 0 ? p.x : p.z;
      if (c > (axis == 0 ? mx.x : mx.z) - 1e-4f) far.push_back(p);
      if (c < (axis == 0 ? mn.x : mn.z) + 1e-4f) near.push_back(axis == 0 ? p + CVector{w, 0, 0} : p + CVector{0, 0, w});
    }
    const std::string path = testing::TempDir() + "qor_clean_seams.txt";
    {
      std::ofstream out(path);
      char b[96];
      out << far.size() << " " << near.size() << "\n";
      for (const auto* list : {&far, &near})
        for (const CVector& p : *list) {
          std::snprintf(b, sizeof b, "%.9g %.9g %.9g\n", double(p.x), double(p.y), double(p.z));
          out << b;
        }
    }
    std::istringstream in(Peer("seams " + path));
    std::remove(path.c_str());
    int pairs = 0;
    double dy = 1;
    ASSERT_TRUE(in >> pairs >> dy) << what;
    EXPECT_GE(near.size(), 11u) << what;
    EXPECT_EQ(pairs, int(near.size())) << what << " axis " << axis;
    EXPECT_LT(dy, 1e-5) << what << " axis " << axis;
  }
}

TEST(CleaningBorders, CopiesShareTheirSeamsByCKDTree) {
  if (!HaveModule("scipy.spatial")) QOR_SKIP_OR_FAIL("python3-scipy is not installed");
  CObject3D* tile = Mesh(Grid(10, 10, 1.0f, 0, 0, Bump));
  BordersDetect(tile, 0.0f, 0);
  ExpectSeamsShared(tile, "BordersDetect");
  Release(tile);
  CObject3D* flat = Mesh(Grid(10, 10, 1.0f, 0, 0, Bump));
  FlattenEdges(flat, 0);
  ExpectSeamsShared(flat, "FlattenEdges");
  Release(flat);
}

// -------------------------------------------------------- vertex selection

TEST(CleaningSelect, MapBandBorderModesAndRings) {
  CObject3D* o = Mesh(FlatGrid(2));
  const float vs[] = {0.75f, 0.7500001f, 0.96f, 0.2f, 0.04f, 0.5f, 0.75f, 0.1f, 0.9f};
  for (int v = 0; v < 9; v++) o->Vertices[v].Map = {0, vs[v]};
  struct Case {
    int side, wide;
    std::vector<int> want;
  };
  const Case cases[] = {{1, 1, {1, 2, 8}}, {1, 0, {2}}, {0, 1, {3, 4, 7}}, {0, 0, {4}}};
  for (const Case& c : cases) {
    for (int v = 0; v < 9; v++) o->Vertices[v].Fixed = 0;
    MapCoordSelect(o, c.side, c.wide);
    std::vector<int> got;
    for (int v = 0; v < 9; v++)
      if (o->Vertices[v].Fixed) got.push_back(v);
    EXPECT_EQ(got, c.want) << c.side << " " << c.wide;
  }
  FlattenEdgesSelect(o, 2, 0);
  EXPECT_EQ(Selected(o), 0);
  FlattenEdgesSelect(o, 0, 0);
  EXPECT_EQ(Selected(o), 8);
  Release(o);

  CObject3D* cube = Mesh(Box({0, 0, 0}, {1, 1, 1}));
  cube->Vertices[0].Fixed = 1;
  JustOnlyCloseEdgesSelect(cube);
  EXPECT_EQ(cube->Vertices[0].Fixed, 0);
  const int ring = Selected(cube);
  EXPECT_GE(ring, 3);
  for (int v = 0; v < 8; v++) cube->Vertices[v].Fixed = v == 0;
  JustCloseEdgesSelect(cube);
  EXPECT_EQ(Selected(cube), ring + 1);
  JustCloseEdgesSelect(cube);
  EXPECT_EQ(Selected(cube), 8);
  Release(cube);
}

// --------------------------------------------------------- exterior faces

int SelectedFaces(const CObject3D* o) {
  int n = 0;
  for (int f = 0; f < o->nFaces; f++) n += o->Faces[f].tag2 != 0;
  return n;
}

TEST(CleaningExterior, CubePartitionAndCoveredFloor) {
  CObject3D* cube = Mesh(Box({0, 0, 0}, {2, 2, 2}));
  SelectExterior(cube, 0);
  EXPECT_EQ(SelectedFaces(cube), 12);
  Release(cube);

  // A closed box 20 x 4 x 4 parted by a wall at x = 10 made of a double
  // panel: the panel's faces look at the box's walls within their window.
  Soup s = Box({0, 0, 0}, {20, 4, 4});
  const int outer = int(s.idx.size() / 3);
  Append(s, Box({9.9f, 0.1f, 0.1f}, {10.1f, 3.9f, 3.9f}));
  CObject3D* part = Mesh(s);
  SelectExterior(part, 0);
  for (int f = 0; f < outer; f++) EXPECT_NE(part->Faces[f].tag2, 0) << f;
  for (int f = outer; f < part->nFaces; f++) EXPECT_EQ(part->Faces[f].tag2, 0) << f;
  Release(part);

  // A low box under a ceiling with a slab beneath: its top and bottom are
  // shielded, its sides see only the two slabs, so none of it is exterior.
  Soup floor = Box({0, 0, 0}, {1, 0.2f, 1});
  Append(floor, Box({-5, 3, -5}, {6, 3.5f, 6}));
  Append(floor, Box({-5, -3.5f, -5}, {6, -3, 6}));
  CObject3D* covered = Mesh(floor);
  SelectExterior(covered, 0);
  for (int f = 0; f < 12; f++) EXPECT_EQ(covered->Faces[f].tag2, 0) << f;
  Release(covered);
}

TEST(CleaningExterior, ConvexHullsAreWhollyExterior) {
  if (!HaveModule("scipy.spatial")) QOR_SKIP_OR_FAIL("python3-scipy is not installed");
  for (int seed : {1, 2, 3}) {
    std::istringstream in(Peer("hull 40 " + std::to_string(seed)));
    int np = 0, nf = 0;
    ASSERT_TRUE(in >> np >> nf);
    Soup s;
    s.p.resize(size_t(np));
    for (CVector& p : s.p) in >> p.x >> p.y >> p.z;
    s.idx.resize(size_t(3 * nf));
    for (int& i : s.idx) in >> i;
    CObject3D* o = Mesh(s);
    SelectExterior(o, 0);
    EXPECT_EQ(SelectedFaces(o), nf) << seed;
    Release(o);
  }
}

// Embree's answer to "is the segment a-b blocked by a face other than
// `self`": the faces are one geometry, the face itself masked by its id.
class EmbreeFaces {
 public:
  explicit EmbreeFaces(const CObject3D* o) {
    device_ = rtcNewDevice(nullptr);
    scene_ = rtcNewScene(device_);
    RTCGeometry g = rtcNewGeometry(device_, RTC_GEOMETRY_TYPE_TRIANGLE);
    auto* v = static_cast<float*>(
        rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), size_t(o->nVertices)));
    for (int i = 0; i < o->nVertices; i++)
      v[3 * i] = o->Vertices[i].Calc.x, v[3 * i + 1] = o->Vertices[i].Calc.y, v[3 * i + 2] = o->Vertices[i].Calc.z;
    auto* t = static_cast<unsigned*>(
        rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), size_t(o->nFaces)));
    for (int f = 0; f < o->nFaces; f++)
      t[3 * f] = unsigned(o->Faces[f].n0), t[3 * f + 1] = unsigned(o->Faces[f].n1), t[3 * f + 2] = unsigned(o->Faces[f].n2);
    rtcSetGeometryOccludedFilterFunction(g, [](const RTCFilterFunctionNArguments* a) {
      const auto* skip = static_cast<const unsigned*>(a->geometryUserPtr);
      if (RTCHitN_primID(a->hit, a->N, 0) == *skip) a->valid[0] = 0;
    });
    rtcSetGeometryUserData(g, &self_);
    rtcCommitGeometry(g);
    rtcAttachGeometry(scene_, g);
    rtcReleaseGeometry(g);
    rtcCommitScene(scene_);
  }
  ~EmbreeFaces() {
    rtcReleaseScene(scene_);
    rtcReleaseDevice(device_);
  }
  bool Blocked(const CVector& a, const CVector& b, int self) {
    self_ = unsigned(self);
    RTCIntersectContext ctx;
    rtcInitIntersectContext(&ctx);
    RTCRay r{};
    r.org_x = a.x, r.org_y = a.y, r.org_z = a.z;
    r.dir_x = b.x - a.x, r.dir_y = b.y - a.y, r.dir_z = b.z - a.z;
    r.tnear = 0, r.tfar = 1, r.mask = 0xFFFFFFFF;
    rtcOccluded1(scene_, &ctx, &r);
    return r.tfar < 0;
  }

 private:
  RTCDevice device_;
  RTCScene scene_;
  unsigned self_ = 0;
};

TEST(CleaningExterior, SegmentsAgreeWithEmbree) {
  // The shield segments of every upward face of the covered floor and of
  // random scenes: blocked exactly when Embree's occlusion ray is.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-4, 4);
  Soup s;
  for (int k = 0; k < 12; k++) {
    const CVector c{u(rng), u(rng), u(rng)};
    Append(s, Box(c, c + CVector{1 + 0.2f * float(k % 3), 0.3f, 1.5f}));
  }
  CObject3D* o = Mesh(s);
  EmbreeFaces embree(o);
  int agree = 0, total = 0, blocked = 0;
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    const CVector c = (F.v0->Calc + F.v1->Calc + F.v2->Calc) * 0.33333334f;
    for (const CVector& d : {CVector{0, 100, 0}, CVector{0, -100, 0}, CVector{37, 3, -61}}) {
      bool ours = false;
      MeshHit hit;
      for (int g = 0; g < o->nFaces && !ours; g++) ours = g != f && o->IntersectFace(c, c + d, &o->Faces[g], hit);
      // Segments grazing along their own box's sides meet the next side on
      // its edge, where the two tests may differ: those are left out.
      if (std::fabs(dot(F.NormCalc, d)) < 0.1f * d.Norme()) continue;
      agree += ours == embree.Blocked(c, c + d, f);
      blocked += ours;
      total++;
    }
  }
  EXPECT_EQ(agree, total);
  EXPECT_GT(blocked, 0);
  Release(o);
}

// ------------------------------------------------------------------ skirts

float CrossY(const CVector& a, const CVector& b, const CVector& c) { return cross(b - a, c - a).y; }

TEST(CleaningSkirts, EightByEightGridInvertedAndDisc) {
  for (const int invert : {0, 1}) {
    CObject3D* o = Mesh(Grid(8, 8, 1.0f, 0, 0, [](float x, float z) { return 0.1f * x + 0.05f * z * z; }));
    const int faces = o->nFaces;
    std::vector<std::string> messages;
    static std::vector<std::string>* sink;
    sink = &messages;
    ToolboxMessage = [](const char* t) { sink->push_back(t); };
    FlattenEdgesRaccordable(o, invert, 0);
    EXPECT_TRUE(messages.empty());
    // One skirt per axis: driver and outer list have 9 entries each, so 8
    // main triangles and 8 fans per skirt, and two corner faces.
    EXPECT_EQ(o->nFaces, faces + 16 + 16 + 2);
    CVector mn, mx;
    Box(o, mn, mx);
    // The outer edges lie one mean border-edge length (in 3D) out.
    const auto h = [](float x, float z) { return 0.1f * x + 0.05f * z * z; };
    double sum = 0;
    for (int k = 0; k < 8; k++) {
      const float a = float(k), b = float(k + 1);
      for (float side : {0.0f, 8.0f}) {
        sum += std::hypot(1.0, double(h(b, side) - h(a, side)));
        sum += std::hypot(1.0, double(h(side, b) - h(side, a)));
      }
    }
    const float L = float(sum / 32);
    EXPECT_NEAR(mn.x, -L, 1e-4f);
    EXPECT_NEAR(mn.z, -L, 1e-4f);
    for (int f = faces; f < o->nFaces; f++) {
      const CFace& F = o->Faces[f];
      const float y = CrossY(o->Vertices[F.n0].Stok, o->Vertices[F.n1].Stok, o->Vertices[F.n2].Stok);
      if (invert) EXPECT_GT(y, 0) << f;
      else EXPECT_LT(y, 0) << f;
    }
    // The outer edges repeat the heights of the opposite sides; admesh
    // finds no degenerate facet.
    if (qor_test::have_tool("admesh")) {
      EXPECT_EQ(AdmeshDegenerate(o), 0);
    }
    for (int v = 0; v < o->nVertices; v++) {
      const CVector& p = o->Vertices[v].Stok;
      if (std::fabs(p.z + L) < 1e-4f && p.x >= 0) {
        EXPECT_NEAR(p.y, 0.1f * p.x + 0.05f * 64, 1e-4f) << v;
      }
      if (std::fabs(p.x + L) < 1e-4f && p.z >= 0) {
        EXPECT_NEAR(p.y, 0.1f * 8 + 0.05f * p.z * p.z, 1e-4f) << v;
      }
    }
    Release(o);
    ToolboxMessage = [](const char*) {};
  }
  // A disc misses the probes near the box corners.
  Soup disc;
  disc.p.push_back({0, 0, 0});
  for (int k = 0; k < 32; k++) disc.p.push_back({5 * std::cos(0.19634954f * float(k)), 0, 5 * std::sin(0.19634954f * float(k))});
  for (int k = 0; k < 32; k++) disc.idx.insert(disc.idx.end(), {0, 1 + (k + 1) % 32, 1 + k});
  CObject3D* d = Mesh(disc);
  static std::string last;
  ToolboxMessage = [](const char* t) { last = t; };
  const int before = d->nFaces;
  FlattenEdgesRaccordable(d, 0, 0);
  ToolboxMessage = [](const char*) {};
  EXPECT_EQ(last, "Cannot make raccordable other sort of grid mesh.");
  EXPECT_EQ(d->nFaces, before);
  Release(d);
}

TEST(CleaningSkirts, SideListRoutines) {
  CVector l[] = {{3, 0, 1}, {1, 0, 4}, {2, 0, 2}, {1, 0, 0}};
  sortVX(l, 4);
  EXPECT_EQ(l[0].x, 1);
  EXPECT_EQ(l[3].x, 3);
  // Exchange sort: equal x keep the order the swaps leave them in.
  EXPECT_EQ(l[0].z, 4);
  EXPECT_EQ(l[1].z, 0);
  EXPECT_EQ(FER_closestX(l, 4, CVector{1.4f, 0, 0}), 0);
  EXPECT_EQ(FER_closestX(l, 4, CVector{20000, 0, 0}), -1);
  EXPECT_EQ(indexTabSupX(CVector{1500, 0, 0}, l, 4), -1);
  EXPECT_EQ(FER_closestX(l, 4, CVector{1500, 0, 0}), 3);
  sortVZ(l, 4);
  EXPECT_EQ(indexTabSupZ(CVector{0, 0, 3.9f}, l, 4), 3);
}

}  // namespace cleaning_test
