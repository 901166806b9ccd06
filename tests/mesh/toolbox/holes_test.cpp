// Hole closing, border outlines, the bridge of two loops, dangling faces and
// the outline of a face selection. Closed results are checked by CGAL on the
// position-welded mesh, planar patches against shapely's polygon area.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/bsp/figure.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/holes.h"
#include "tests/mesh/fixtures.h"
#include "tests/mesh/toolbox/junction_fixtures.h"
#include "tests/mesh/toolbox/peers.h"
#include "tests/support/cgal/cgal_peer.h"
#include "tests/support/support.h"

namespace {

struct Mesh {
  CObject3D* o;
  explicit Mesh(CObject3D* m = nullptr) : o(m) {}
  ~Mesh() { fx::Release(o); }
  Mesh(const Mesh&) = delete;
  Mesh& operator=(const Mesh&) = delete;
};

// The unit cube of 8 shared corners without its top (+y) side, wound
// clockwise seen from outside; the four top corners (y = 1) marked. `lift`
// moves corners 0 and 2 of the top up and down to make the hole unplanar.
CObject3D* OpenBox(float lift = 0) {
  std::vector<CVector> p;
  for (int i = 0; i < 8; i++) p.push_back(fx::V(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)));
  // Quads of corner indices; the top (2, 3, 7, 6) is left out.
  const int quads[5][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1}};
  std::vector<int> idx;
  const CVector centre = fx::V(0.5f, 0.5f, 0.5f);
  for (const auto& q : quads) {
    const int tris[2][3] = {{q[0], q[1], q[2]}, {q[0], q[2], q[3]}};
    for (const auto& t : tris) {
      const CVector c = (p[size_t(t[0])] + p[size_t(t[1])] + p[size_t(t[2])]) * (1.0f / 3.0f);
      const CVector n = cross(p[size_t(t[1])] - p[size_t(t[0])], p[size_t(t[2])] - p[size_t(t[0])]);
      // Clockwise from outside: the cross product points inwards.
      if (n.dot(c - centre) > 0) idx.insert(idx.end(), {t[0], t[2], t[1]});
      else idx.insert(idx.end(), {t[0], t[1], t[2]});
    }
  }
  p[2].y += lift;
  p[7].y -= lift;
  CObject3D* o = fx::Make(p, idx);
  for (int v = 0; v < o->nVertices; v++) o->Vertices[v].Fixed = p[size_t(v)].y > 0.5f ? 1 : 0;
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].nT = 7;
  o->CalculateNormals(-1);
  return o;
}

// An open tube of n segments capped at its far end, the open rim marked.
CObject3D* Cup(int n) {
  jfx::TubeShape s;
  s.n = n;
  return jfx::Tube(s);
}

int OpenEdgesByPosition(CObject3D* o) {
  o->SetF012Near();
  int n = 0;
  for (int f = 0; f < o->nFaces; f++) n += (o->Faces[f].nf01 < 0) + (o->Faces[f].nf12 < 0) + (o->Faces[f].nf20 < 0);
  return n;
}

bool ClosedForCgal(CObject3D* o) {
  o->Calculate();
  const cgal_peer::Surface m = cgal_peer::Measure(cgal_peer::FromObject(*o));
  return m.built && m.closed;
}

std::vector<CVector> Positions(const CObject3D* o) {
  std::vector<CVector> p;
  for (int v = 0; v < o->nVertices; v++) p.push_back(o->Vertices[v].Stok);
  return p;
}

void ExpectPositions(const CObject3D* o, const std::vector<CVector>& p, const char* what) {
  ASSERT_EQ(o->nVertices, int(p.size())) << what;
  for (int v = 0; v < o->nVertices; v++) {
    EXPECT_EQ(o->Vertices[v].Stok.x, p[size_t(v)].x) << what << " vertex " << v;
    EXPECT_EQ(o->Vertices[v].Stok.y, p[size_t(v)].y) << what << " vertex " << v;
    EXPECT_EQ(o->Vertices[v].Stok.z, p[size_t(v)].z) << what << " vertex " << v;
  }
}

// The area and summed (unnormalised) normal of the faces from `first` on.
CVector PatchNormal(const CObject3D* o, int first, double* area = nullptr) {
  CVector s{0, 0, 0};
  double a = 0;
  for (int f = first; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    const CVector c = cross(o->Vertices[F.n1].Stok - o->Vertices[F.n0].Stok, o->Vertices[F.n2].Stok - o->Vertices[F.n0].Stok);
    s += c;
    a += 0.5 * double(c.Norme());
  }
  if (area) *area = a;
  return s;
}

