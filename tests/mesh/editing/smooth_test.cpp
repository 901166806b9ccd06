// Smooth subdivision: the split counts, the fixed border, high-valence
// vertices, the selection form, two subdivisions at once, and the peers:
// OpenMesh's Loop scheme (volume shrink), a numpy reference of one step,
// CGAL's closure test and admesh's facet check.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "mesh/editing/smooth.h"
#include "mesh/object3d.h"
#include "tests/mesh/bsp/solids.h"
#include "tests/support/cgal/cgal_peer.h"
#include "tests/support/openmesh_peer.h"
#include "tests/support/support.h"

namespace {

struct SmoothFree {
  void operator()(CObject3D* o) const { solids::Release(o); }
};
using SmoothMesh = std::unique_ptr<CObject3D, SmoothFree>;

SmoothMesh SmoothMake(std::vector<CVector> p, std::vector<int> idx) {
  solids::Soup s;
  s.p = std::move(p);
  s.idx = std::move(idx);
  return SmoothMesh(solids::ToMesh(s));
}
SmoothMesh SmoothOf(const solids::Soup& s) { return SmoothMesh(solids::ToMesh(s)); }

bool SmoothFinite(const CObject3D* o) {
  for (int i = 0; i < o->nVertices; i++) {
    const CVector& p = o->Vertices[i].Stok;
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
  }
  return true;
}

// CGAL's volume of the calculated positions (corners at one place made one
// vertex); 0 unless CGAL finds the surface closed.
double SmoothVolume(CObject3D* o) {
  o->Calculate();
  return std::fabs(cgal_peer::Measure(cgal_peer::FromObject(*o)).volume);
}

bool SmoothClosed(CObject3D* o) {
  o->Calculate();
  const cgal_peer::Surface m = cgal_peer::Measure(cgal_peer::FromObject(*o));
  return m.built && m.valid && m.closed;
}

TEST(SmoothSubdivision, OneTriangleKeepsItsBorderAndCentre) {
  // Nine faces and ten points; only the centre is interior, and as the
  // mean of the six edge points it stays at the centroid.
  SmoothMesh t = SmoothMake({{0, 0, 0}, {3, 0, 0}, {0, 0, 3}}, {0, 1, 2});
  SmoothMesh full(levelnurbs(t.get()));
  ASSERT_TRUE(full);
  EXPECT_EQ(full->nFaces, 9);
  EXPECT_EQ(full->nVertices, 10);
  int at_centre = 0;
  for (int i = 0; i < full->nVertices; i++) {
    const CVector& p = full->Vertices[i].Stok;
    at_centre += std::fabs(p.x - 1) < 1e-5f && std::fabs(p.z - 1) < 1e-5f;
    // Every point lies on the triangle's grid of thirds.
    EXPECT_NEAR(p.x, std::round(p.x), 1e-5);
    EXPECT_NEAR(p.z, std::round(p.z), 1e-5);
  }
  EXPECT_EQ(at_centre, 1);
  SmoothMesh low(levelnurbslow(t.get()));
  ASSERT_TRUE(low);
  EXPECT_EQ(low->nFaces, 4);
  EXPECT_EQ(low->nVertices, 6);
  for (int i = 0; i < low->nVertices; i++) EXPECT_NEAR(low->Vertices[i].Stok.x * 2, std::round(low->Vertices[i].Stok.x * 2), 1e-5);
}

TEST(SmoothSubdivision, ClosedCubeShrinksAndStaysClosed) {
  SmoothMesh cube = SmoothOf(solids::WeldedCube());
  SmoothMesh r(levelnurbs(cube.get()));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->nFaces, 108);
  EXPECT_TRUE(SmoothClosed(r.get()));
  const double v = SmoothVolume(r.get());
  // Two passes over so few points round the box hard.
  EXPECT_GT(v, 0.1);
  EXPECT_LT(v, 0.99);
}

