// The coplanar merges: the preserving form's outlines and marks, long
// borders, the union of each merged group against shapely, closure against
// CGAL.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "mesh/object3d.h"
#include "tests/mesh/fixtures.h"
#include "tests/support/cgal/cgal_peer.h"
#include "tests/support/peer_server.h"
#include "tests/support/support.h"

namespace {


struct Owned {
  CObject3D* o;
  explicit Owned(CObject3D* m) : o(m) {}
  ~Owned() { fx::Release(o); }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
};

// Faces turned so that every normal has a positive dot with up(centroid).
template <class Up>
void Facing(CObject3D* o, Up up) {
  o->SetFaces();
  o->CalculateNormals(-1);
  for (int f = 0; f < o->nFaces; f++) {
    CFace& F = o->Faces[f];
    const CVector c = (F.v0->Stok + F.v1->Stok + F.v2->Stok) * (1.0f / 3);
    if (dot(F.Norm, up(c)) < 0) std::swap(F.n1, F.n2);
  }
  o->SetFaces();
  o->CalculateNormals(-1);
}

// Cells of an n x n grid at height y (x and z from x0), facing up; cells
// for which skip(i, j) holds are left out.
template <class Skip>
void AddCells(std::vector<CVector>& p, std::vector<int>& idx, int n, float x0, float y, float cell, Skip skip) {
  const int base = (int)p.size();
  for (int j = 0; j <= n; j++)
    for (int i = 0; i <= n; i++) p.push_back(fx::V(x0 + cell * i, y, cell * j));
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      if (skip(i, j)) continue;
      const int a = base + j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
      idx.insert(idx.end(), {a, b, c, b, d, c});
    }
}

double Area(const CObject3D* o, int f) {
  const CFace& F = o->Faces[f];
  const CVector& a = o->Vertices[F.n0].Stok;
  return 0.5 * std::sqrt((double)cross(o->Vertices[F.n1].Stok - a, o->Vertices[F.n2].Stok - a).NormeCarree());
}

double TotalArea(const CObject3D* o) {
  double s = 0;
  for (int f = 0; f < o->nFaces; f++) s += Area(o, f);
  return s;
}

// The mesh (model positions) as CGAL sees it: corners at one place made
// one vertex, faces with two corner indices alike left out, and points no
// face uses (points an outline lost) no part of the surface.
cgal_peer::Surface ToSurface(const CObject3D* o) {
  const cgal_peer::Soup welded = cgal_peer::FromObject(*o, cgal_peer::Position::Stok);
  cgal_peer::Soup s;
  std::vector<size_t> index(welded.points.size(), SIZE_MAX);
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    if (F.n0 == F.n1 || F.n1 == F.n2 || F.n0 == F.n2) continue;
    std::array<size_t, 3> t = welded.triangles[size_t(f)];
    for (size_t& c : t) {
      if (c >= index.size()) continue;  // outside the vertices: CGAL refuses the face
      if (index[c] == SIZE_MAX) index[c] = s.points.size(), s.points.push_back(welded.points[c]);
      c = index[c];
    }
    s.triangles.push_back(t);
  }
  const cgal_peer::Surface m = cgal_peer::Measure(s);
  EXPECT_TRUE(m.built) << "a face does not fit a manifold surface";
  return m;
}

// A square of three triangles whose bottom side carries its midpoint (4).
CObject3D* SquareWithMidpoint() {
  CObject3D* o = fx::Make({fx::V(0, 0, 0), fx::V(2, 0, 0), fx::V(2, 0, 2), fx::V(0, 0, 2), fx::V(1, 0, 0)},
                          {0, 4, 3, 4, 2, 3, 4, 1, 2});
  Facing(o, [](const CVector&) { return fx::V(0, 1, 0); });
  return o;
}

TEST(OptimizeMeshBooleanPreserveTag2, PointsStayWhereMarkRunsMeet) {
  // Marks all 0: the midpoint carries no shape and goes.
  Owned plain(SquareWithMidpoint());
  Owned a(plain.o->OptimizeMeshBooleanPreserveTag2());
  ASSERT_NE(a.o, nullptr);
  EXPECT_EQ(a.o->nFaces, 2);
  EXPECT_NEAR(TotalArea(a.o), 4.0, 1e-6);
  for (int f = 0; f < a.o->nFaces; f++) EXPECT_GT(a.o->Faces[f].Norm.y, 0.99f);  // winding kept
  // The midpoint marked apart from its neighbours stays.
  Owned marked(SquareWithMidpoint());
  marked.o->Vertices[4].Fixed = 1;
  Owned b(marked.o->OptimizeMeshBooleanPreserveTag2());
  ASSERT_NE(b.o, nullptr);
  EXPECT_EQ(b.o->nFaces, 3);
  EXPECT_NEAR(TotalArea(b.o), 4.0, 1e-6);
  bool uses = false;
  for (int f = 0; f < b.o->nFaces; f++)
    uses |= b.o->Faces[f].n0 == 4 || b.o->Faces[f].n1 == 4 || b.o->Faces[f].n2 == 4;
  EXPECT_TRUE(uses);
  // The marks reach the result; the work marks do not.
  EXPECT_EQ(b.o->Vertices[4].Fixed, 1);
  EXPECT_EQ(b.o->Vertices[0].Fixed, 0);
  // The Tag form does not clean outlines: the midpoint stays there.
  Owned tag(plain.o->OptimizeMeshBooleanTag(1, false));
  ASSERT_NE(tag.o, nullptr);
  EXPECT_EQ(tag.o->nFaces, 3);
}