TEST(HoleClosing, SquareHoleGetsFourVerticesAndTwoTriangles) {
  Mesh m(OpenBox());
  const std::vector<CVector> before = Positions(m.o);
  ASSERT_EQ(CloseObjectSelectedVertex(m.o, 1.0f, false), 0);
  ASSERT_EQ(m.o->nVertices, 12);
  ASSERT_EQ(m.o->nFaces, 12);
  for (int v = 8; v < 12; v++) {
    EXPECT_EQ(m.o->Vertices[v].Fixed, 1);
    EXPECT_EQ(m.o->Vertices[v].tag, 0);
    EXPECT_NEAR(m.o->Vertices[v].Stok.y, 1.0f, 1e-6f);
  }
  for (int f = 10; f < 12; f++) {
    EXPECT_EQ(m.o->Faces[f].tag2, 1);
    EXPECT_EQ(m.o->Faces[f].nT, 7);
  }
  EXPECT_EQ(OpenEdgesByPosition(m.o), 0);
  EXPECT_TRUE(ClosedForCgal(m.o));
  // The engine's winding: the patch of the top faces +y from outside, so its
  // cross product points down.
  EXPECT_LT(PatchNormal(m.o, 10).y, 0);
  EXPECT_TRUE(m.o->Modified);
  for (int v = 0; v < 8; v++) EXPECT_EQ(m.o->Vertices[v].Stok.y, before[size_t(v)].y);
}

TEST(HoleClosing, KeepLeavesTheBorderOnThePlane) {
  // Unplanar hole: without keep the border and patch take their own
  // positions back; with keep all four end on one plane.
  for (bool keep : {false, true}) {
    Mesh m(OpenBox(0.2f));
    const std::vector<CVector> before = Positions(m.o);
    ASSERT_EQ(CloseObjectSelectedVertex(m.o, 1.0f, keep), 0) << keep;
    ASSERT_EQ(m.o->nVertices, 12);
    if (!keep) {
      for (int v = 0; v < 8; v++) EXPECT_EQ(m.o->Vertices[v].Stok.y, before[size_t(v)].y);
      EXPECT_TRUE(ClosedForCgal(m.o));
      continue;
    }
    const CVector n = [&] {
      CVector c = PatchNormal(m.o, 10);
      c.Normalise();
      return c;
    }();
    const int top[4] = {2, 3, 6, 7};
    const float d = n.dot(m.o->Vertices[2].Stok);
    for (int v : top) EXPECT_NEAR(n.dot(m.o->Vertices[v].Stok), d, 1e-5f) << v;
    EXPECT_GT(std::fabs(m.o->Vertices[2].Stok.y - before[2].y), 1e-3f);
    EXPECT_EQ(OpenEdgesByPosition(m.o), 0);
  }
}

TEST(HoleClosing, OnlyTheSignOfSCounts) {
  // s = -1, +1 and +7 turn the same plane: the flattened border is the same
  // and each closes the hole.
  std::vector<CVector> flat;
  for (float s : {1.0f, -1.0f, 7.0f}) {
    Mesh m(OpenBox(0.2f));
    ASSERT_EQ(CloseObjectSelectedVertex(m.o, s, true), 0) << s;
    EXPECT_EQ(OpenEdgesByPosition(m.o), 0) << s;
    if (flat.empty()) flat = Positions(m.o);
    for (int v = 0; v < 8; v++)
      EXPECT_NEAR((m.o->Vertices[v].Stok - flat[size_t(v)]).Norme(), 0.0f, 1e-5f) << s << " vertex " << v;
  }
}

TEST(HoleClosing, NoPatchLeavesTheMeshAsItWas) {
  struct Case {
    const char* what;
    float s;
    int marks;  // 0: none, 2: only two corners, 4: all four
  };
  const Case cases[] = {{"s zero", 0.0f, 4}, {"two marks", 1.0f, 2}, {"no marks", 1.0f, 0}};
  for (const Case& c : cases) {
    Mesh m(OpenBox(0.2f));
    int k = 0;
    for (int v = 0; v < m.o->nVertices; v++)
      if (m.o->Vertices[v].Fixed) m.o->Vertices[v].Fixed = k++ < c.marks ? 1 : 0;
    const std::vector<CVector> before = Positions(m.o);
    EXPECT_EQ(CloseObjectSelectedVertex(m.o, c.s, false), 1) << c.what;
    EXPECT_EQ(m.o->nFaces, 10) << c.what;
    ExpectPositions(m.o, before, c.what);
  }
}

