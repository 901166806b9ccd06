// The silhouette highlight: its base edges against a numpy silhouette on
// spheres, tori and open sheets, its band closed along the sides for a
// direction light (CGAL's border count), and small cases.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/editing/repair.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/highlight.h"
#include "tests/mesh/bsp/solids.h"
#include "tests/support/cgal/cgal_peer.h"
#include "tests/support/peer_server.h"
#include "tests/support/support.h"

namespace {

struct HighlightFree {
  void operator()(CObject3D* o) const { solids::Release(o); }
};
using HighlightMesh = std::unique_ptr<CObject3D, HighlightFree>;

// A flat open sheet of n x n quads facing up (+y), centred on the origin.
solids::Soup OpenSheet(int n) {
  solids::Soup s;
  for (int j = 0; j <= n; j++)
    for (int i = 0; i <= n; i++) s.p.push_back({float(i) - n * 0.5f, 0, float(j) - n * 0.5f});
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      const int a = j * (n + 1) + i, b = a + 1, c = b + n + 1, d = a + n + 1;
      solids::Quad(s, a, d, c, b);
    }
  return s;
}

HighlightLight Point(float x, float y, float z) { return {HighlightLight::Point, CVector{x, y, z}}; }
HighlightLight Direction(float x, float y, float z) { return {HighlightLight::Direction, CVector{x, y, z}}; }

struct RefEdge {
  CVector f, s;
  bool definite;
};

std::vector<RefEdge> NumpySilhouette(CObject3D* o, const HighlightLight& light) {
  o->Calculate();
  const std::string path = testing::TempDir() + "qor_silhouette.txt";
  {
    std::ofstream out(path);
    char b[160];
    std::snprintf(b, sizeof b, "%d %d %d %.9g %.9g %.9g\n", o->nVertices, o->nFaces,
                  light.kind == HighlightLight::Point ? 1 : 2, double(light.vector.x), double(light.vector.y),
                  double(light.vector.z));
    out << b;
    for (int v = 0; v < o->nVertices; v++) {
      const CVector& p = o->Vertices[v].Calc;
      std::snprintf(b, sizeof b, "%.9g %.9g %.9g\n", double(p.x), double(p.y), double(p.z));
      out << b;
    }
    for (int f = 0; f < o->nFaces; f++) {
      const CFace& F = o->Faces[f];
      std::snprintf(b, sizeof b, "%d %d %d %.9g %.9g %.9g\n", F.n0, F.n1, F.n2, double(F.NormCalc.x),
                    double(F.NormCalc.y), double(F.NormCalc.z));
      out << b;
    }
  }
  const char* python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3 " : "python3 ";
  std::istringstream in(
      qor_peer::Output(std::string(python) + QOR_SOURCE_DIR "/tests/mesh/toolbox/silhouette_reference.py " + path));
  std::remove(path.c_str());
  std::vector<RefEdge> edges;
  RefEdge e;
  int mark;
  while (in >> e.f.x >> e.f.y >> e.f.z >> e.s.x >> e.s.y >> e.s.z >> mark) {
    e.definite = mark == 1;
    edges.push_back(e);
  }
  return edges;
}

bool Close(const CVector& a, const CVector& b) { return (a - b).Norme() < 1e-4f; }

// True when a face of the highlight has an edge from f to s (either way).
bool HasBase(const CObject3D* h, const CVector& f, const CVector& s) {
  for (int i = 0; i < h->nFaces; i++) {
    const int c[3] = {h->Faces[i].n0, h->Faces[i].n1, h->Faces[i].n2};
    for (int e = 0; e < 3; e++) {
      const CVector& p = h->Vertices[c[e]].Stok;
      const CVector& q = h->Vertices[c[(e + 1) % 3]].Stok;
      if ((Close(p, f) && Close(q, s)) || (Close(p, s) && Close(q, f))) return true;
    }
  }
  return false;
}