TEST(OptimizeMeshBooleanPreserveTag2, OnlyTagZeroMergesAndBadMeshesAreRefused) {
  std::vector<CVector> p;
  std::vector<int> idx;
  AddCells(p, idx, 3, 0, 0, 1, [](int, int) { return false; });
  Owned g(fx::Make(p, idx));
  Facing(g.o, [](const CVector&) { return fx::V(0, 1, 0); });
  for (int f = 0; f < g.o->nFaces; f++) g.o->Faces[f].tag = 1;
  Owned r(g.o->OptimizeMeshBooleanPreserveTag2());
  ASSERT_NE(r.o, nullptr);
  EXPECT_EQ(r.o->nFaces, g.o->nFaces);  // tag 1 faces stay as they were
  for (int f = 0; f < g.o->nFaces; f++) g.o->Faces[f].tag = 0;
  Owned m(g.o->OptimizeMeshBooleanPreserveTag2());
  ASSERT_NE(m.o, nullptr);
  EXPECT_EQ(m.o->nFaces, 2);
  g.o->Faces[3].n1 = 99;
  EXPECT_EQ(g.o->OptimizeMeshBooleanPreserveTag2(), nullptr);
}

TEST(OptimizeMeshBoolean_simple, BorderPastTwoHundredFiftyOnePointsIsWhole) {
  // A flat disc fan of 300 rim points and its centre.
  std::vector<CVector> p{fx::V(0, 0, 0)};
  std::vector<int> idx;
  const int n = 300;
  for (int i = 0; i < n; i++) p.push_back(fx::V(std::cos(TWO_PI * i / n), 0, std::sin(TWO_PI * i / n)));
  for (int i = 0; i < n; i++) idx.insert(idx.end(), {0, 1 + i, 1 + (i + 1) % n});
  Owned disc(fx::Make(p, idx));
  Facing(disc.o, [](const CVector&) { return fx::V(0, 1, 0); });
  for (CObject3D* r : {disc.o->OptimizeMeshBoolean_simple(), disc.o->OptimizeMeshBooleanPreserveTag2()}) {
    Owned m(r);
    ASSERT_NE(m.o, nullptr);
    EXPECT_EQ(m.o->nFaces, n - 2);  // the centre gone, every rim point kept
    EXPECT_NEAR(TotalArea(m.o), TotalArea(disc.o), 1e-5 * TotalArea(disc.o));
  }
}

const char* Python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3 " : "python3 "; }

// Each group's triangles (x, z) before and after, one group per line:
// "old" or "new", the group's height, then the corners.
void WriteGroups(FILE* f, const char* what, const CObject3D* o) {
  std::map<float, std::vector<int>> groups;
  for (int i = 0; i < o->nFaces; i++) groups[o->Vertices[o->Faces[i].n0].Stok.y].push_back(i);
  for (const auto& [y, faces] : groups) {
    fprintf(f, "%s %.9g", what, y);
    for (int i : faces)
      for (int c : {o->Faces[i].n0, o->Faces[i].n1, o->Faces[i].n2})
        fprintf(f, " %.9g %.9g", o->Vertices[c].Stok.x, o->Vertices[c].Stok.z);
    fprintf(f, "\n");
  }
}