TEST(HoleClosing, OutlineThatDoesNotCloseRestoresTheFlattenedBorder) {
  // A bent quad whose three marked corners chain two open edges, the end
  // farther than the walk reaches from the start: flattened, then put back.
  const float L = 200000.0f;
  Mesh m(fx::Make({fx::V(0, 0, 0), fx::V(L, 5000, 0), fx::V(L, 0, L), fx::V(0, 0, L)}, {0, 1, 2, 0, 2, 3}));
  m.o->CalculateNormals(-1);
  for (int v = 0; v < 3; v++) m.o->Vertices[v].Fixed = 1;
  const std::vector<CVector> before = Positions(m.o);
  EXPECT_EQ(CloseObjectSelectedVertex(m.o, 1.0f, true), 1);
  EXPECT_EQ(m.o->nFaces, 2);
  ExpectPositions(m.o, before, "unclosed outline");
}

TEST(HoleClosing, TheSideThatDoesNotTriangulateIsRefused) {
  // The rim of this cup, seen along the plane normal that s = +1 gives,
  // turns the wrong way for the ear clipping: result 1 and the mesh as it
  // was, although keep would have left the border flattened; s = -1 closes.
  Mesh m(Cup(16));
  for (int v = 0; v < 16; v++) m.o->Vertices[v].Stok.y += (v % 2 ? 0.05f : -0.05f);
  const std::vector<CVector> before = Positions(m.o);
  const int faces = m.o->nFaces;
  EXPECT_EQ(CloseObjectSelectedVertex(m.o, 1.0f, true), 1);
  EXPECT_EQ(m.o->nFaces, faces);
  ExpectPositions(m.o, before, "refused side");
  EXPECT_EQ(CloseObjectSelectedVertex(m.o, -1.0f, true), 0);
  EXPECT_EQ(m.o->nFaces, faces + 14);
  EXPECT_EQ(OpenEdgesByPosition(m.o), 0);
}

TEST(HoleClosing, TwoFarHolesCloseOnlyTheFirstLoop) {
  jfx::TubeShape s;
  s.n = 12;
  s.capFar = false;
  s.selectFar = true;
  s.yFar = -50;
  Mesh m(jfx::Tube(s));
  ASSERT_EQ(CloseObjectSelectedVertex(m.o, 1.0f, false), 0);
  // One patch of the rim's 12 points and 10 triangles; the other end open.
  EXPECT_EQ(m.o->nVertices, 2 * 12 + 12);
  EXPECT_EQ(m.o->nFaces, 2 * 12 + 10);
  EXPECT_EQ(OpenEdgesByPosition(m.o), 12);
}

// 32-gon rim of a cup: CGAL finds the result closed, and the patch of the
// planar hole has shapely's area of the outline.
TEST(HoleClosing, PolygonHoleClosesWithTheOutlineArea) {
  Mesh m(Cup(32));
  std::ostringstream ring;
  ring.precision(9);
  for (int v = 0; v < 32; v++) ring << m.o->Vertices[v].Stok.x << " " << m.o->Vertices[v].Stok.z << "\n";
  const int faces = m.o->nFaces;
  ASSERT_EQ(CloseObjectSelectedVertex(m.o, 1.0f, false), 0);
  EXPECT_EQ(m.o->nFaces, faces + 30);
  EXPECT_EQ(OpenEdgesByPosition(m.o), 0);
  EXPECT_TRUE(ClosedForCgal(m.o));
  double area = 0;
  PatchNormal(m.o, faces, &area);
  if (!toolbox_test::have_module("shapely")) QOR_SKIP_OR_FAIL("python3-shapely is not installed");
  const std::string path = toolbox_test::temp_file("hole_ring_" + std::to_string(getpid()) + ".txt", ring.str());
  const std::string out = qor_test::run_output(toolbox_test::python() +
      " -c 'import sys; from shapely.geometry import Polygon; "
      "print(repr(Polygon([tuple(map(float, l.split())) for l in open(sys.argv[1])]).area))' " + path);
  const double expect = std::stod(out);
  EXPECT_NEAR(area, expect, 1e-5 * expect);
}

TEST(HoleClosing, FigureOfAllOpenEdges) {
  Mesh cup(Cup(16));
  CFigure f;
  ASSERT_TRUE(CalculateFigureClosingEdges(cup.o, &f));
  std::vector<int> pts = f.Points();
  ASSERT_EQ(pts.size(), 16u);
  for (int v : pts) EXPECT_LT(v, 16);
  // A closed mesh has none: empty figure, false.
  ASSERT_EQ(CloseObjectSelectedVertex(cup.o, -1.0f, false), 0);
  f.SetPoints({1, 2, 3});
  EXPECT_FALSE(CalculateFigureClosingEdges(cup.o, &f));
  EXPECT_TRUE(f.Points().empty());
}