TEST(SmoothSubdivision, TinyFacesVanishAndNothingIsNotANumber) {
  // Face 1 has an edge of squared length below SMALLF.
  SmoothMesh o = SmoothMake({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 0.001f}}, {0, 1, 2, 1, 3, 2});
  SmoothMesh r(levelnurbslow(o.get()));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->nFaces, 4);
  EXPECT_EQ(o->Faces[0].tag + o->Faces[1].tag, 1);  // the qualification
  SmoothMesh none = SmoothMake({{0, 0, 0}, {0.001f, 0, 0}, {0, 0, 0.001f}}, {0, 1, 2});
  EXPECT_EQ(levelnurbs(none.get()), nullptr);
  EXPECT_EQ(nurbs(none.get()), nullptr);
  CObject3D empty;
  EXPECT_EQ(nurbs(&empty), nullptr);
}

TEST(SmoothSubdivision, HighValenceVerticesAreSmoothedWhole) {
  // A cone of 400 faces round one apex: 400 incident faces, far past the
  // 128 a fixed record of 256 entries would hold.
  constexpr int n = 400;
  std::vector<CVector> p{{0, 1, 0}};
  std::vector<int> idx;
  for (int i = 0; i < n; i++) {
    const float a = 2 * float(M_PI) * i / n;
    p.push_back({std::cos(a), 0, std::sin(a)});
  }
  p.push_back({0, -1, 0});
  for (int i = 0; i < n; i++) {
    const int a = 1 + i, b = 1 + (i + 1) % n;
    idx.insert(idx.end(), {0, b, a, n + 1, a, b});
  }
  SmoothMesh o = SmoothMake(p, idx);
  SmoothMesh r(levelnurbslow(o.get()));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->nFaces, 8 * n);
  EXPECT_TRUE(SmoothFinite(r.get()));
  EXPECT_TRUE(SmoothClosed(r.get()));
  // The apex's record holds all of its 400 faces (two entries each).
  SmoothMesh w(NurbsSplitWeld(o.get(), false));
  ASSERT_TRUE(w);
  int apex = -1;
  for (int i = 0; i < w->nVertices; i++)
    if ((w->Vertices[i].Stok - CVector{0, 1, 0}).Norme() < 1e-6f) apex = i;
  ASSERT_GE(apex, 0);
  SmoothingNeighbours records;
  records.Build(w.get());
  EXPECT_EQ(records.Count(apex), 2 * n);
  CVector mean;
  ASSERT_TRUE(records.medium2(w.get(), apex, mean));
  EXPECT_NEAR(mean.y, 0.5f, 1e-5);  // the midpoints of its edges
  EXPECT_NEAR(std::hypot(mean.x, mean.z), 0, 1e-5);
}