TEST(Highlight, BaseEdgesAreTheNumpySilhouette) {
  if (!qor_test::have_python_modules("numpy"))
    QOR_SKIP_OR_FAIL("python3-numpy is not installed");
  struct Case {
    const char* what;
    solids::Soup soup;
    HighlightLight light;
    CVector placement;
  };
  const Case cases[] = {
      {"sphere, point light", solids::Sphere({0, 0, 0}, 1, 12, 17), Point(3.1f, 2.7f, -4.3f), {0, 0, 0}},
      {"placed sphere, direction", solids::Sphere({0, 0, 0}, 1, 9, 13), Direction(0.3f, -1, 0.45f), {2, 1, -3}},
      {"torus, point light", solids::Torus({0, 0, 0}, 2, 0.6f, 20, 11), Point(1.3f, 4.1f, 0.7f), {0, 0, 0}},
      {"open sheet, point light", OpenSheet(6), Point(0.4f, 5, -0.9f), {0, 0, 0}},
      {"open sheet, direction", OpenSheet(5), Direction(0.2f, -1, 0.1f), {0, 0, 0}},
  };
  for (const Case& c : cases) {
    HighlightMesh o(solids::ToMesh(c.soup));
    o->Coo = c.placement;
    const std::vector<RefEdge> ref = NumpySilhouette(o.get(), c.light);
    int definite = 0, borderline = 0;
    for (const RefEdge& e : ref) (e.definite ? definite : borderline)++;
    ASSERT_GT(definite, 0) << c.what;
    HighlightMesh h(GenHighlightObj(o.get(), c.light, 0.5f));
    ASSERT_TRUE(h) << c.what;
    // One quad of two faces and four vertices per silhouette edge: the
    // quads' corners keep their own mapping, so the weld leaves them apart.
    EXPECT_GE(h->nFaces, 2 * definite) << c.what;
    EXPECT_LE(h->nFaces, 2 * (definite + borderline)) << c.what;
    EXPECT_EQ(h->nFaces % 2, 0) << c.what;
    EXPECT_EQ(h->nVertices, 2 * h->nFaces) << c.what;
    for (const RefEdge& e : ref)
      EXPECT_TRUE(!e.definite || HasBase(h.get(), e.f, e.s)) << c.what;
    // The faces taking part ended unselected; the result stands at the
    // origin under its name.
    for (int f = 0; f < o->nFaces; f++) ASSERT_EQ(o->Faces[f].tag2, 0);
    EXPECT_STREQ(h->Name, "HIGHLIGHT");
    EXPECT_EQ(h->Status, 0);
    EXPECT_EQ(h->Attribut, 2);
    EXPECT_EQ(h->Coo.x, 0.0f);
  }
}

// Along a direction light every quad's top corners meet its neighbours'
// too, so with corners at one place made one, the band of each silhouette
// loop is closed along its sides: its border is its base and its top.
TEST(Highlight, DirectionBandsAreClosedAlongTheirSides) {
  struct Case {
    const char* what;
    solids::Soup soup;
    bool closed;
  };
  const Case cases[] = {
      {"sphere", solids::Sphere({0, 0, 0}, 1, 10, 14), true},
      {"torus", solids::Torus({0, 0, 0}, 2, 0.6f, 18, 10), true},
      {"open sheet", OpenSheet(4), false},
  };
  for (const Case& c : cases) {
    HighlightMesh o(solids::ToMesh(c.soup));
    EXPECT_EQ(cgal_peer::Measure(cgal_peer::FromObject(*o)).closed, c.closed) << c.what;
    HighlightMesh h(GenHighlightObj(o.get(), Direction(0.35f, -1, 0.2f), 0.75f));
    ASSERT_TRUE(h) << c.what;
    h->Calculate();
    const cgal_peer::Soup band = cgal_peer::FromObject(*h);
    const cgal_peer::Surface s = cgal_peer::Measure(band);
    ASSERT_TRUE(s.built) << c.what << ": a face CGAL refused";
    EXPECT_FALSE(s.closed) << c.what;
    // Two faces per quad, one base and one top edge on the border each.
    EXPECT_EQ(cgal_peer::BorderHalfedges(band), std::size_t(h->nFaces)) << c.what;
  }
}

TEST(Highlight, SmallCases) {
  // A closed cube lit from a corner's side: three faces lit, three not, so
  // the six edges between them stand as quads.
  {
    HighlightMesh o(solids::ToMesh(solids::WeldedCube()));
    HighlightMesh h(GenHighlightObj(o.get(), Point(5, 6, 7), 1.0f));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->nFaces, 12);
    EXPECT_EQ(h->nVertices, 24);
  }
  // Only the faces selected with the value 1 take part: one face alone is
  // an open triangle, each of its edges a silhouette edge; a face marked 2
  // counts as unselected.
  {
    HighlightMesh o(solids::ToMesh(solids::WeldedCube()));
    o->Faces[3].tag2 = 1;
    o->Faces[5].tag2 = 2;
    HighlightMesh h(GenHighlightObj(o.get(), Point(0.5f, 0.5f, -6), 1.0f));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->nFaces, 6);
    for (int f = 0; f < o->nFaces; f++) EXPECT_EQ(o->Faces[f].tag2, 0);
  }
  // No light, or an edge-on face: nothing, with the selection consumed.
  {
    HighlightMesh o(solids::ToMesh(solids::WeldedCube()));
    o->Faces[0].tag2 = 1;
    EXPECT_EQ(GenHighlightObj(o.get(), HighlightLight{}, 1.0f), nullptr);
    EXPECT_EQ(o->Faces[0].tag2, 0);
    EXPECT_EQ(GenHighlightObj(o.get(), Direction(0, 0, 0), 1.0f), nullptr);
  }
  // A mesh whose faces name missing vertices gives nothing.
  {
    HighlightMesh o(solids::ToMesh(solids::WeldedCube()));
    o->Faces[2].n1 = 99;
    EXPECT_EQ(GenHighlightObj(o.get(), Point(5, 6, 7), 1.0f), nullptr);
  }
}

}  // namespace