TEST(HoleClosing, BridgeOfTwoRingsFillsTheBand) {
  // Two open tubes along y whose facing rims (radius 1 and 2, y 0 and 1)
  // form a band: the bridge uses both rims' vertices and closes the gap.
  jfx::TubeShape inner, outer;
  inner.n = outer.n = 16;
  outer.r = 2.0f;
  outer.yNear = 1.0f;
  outer.yFar = 3.0f;
  Mesh a(jfx::Tube(inner)), b(jfx::Tube(outer));
  Mesh j(CalulatejonctionReplace(a.o, b.o, fx::V(0, 1, 0)));
  ASSERT_NE(j.o, nullptr);
  EXPECT_EQ(j.o->nVertices, 32);
  EXPECT_EQ(j.o->nFaces, 32);
  for (int f = 0; f < j.o->nFaces; f++) EXPECT_EQ(j.o->Faces[f].tag2, 1);
  // Every rim edge of both inputs is an edge of exactly one bridge face.
  for (CObject3D* o : {a.o, b.o})
    for (int i = 0; i < 16; i++) {
      const CVector& p = o->Vertices[i].Calc;
      const CVector& q = o->Vertices[(i + 1) % 16].Calc;
      int held = 0;
      for (int f = 0; f < j.o->nFaces; f++) {
        const CFace& F = j.o->Faces[f];
        const CVector c[3] = {j.o->Vertices[F.n0].Stok, j.o->Vertices[F.n1].Stok, j.o->Vertices[F.n2].Stok};
        for (int e = 0; e < 3; e++) {
          const CVector &u = c[e], &w = c[(e + 1) % 3];
          held += ((u - p).Norme() < 1e-5f && (w - q).Norme() < 1e-5f) || ((u - q).Norme() < 1e-5f && (w - p).Norme() < 1e-5f);
        }
      }
      EXPECT_EQ(held, 1) << "rim edge " << i;
    }
  // A closed mesh has no outline: null.
  Mesh closed(Cup(8));
  ASSERT_EQ(CloseObjectSelectedVertex(closed.o, 1.0f, false), 0);
  EXPECT_EQ(CalulatejonctionReplace(a.o, closed.o, fx::V(0, 1, 0)), nullptr);
}

TEST(HoleClosing, DeleteDoubleEdgesVoidDropsOnlyDanglingFaces) {
  // The open box keeps all ten faces (each has at most one open edge).
  Mesh box(OpenBox());
  box.o->Modified = 0;
  CVertex* vertices = box.o->Vertices;
  DeleteDoubleEdgesVoid(box.o);
  EXPECT_EQ(box.o->nFaces, 10);
  EXPECT_EQ(box.o->Vertices, vertices);
  EXPECT_TRUE(box.o->Modified);
  // A triangle hanging on one edge of the hole goes, with its tip.
  std::vector<CVector> p = Positions(box.o);
  std::vector<int> idx;
  for (int f = 0; f < box.o->nFaces; f++) idx.insert(idx.end(), {box.o->Faces[f].n0, box.o->Faces[f].n1, box.o->Faces[f].n2});
  p.push_back(fx::V(0.5f, 2, 0));
  idx.insert(idx.end(), {3, 8, 2});
  Mesh flap(fx::Make(p, idx));
  DeleteDoubleEdgesVoid(flap.o);
  EXPECT_EQ(flap.o->nFaces, 10);
  EXPECT_EQ(flap.o->nVertices, 8);
}

TEST(HoleClosing, Tag2VerticesWithSelectedMarksTheBoundary) {
  Mesh g(fx::Grid(4));
  auto marked = [&] {
    int n = 0;
    for (int v = 0; v < g.o->nVertices; v++) n += g.o->Vertices[v].Fixed != 0;
    return n;
  };
  for (int t : {0, 1}) {
    for (int f = 0; f < g.o->nFaces; f++) g.o->Faces[f].tag = t;
    for (int v = 0; v < g.o->nVertices; v++) g.o->Vertices[v].Fixed = 5;
    Tag2VerticesWithSelected(g.o);
    EXPECT_EQ(marked(), 0) << "all faces tag " << t;
  }
  // The two faces of the corner cell selected: the boundary runs along its
  // two inner edges (the diagonal is inside, the outer edges are open).
  for (int f = 0; f < g.o->nFaces; f++) g.o->Faces[f].tag = f < 2 ? 1 : 0;
  Tag2VerticesWithSelected(g.o);
  EXPECT_EQ(marked(), 3);
  for (int v : {1, 5, 6}) EXPECT_EQ(g.o->Vertices[v].Fixed, 1) << v;
  EXPECT_EQ(g.o->Faces[0].tag, 1);
}

}  // namespace