// The smoothing passes move a flat copy of the positions; the same passes
// on the vertex records in place (each vertex seeing the ones already moved)
// give the very same bits, over random meshes with open borders and stray
// faces.
TEST(SmoothSubdivision, PassesOnTheFlatPositionsMatchThePassesInPlace) {
  uint32_t seed = 7;
  auto next = [&seed](int n) {
    seed = seed * 1664525u + 1013904223u;
    return int((seed >> 8) % uint32_t(n));
  };
  int moved = 0;
  for (int round = 0; round < 40; round++) {
    // A jittered torus with some faces cut out (open borders) and, every
    // other round, random extra faces on its vertices.
    solids::Soup t = solids::Torus({0, 0, 0}, 3, 1, 3 + next(12), 3 + next(12));
    for (CVector& q : t.p) q = q + CVector{float(next(100)) / 997, float(next(100)) / 991, float(next(100)) / 983};
    const int nv = int(t.p.size());
    std::vector<int> idx;
    for (size_t f = 0; f + 2 < t.idx.size(); f += 3)
      if (next(8) != 0) idx.insert(idx.end(), {t.idx[f], t.idx[f + 1], t.idx[f + 2]});
    if (round % 2)
      for (int f = 0; f < 3 * (1 + next(20)); f++) idx.push_back(next(nv));
    SmoothMesh a = SmoothMake(t.p, idx), b = SmoothMake(t.p, idx);
    NurbsSmooth(a.get());
    // The passes as written on the records.
    SmoothingNeighbours records;
    records.Build(b.get());
    std::vector<int> seen(size_t(nv), 0);
    std::vector<uint8_t> border(size_t(nv), 0);
    for (int v = 0; v < nv; v++) {
      const int* ids = records.Of(v);
      for (int k = 0; k < records.Count(v); k++) seen[size_t(ids[k])]++;
      for (int k = 0; k < records.Count(v); k++)
        if (seen[size_t(ids[k])] == 1) border[size_t(v)] = border[size_t(ids[k])] = 1;
      for (int k = 0; k < records.Count(v); k++) seen[size_t(ids[k])] = 0;
    }
    for (int v = 0; v < nv; v++) {
      b->Vertices[v].Calc2 = b->Vertices[v].Stok;
      b->Vertices[v].tag = border[size_t(v)] ? 0 : 1;
    }
    for (int pass = 0; pass < 2; pass++)
      for (int v = 0; v < nv; v++) {
        CVector m;
        if (b->Vertices[v].tag && records.medium2(b.get(), v, m)) b->Vertices[v].Stok = m, b->Vertices[v].Fixed = -1;
      }
    for (int v = 0; v < nv; v++) {
      const CVertex &x = a->Vertices[v], &y = b->Vertices[v];
      ASSERT_EQ(memcmp(&x.Stok, &y.Stok, sizeof x.Stok), 0) << "round " << round << " vertex " << v;
      ASSERT_EQ(memcmp(&x.Calc2, &y.Calc2, sizeof x.Calc2), 0) << "round " << round << " vertex " << v;
      ASSERT_EQ(x.Fixed, y.Fixed) << "round " << round << " vertex " << v;
      ASSERT_EQ(x.tag, y.tag) << "round " << round << " vertex " << v;
      moved += x.Fixed == -1;
    }
  }
  EXPECT_GT(moved, 1000);
}

TEST(SmoothSubdivision, SelectionSubdividesOnlyTheSelectedFaces) {
  SmoothMesh cube = SmoothOf(solids::WeldedCube());
  cube->Faces[0].tag2 = cube->Faces[1].tag2 = 1;
  SmoothMesh r(nurbs(cube.get()));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->nFaces, 10 + 18);
  // All selected or none: the whole mesh.
  for (int f = 0; f < cube->nFaces; f++) cube->Faces[f].tag2 = 1;
  SmoothMesh all(nurbslow(cube.get()));
  ASSERT_TRUE(all);
  EXPECT_EQ(all->nFaces, 48);
  EXPECT_TRUE(SmoothClosed(all.get()));
}

TEST(SmoothSubdivision, MappingSeamsSurvive) {
  // Two triangles sharing an edge whose ends carry two mappings each.
  SmoothMesh o = SmoothMake({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}}, {0, 1, 2, 3, 5, 4});
  for (int i = 0; i < 3; i++) o->Vertices[i].Map = {0, 0};
  for (int i = 3; i < 6; i++) o->Vertices[i].Map = {0.5f, 0.5f};
  SmoothMesh r(levelnurbslow(o.get()));
  ASSERT_TRUE(r);
  // Every face keeps the mapping of its side: the shared edge, welded for
  // the smoothing, is split again by mapping.
  EXPECT_EQ(r->nFaces, 8);
  for (int f = 0; f < r->nFaces; f++) {
    const CFace& F = r->Faces[f];
    const float u = r->Vertices[F.n0].Map.x;
    EXPECT_TRUE(u == 0 || u == 0.5f);
    EXPECT_EQ(r->Vertices[F.n1].Map.x, u);
    EXPECT_EQ(r->Vertices[F.n2].Map.x, u);
  }
}