// A ring (a grid with a square hole) and an L-shape at two heights: each
// is one flat group; its new triangles cover what its old ones did, hole
// included, by shapely's union.
TEST(CoplanarMerges, GroupUnionsEqualShapely) {
  if (!qor_test::have_python_modules("shapely"))
    QOR_SKIP_OR_FAIL("python3-shapely is not installed");
  std::vector<CVector> p;
  std::vector<int> idx;
  AddCells(p, idx, 6, 0, 0, 0.5f, [](int i, int j) { return i >= 2 && i < 4 && j >= 2 && j < 4; });
  AddCells(p, idx, 5, 5, 1, 0.7f, [](int i, int j) { return i >= 2 && j >= 2; });
  Owned src(fx::Make(p, idx));
  Facing(src.o, [](const CVector&) { return fx::V(0, 1, 0); });
  struct Form {
    const char* name;
    CObject3D* (*run)(CObject3D*);
  };
  const Form forms[] = {
      {"preserve", [](CObject3D* o) { return o->OptimizeMeshBooleanPreserveTag2(); }},
      {"simple", [](CObject3D* o) { return o->OptimizeMeshBoolean_simple(); }},
      {"tag", [](CObject3D* o) { return o->OptimizeMeshBooleanTag(1, false); }},
  };
  const std::string script =
      "import sys\nfrom shapely.geometry import Polygon\nfrom shapely.ops import unary_union\n"
      "G={}\n"
      "for l in open(sys.argv[1]):\n"
      "  w=l.split(); k=(w[0],float(w[1])); c=list(map(float,w[2:]))\n"
      "  G[k]=unary_union([Polygon([(c[i],c[i+1]),(c[i+2],c[i+3]),(c[i+4],c[i+5])]) for i in range(0,len(c),6)])\n"
      "for (w,y),u in sorted(G.items()):\n"
      "  if w!='old': continue\n"
      "  n=G[('new',y)]\n"
      "  holes=lambda g: sum(len(q.interiors) for q in getattr(g,'geoms',[g]))\n"
      "  print(u.symmetric_difference(n).area/u.area, holes(u), holes(n))\n";
  const std::string sp = testing::TempDir() + "qor_merge_groups_" + std::to_string(getpid()) + ".py";
  FILE* s = fopen(sp.c_str(), "w");
  ASSERT_TRUE(s);
  fputs(script.c_str(), s);
  fclose(s);
  for (const Form& form : forms) {
    Owned r(form.run(src.o));
    ASSERT_NE(r.o, nullptr) << form.name;
    EXPECT_LT(r.o->nFaces, src.o->nFaces) << form.name;  // the groups did merge
    const std::string path = testing::TempDir() + "qor_merge_groups_" + std::to_string(getpid()) + ".txt";
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_TRUE(f);
    WriteGroups(f, "old", src.o);
    WriteGroups(f, "new", r.o);
    fclose(f);
    std::istringstream out(qor_peer::Output(std::string(Python()) + sp + " " + path));
    for (int g = 0; g < 2; g++) {
      double diff;
      int holesBefore, holesAfter;
      ASSERT_TRUE(out >> diff >> holesBefore >> holesAfter) << form.name;
      EXPECT_LT(diff, 1e-6) << form.name << " group " << g;
      EXPECT_EQ(holesBefore, g == 0 ? 1 : 0) << form.name;
      EXPECT_EQ(holesAfter, holesBefore) << form.name << " group " << g;
    }
    std::remove(path.c_str());
  }
  std::remove(sp.c_str());
}

// A closed cube of shared vertices, each side split four ways twice: the
// merges give each side back as two triangles and the solid stays closed.
TEST(CoplanarMerges, ClosedSourceStaysClosed) {
  std::vector<CVector> p;
  for (int i = 0; i < 8; i++) p.push_back(fx::V(i & 1 ? 1.f : -1.f, i & 2 ? 1.f : -1.f, i & 4 ? 1.f : -1.f));
  Owned cube(fx::Make(p, {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                          2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3}));
  Facing(cube.o, [](const CVector& c) { return c; });
  Owned once(cube.o->Tesselate2());
  Owned fine(once.o->Tesselate2());
  for (int i = 0; i < fine.o->nVertices; i++) fine.o->Vertices[i].Fixed = 0;
  for (int f = 0; f < fine.o->nFaces; f++) fine.o->Faces[f].tag = 0;
  fine.o->SetFaces();
  fine.o->CalculateNormals(-1);
  ASSERT_TRUE(ToSurface(fine.o).closed);
  // The preserving form cleans the outlines (two triangles a side); the
  // simple one keeps every outline point, and a fill of a side's straight
  // borders would need triangles without area: the sides stay as they were.
  for (int k = 0; k < 2; k++) {
    Owned m(k == 0 ? fine.o->OptimizeMeshBooleanPreserveTag2() : fine.o->OptimizeMeshBoolean_simple());
    ASSERT_NE(m.o, nullptr);
    EXPECT_EQ(m.o->nFaces, k == 0 ? 12 : fine.o->nFaces);
    const cgal_peer::Surface s = ToSurface(m.o);
    EXPECT_TRUE(s.valid);
    EXPECT_TRUE(s.closed);
    EXPECT_NEAR(TotalArea(m.o), 24.0, 1e-5);
  }
}

}  // namespace