TEST(SmoothSubdivision, TwoSubdivisionsAtOnceGiveTheirOwnResults) {
  SmoothMesh a = SmoothOf(solids::Sphere({0, 0, 0}, 1, 12, 16));
  SmoothMesh b = SmoothOf(solids::Box({0, 0, 0}, {1, 2, 3}, 4));
  SmoothMesh a1(nurbs(a.get())), b1(nurbslow(b.get()));
  ASSERT_TRUE(a1 && b1);
  for (int round = 0; round < 3; round++) {
    SmoothMesh a2, b2;
    std::thread ta([&] { a2.reset(nurbs(a.get())); });
    std::thread tb([&] { b2.reset(nurbslow(b.get())); });
    ta.join();
    tb.join();
    ASSERT_TRUE(a2 && b2);
    ASSERT_EQ(a2->nVertices, a1->nVertices);
    ASSERT_EQ(b2->nVertices, b1->nVertices);
    for (int i = 0; i < a1->nVertices; i++) ASSERT_EQ((a1->Vertices[i].Stok - a2->Vertices[i].Stok).Norme(), 0);
    for (int i = 0; i < b1->nVertices; i++) ASSERT_EQ((b1->Vertices[i].Stok - b2->Vertices[i].Stok).Norme(), 0);
  }
}

TEST(SubdivisionEdgeList, DirectedEntriesCapacityAndLookups) {
  SmoothMesh t = SmoothMake({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 2});
  SubdivisionEdgeList e;
  e.EDGELIST_Init(t.get(), 3);
  EXPECT_EQ(e.EDGELIST_AddEdge(0, 1), 0);
  EXPECT_EQ(e.EDGELIST_AddEdge(1, 0), 1);  // directed: another entry
  EXPECT_EQ(e.EDGELIST_AddEdge(0, 1), 0);
  EXPECT_EQ(e.EDGELIST_AddEdge(2, 5), 2);
  EXPECT_EQ(e.EDGELIST_AddEdge(3, 4), -1);  // full
  EXPECT_EQ(e.EDGELIST_WitchEdge(2, 5), 2);
  EXPECT_EQ(e.EDGELIST_WitchEdge(5, 2), -1);
  EXPECT_EQ(e.EDGELIST_List()[2].key, 7);
  EXPECT_EQ(e.EDGELIST_List()[2].flag, 0);
  e.EDGELIST_Free();
  EXPECT_EQ(e.count(), 0);
  EXPECT_EQ(e.EDGELIST_WitchEdge(0, 1), -1);
  EXPECT_EQ(e.EDGELIST_AddEdge(0, 1), -1);
}

TEST(SubdivisionNeighbourhoods, MediumAndClosy) {
  SmoothMesh o = SmoothMake({{0, 0, 0}, {2, 0, 0}, {0, 0, 2}, {2, 0, 2}}, {0, 1, 2, 2, 1, 3});
  const CVector m = medium(o.get(), 0);
  EXPECT_NEAR(m.x, 1, 1e-6);
  EXPECT_NEAR(m.z, 1, 1e-6);
  EXPECT_EQ(o->Vertices[3].mark, 0);
  EXPECT_EQ(o->Vertices[1].mark, 1);
  SmoothingNeighbours n;
  n.Build(o.get());
  EXPECT_EQ(n.Count(1), 4);  // two faces, two entries each
  CVector out;
  ASSERT_TRUE(n.medium2(o.get(), 1, out));
  EXPECT_NEAR(out.x, 0.5, 1e-6);  // (0 + 0 + 0 + 2) / 4
  o->Vertices[3].Stok = o->Vertices[1].Stok;
  o->Vertices[1].Fixed = o->Vertices[3].Fixed = 4;
  EXPECT_TRUE(closy(o.get(), 1, 3));
  o->Vertices[3].Map = {0.1f, 0};
  EXPECT_FALSE(closy(o.get(), 1, 3));
  EXPECT_FALSE(closy(o.get(), 1, 99));
}

// ---- peers ---------------------------------------------------------------

using OMesh = openmesh_peer::Mesh;

OMesh ToOpenMesh(CObject3D* o) {
  // One vertex per distinct position (the solids keep their sides apart).
  OMesh m;
  o->Calculate();
  const cgal_peer::Soup s = cgal_peer::FromObject(*o);
  std::vector<OMesh::VertexHandle> vh;
  for (const auto& p : s.points) vh.push_back(m.add_vertex(OMesh::Point(float(p[0]), float(p[1]), float(p[2]))));
  for (const auto& t : s.triangles) {
    const std::vector<OMesh::VertexHandle> c{vh[t[0]], vh[t[1]], vh[t[2]]};
    m.add_face(c);
  }
  return m;
}

double OpenMeshVolume(const OMesh& m) {
  double v = 0;
  for (auto f : m.faces()) {
    std::vector<OMesh::Point> p;
    for (auto x : m.fv_range(f)) p.push_back(m.point(x));
    v += dot(p[0], cross(p[1], p[2]));
  }
  return v / 6;
}

TEST(SmoothSubdivisionPeers, VolumeShrinksAsOpenMeshLoopDoes) {
  const solids::Soup shapes[] = {solids::WeldedCube(), solids::Sphere({0, 0, 0}, 1, 10, 14)};
  for (const auto& soup : shapes) {
    SmoothMesh o = SmoothOf(soup);
    const double before = SmoothVolume(o.get());
    OMesh om = ToOpenMesh(o.get());
    const double om_before = OpenMeshVolume(om);
    openmesh_peer::SubdivideOnce(om);
    const double om_ratio = OpenMeshVolume(om) / om_before;
    for (bool full : {true, false}) {
      SCOPED_TRACE(full ? "levelnurbs" : "levelnurbslow");
      SmoothMesh r(full ? levelnurbs(o.get()) : levelnurbslow(o.get()));
      ASSERT_TRUE(r);
      EXPECT_TRUE(SmoothClosed(r.get()));
      const double ratio = SmoothVolume(r.get()) / before;
      // Both shrink the solid, by amounts of the same order.
      EXPECT_LT(ratio, 1.0);
      EXPECT_LT(om_ratio, 1.0);
      EXPECT_GT(ratio, 0.01);
      const double shrink = 1 - ratio, om_shrink = 1 - om_ratio;
      EXPECT_LT(shrink / om_shrink, 10.0);
      EXPECT_GT(shrink / om_shrink, 0.1);
    }
  }
}

void WriteMesh(std::ofstream& out, const CObject3D* o) {
  out << "v " << o->nVertices << "\n";
  char line[128];
  for (int i = 0; i < o->nVertices; i++) {
    snprintf(line, sizeof line, "%.9g %.9g %.9g\n", o->Vertices[i].Stok.x, o->Vertices[i].Stok.y, o->Vertices[i].Stok.z);
    out << line;
  }
  out << "f " << o->nFaces << "\n";
  for (int f = 0; f < o->nFaces; f++) out << o->Faces[f].n0 << " " << o->Faces[f].n1 << " " << o->Faces[f].n2 << "\n";
}

TEST(SmoothSubdivisionPeers, OneStepMatchesTheNumpyReference) {
  const char* python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3 " : "python3 ";
  if (!qor_test::have_python_modules("numpy")) QOR_SKIP_OR_FAIL("python3-numpy is not installed");
  struct Case {
    const char* label;
    solids::Soup soup;
  };
  // An open grid with a fixed border, a closed sphere of about 2,000 faces.
  solids::Soup grid;
  for (int j = 0; j <= 12; j++)
    for (int i = 0; i <= 12; i++) grid.p.push_back({i * 0.25f, 0.2f * std::sin(i * 0.7f) * std::cos(j * 0.5f), j * 0.25f});
  for (int j = 0; j < 12; j++)
    for (int i = 0; i < 12; i++) solids::Quad(grid, j * 13 + i, j * 13 + i + 1, (j + 1) * 13 + i + 1, (j + 1) * 13 + i);
  const Case cases[] = {{"grid", grid}, {"sphere", solids::Sphere({0, 0, 0}, 1, 32, 32)}};
  // The four meshes' files checked by one run of the reference, a verdict each.
  std::vector<std::string> paths;
  for (const Case& c : cases) {
    for (bool full : {true, false}) {
      SCOPED_TRACE(std::string(c.label) + (full ? " full" : " low"));
      SmoothMesh o = SmoothOf(c.soup);
      ASSERT_LE(o->nFaces, 2000);
      SmoothMesh w(NurbsSplitWeld(o.get(), full));
      ASSERT_TRUE(w);
      SmoothMesh r(w->Duplicate2());
      NurbsSmooth(r.get());
      const std::string path = testing::TempDir() + "smooth_" + c.label + (full ? "_full" : "_low") + ".txt";
      {
        std::ofstream out(path);
        out << (full ? "full" : "low") << "\n";
        WriteMesh(out, o.get());
        WriteMesh(out, w.get());
        WriteMesh(out, r.get());
      }
      paths.push_back(path);
    }
  }
  std::string cmd = std::string(python) + QOR_SOURCE_DIR "/tests/mesh/editing/smooth_reference.py";
  for (const std::string& path : paths) cmd += " " + path;
  std::istringstream verdicts(qor_test::run_output(cmd));
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    std::string verdict;
    ASSERT_TRUE(std::getline(verdicts, verdict)) << "no verdict";
    EXPECT_EQ(verdict, "ok");
    if (verdict == "ok") std::remove(path.c_str());
  }
}

// admesh's facet status of the mesh as binary STL: the degenerate count,
// or -1 when admesh cannot run.
int AdmeshDegenerate(const CObject3D* o, int* disconnected) {
  char path[] = "/tmp/qor-smooth-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return -1;
  FILE* f = fdopen(fd, "wb");
  char header[80] = {};
  fwrite(header, 1, 80, f);
  const uint32_t n = uint32_t(o->nFaces);
  fwrite(&n, 4, 1, f);
  for (int i = 0; i < o->nFaces; i++) {
    const float zero[3] = {0, 0, 0};
    fwrite(zero, 4, 3, f);
    for (int c : {o->Faces[i].n0, o->Faces[i].n1, o->Faces[i].n2}) fwrite(&o->Vertices[c].Stok, 4, 3, f);
    const uint16_t attr = 0;
    fwrite(&attr, 2, 1, f);
  }
  fclose(f);
  const std::string out = qor_test::run_output(std::string("admesh -e ") + path + " 2>/dev/null");
  std::remove(path);
  const size_t at = out.find("Degenerate facets");
  const size_t dis = out.find("Total disconnected facets");
  if (at == std::string::npos || dis == std::string::npos) return -1;
  *disconnected = atoi(out.c_str() + out.find(':', dis) + 1);
  return atoi(out.c_str() + out.find(':', at) + 1);
}

TEST(SmoothSubdivisionPeers, AdmeshFindsNoDegenerateOrOpenFacet) {
  if (!qor_test::have_tool("admesh")) QOR_SKIP_OR_FAIL("admesh not available");
  SmoothMesh o = SmoothOf(solids::Sphere({0, 0, 0}, 1, 12, 16));
  for (bool full : {true, false}) {
    SmoothMesh r(full ? nurbs(o.get()) : nurbslow(o.get()));
    ASSERT_TRUE(r);
    int disconnected = -1;
    EXPECT_EQ(AdmeshDegenerate(r.get(), &disconnected), 0);
    EXPECT_EQ(disconnected, 0);
  }
}

}  // namespace
