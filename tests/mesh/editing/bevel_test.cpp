// The planar split, the bevel, the plane cut and its square portion, and
// the smoothing-group split; the cut's kept area against CGAL's clip, the
// bevelled solids' closure against CGAL and admesh.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "mesh/editing/cut_plane.h"
#include "mesh/object3d.h"
#include "tests/mesh/fixtures.h"
#include "tests/support/admesh.h"
#include "tests/support/cgal/cgal_peer.h"
#include "tests/support/support.h"

namespace {

struct Owned {
  CObject3D* o;
  explicit Owned(CObject3D* m) : o(m) {}
  ~Owned() { fx::Release(o); }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
};

// Turns every face whose normal points towards `inside(centroid)` so that
// all point away from it.
template <class Inside>
void Outwards(CObject3D* o, Inside inside) {
  o->SetFaces();
  o->CalculateNormals(-1);
  for (int f = 0; f < o->nFaces; f++) {
    CFace& F = o->Faces[f];
    const CVector c = (F.v0->Stok + F.v1->Stok + F.v2->Stok) * (1.0f / 3);
    if (dot(F.Norm, c - inside(c)) < 0) std::swap(F.n1, F.n2);
  }
  o->SetFaces();
  o->CalculateNormals(-1);
}

// The cube of edge 2h about the origin: 8 shared vertices, 12 triangles.
CObject3D* Cube8(float h) {
  std::vector<CVector> p;
  for (int i = 0; i < 8; i++) p.push_back(fx::V(i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h));
  const std::vector<int> idx = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                                2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
  CObject3D* o = fx::Make(p, idx);
  Outwards(o, [](const CVector&) { return fx::V(0, 0, 0); });
  return o;
}

// A closed surface over a (u, v) grid with the given point function;
// `poles` joins each end ring to one vertex (a sphere), otherwise both
// directions wrap (a torus).
template <class Point>
CObject3D* Surface2D(int nu, int nv, bool poles, Point at) {
  std::vector<CVector> p;
  std::vector<int> idx;
  if (poles) {
    p.push_back(at(0, 0));
    for (int i = 1; i < nu; i++)
      for (int j = 0; j < nv; j++) p.push_back(at(i, j));
    p.push_back(at(nu, 0));
    const int last = (int)p.size() - 1;
    auto ring = [nv](int i, int j) { return 1 + (i - 1) * nv + (j % nv); };
    for (int j = 0; j < nv; j++) {
      idx.insert(idx.end(), {0, ring(1, j + 1), ring(1, j)});
      idx.insert(idx.end(), {last, ring(nu - 1, j), ring(nu - 1, j + 1)});
    }
    for (int i = 1; i < nu - 1; i++)
      for (int j = 0; j < nv; j++)
        idx.insert(idx.end(), {ring(i, j), ring(i, j + 1), ring(i + 1, j + 1), ring(i, j), ring(i + 1, j + 1),
                               ring(i + 1, j)});
  } else {
    for (int i = 0; i < nu; i++)
      for (int j = 0; j < nv; j++) p.push_back(at(i, j));
    auto g = [nu, nv](int i, int j) { return (i % nu) * nv + (j % nv); };
    for (int i = 0; i < nu; i++)
      for (int j = 0; j < nv; j++)
        idx.insert(idx.end(), {g(i, j), g(i, j + 1), g(i + 1, j + 1), g(i, j), g(i + 1, j + 1), g(i + 1, j)});
  }
  return fx::Make(p, idx);
}

CObject3D* Sphere(int nu, int nv) {
  CObject3D* o = Surface2D(nu, nv, true, [nu, nv](int i, int j) {
    const float th = PI * i / nu, ph = TWO_PI * j / nv;
    return fx::V(std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph));
  });
  Outwards(o, [](const CVector&) { return fx::V(0, 0, 0); });
  return o;
}

CObject3D* Torus(int nu, int nv, float R, float r) {
  CObject3D* o = Surface2D(nu, nv, false, [=](int i, int j) {
    const float a = TWO_PI * i / nu, b = TWO_PI * j / nv;
    return fx::V((R + r * std::cos(b)) * std::cos(a), r * std::sin(b), (R + r * std::cos(b)) * std::sin(a));
  });
  Outwards(o, [R](const CVector& c) {
    const float l = std::sqrt(c.x * c.x + c.z * c.z);
    return fx::V(R * c.x / l, 0, R * c.z / l);
  });
  return o;
}

// Stored positions as a soup for CGAL, corners at one place made one
// point, the winding turned to CGAL's counter-clockwise.
cgal_peer::Soup ToSoup(const CObject3D* o) { return cgal_peer::FromObject(*o, cgal_peer::Position::Stok); }

double FaceArea(const CObject3D* o, int f) {
  const CFace& F = o->Faces[f];
  const CVector& a = o->Vertices[F.n0].Stok;
  const CVector e1 = o->Vertices[F.n1].Stok - a, e2 = o->Vertices[F.n2].Stok - a;
  const double x = (double)e1.y * e2.z - (double)e1.z * e2.y, y = (double)e1.z * e2.x - (double)e1.x * e2.z,
               z = (double)e1.x * e2.y - (double)e1.y * e2.x;
  return 0.5 * std::sqrt(x * x + y * y + z * z);
}

double Area(const CObject3D* o) {
  double s = 0;
  for (int f = 0; f < o->nFaces; f++) s += FaceArea(o, f);
  return s;
}

CVector FaceNormal(const CObject3D* o, int f) {
  const CFace& F = o->Faces[f];
  CVector n = cross(o->Vertices[F.n2].Stok - o->Vertices[F.n0].Stok, o->Vertices[F.n1].Stok - o->Vertices[F.n0].Stok);
  n.Normalise();
  return n;
}

CObject3D* Malformed() {
  CObject3D* o = fx::Make({fx::V(0, 0, 0), fx::V(1, 0, 0), fx::V(0, 1, 0)}, {0, 1, 2, 0, 2, 7});
  return o;
}

// ---- planar split ----------------------------------------------------------

TEST(PlanarOptimize, CubeGivesSixFlatRegionsOfTheirOwnVertices) {
  Owned cube(Cube8(1));
  Owned r(cube.o->PlanarOptimize());
  ASSERT_EQ(r.o->nFaces, 12);
  EXPECT_EQ(r.o->nVertices, 24);
  EXPECT_EQ(r.o->Name[0], 0);
  for (int f = 0; f < 12; f++) {
    EXPECT_EQ(r.o->Faces[f].tag, f / 2 + 1) << f;  // grouped by region, in seed order
    for (const CVertex* v : {r.o->Faces[f].v0, r.o->Faces[f].v1, r.o->Faces[f].v2})
      EXPECT_GT(dot(v->Norm, r.o->Faces[f].Norm), 0.9999f) << f;  // flat: no blend across regions
  }
  // Every region's vertices are used by that region only.
  std::vector<int> owner(24, 0);
  for (int f = 0; f < 12; f++)
    for (int c : {r.o->Faces[f].n0, r.o->Faces[f].n1, r.o->Faces[f].n2}) {
      EXPECT_TRUE(owner[c] == 0 || owner[c] == r.o->Faces[f].tag);
      owner[c] = r.o->Faces[f].tag;
    }
}

// ---- bevel -----------------------------------------------------------------

struct BevelCase {
  float half;   // half the cube's edge
  float width;  // the width each region is inset by
};

class CubeBevel : public testing::TestWithParam<BevelCase> {};

TEST_P(CubeBevel, InsetStripsAndFansCloseTheSolid) {
  const BevelCase c = GetParam();
  Owned cube(Cube8(c.half));
  for (int f = 0; f < cube.o->nFaces; f++) cube.o->Faces[f].nT = 3;
  Owned r(cube.o->ApplyBevel2(0.4f));
  ASSERT_NE(r.o, nullptr);
  EXPECT_EQ(cube.o->nVertices, 24);  // the source became its planar split
  // 12 inset faces, 2 per edge strip, one per corner fan.
  ASSERT_EQ(r.o->nFaces, 12 + 24 + 8);
  ASSERT_EQ(r.o->nVertices, 24 + 12 * 4 + 8 * 3);
  // The inset corners: on their side's plane, moved by the width towards
  // its centre (along the diagonal).
  const float off = c.half - c.width / std::sqrt(2.0f);
  for (int i = 0; i < 24; i++) {
    const CVector& p = r.o->Vertices[i].Stok;
    int onPlane = 0, inset = 0;
    for (float x : {p.x, p.y, p.z}) {
      onPlane += std::fabs(std::fabs(x) - c.half) < 1e-6f;
      inset += std::fabs(std::fabs(x) - off) < 1e-6f;
    }
    EXPECT_EQ(onPlane, 1) << i;
    EXPECT_EQ(inset, 2) << i;
  }
  for (int f = 0; f < r.o->nFaces; f++) {
    const CFace& F = r.o->Faces[f];
    EXPECT_EQ(F.tag, 0);
    EXPECT_EQ(F.tag2, 0);
    EXPECT_EQ(F.nT, 3);
    EXPECT_GT(FaceArea(r.o, f), 1e-6) << f;  // no closing triangle without area
    // Wound opposite to the source: the normals point inwards.
    const CVector centre = (F.v0->Stok + F.v1->Stok + F.v2->Stok) * (1.0f / 3);
    EXPECT_LT(dot(FaceNormal(r.o, f), centre), 0) << f;
  }
  const cgal_peer::Soup soup = ToSoup(r.o);
  const cgal_peer::Surface s = cgal_peer::Measure(soup);
  EXPECT_TRUE(s.built);
  EXPECT_TRUE(s.valid);
  EXPECT_TRUE(s.closed);
  EXPECT_EQ(soup.points.size(), 24u);
  if (!admesh_installed()) QOR_SKIP_OR_FAIL("admesh is not installed");
  const AdmeshReport a =
      admesh_report(r.o, testing::TempDir() + "bevel_" + std::to_string(getpid()) + ".stl");
  EXPECT_EQ(a.facets, r.o->nFaces);
  EXPECT_EQ(a.degenerate, 0);
  EXPECT_EQ(a.disconnected, 0);
  EXPECT_EQ(a.parts, 1);
}

// At edge 2 the width stays 0.4; at edge 0.6 it is halved once (0.6 is
// below 0.8 but not below 0.4).
INSTANTIATE_TEST_SUITE_P(Widths, CubeBevel, testing::Values(BevelCase{1.0f, 0.4f}, BevelCase{0.3f, 0.2f}));

TEST(ApplyBevel, SphereOfPlanarQuadsStaysClosed) {
  Owned ball(Sphere(8, 12));
  const int regions = 2 * 12 + 6 * 12;  // polar triangles and planar ring quads
  Owned r(ball.o->ApplyBevel2(0.05f));
  ASSERT_NE(r.o, nullptr);
  int regionsSeen = 0;
  for (int f = 0; f < ball.o->nFaces; f++) regionsSeen = std::max(regionsSeen, ball.o->Faces[f].tag);
  EXPECT_EQ(regionsSeen, regions);
  const cgal_peer::Surface s = cgal_peer::Measure(ToSoup(r.o));
  EXPECT_TRUE(s.built);
  EXPECT_TRUE(s.valid);
  EXPECT_TRUE(s.closed);
  for (int f = 0; f < r.o->nFaces; f++) EXPECT_GT(FaceArea(r.o, f), 1e-9) << f;
  // The by-value form gives the same mesh.
  Owned again(Sphere(8, 12));
  CObject3D v = again.o->ApplyBevel(0.05f);
  EXPECT_EQ(v.nFaces, r.o->nFaces);
  EXPECT_EQ(v.nVertices, r.o->nVertices);
  v.Free();
}

// ---- plane cut -------------------------------------------------------------

struct CutCase {
  float z[3];
  int faces, vertices;
};

class CutCorners : public testing::TestWithParam<CutCase> {};

TEST_P(CutCorners, FacesAndCornersKept) {
  const CutCase c = GetParam();
  Owned tri(fx::Make({fx::V(0, 0, c.z[0]), fx::V(1, 0, c.z[1]), fx::V(0, 1, c.z[2])}, {0, 1, 2}));
  CFace& F = tri.o->Faces[0];
  F.mp0 = CVector2{0, 0};
  F.mp1 = CVector2{1, 0};
  F.mp2 = CVector2{0, 1};
  F.nT = 4;
  F.tag = 9;
  F.tag2 = 2;
  tri.o->CalculateNormals(-1);
  const CVector n = tri.o->Faces[0].Norm;
  CObject3D r = CutPlane(tri.o, 0, 0, 1, 0);
  EXPECT_EQ(r.nFaces, c.faces);
  EXPECT_EQ(r.nVertices, c.vertices);
  for (int f = 0; f < r.nFaces; f++) {
    const CFace& G = r.Faces[f];
    EXPECT_EQ(G.nT, 4);
    EXPECT_EQ(G.tag, 9);
    EXPECT_EQ(G.tag2, 2);
    EXPECT_GT(dot(FaceNormal(&r, f), n), 0.999f) << f;  // the winding kept
    // Corner coordinates follow the positions (the source's map is x, y).
    for (int k = 0; k < 3; k++) {
      const int v = k == 0 ? G.n0 : k == 1 ? G.n1 : G.n2;
      const CVector2 m = k == 0 ? G.mp0 : k == 1 ? G.mp1 : G.mp2;
      EXPECT_NEAR(m.x, r.Vertices[v].Stok.x, 1e-6);
      EXPECT_NEAR(m.y, r.Vertices[v].Stok.y, 1e-6);
      EXPECT_LE(r.Vertices[v].Stok.z, 1e-6f);
    }
  }
  r.Free();
}

INSTANTIATE_TEST_SUITE_P(Table, CutCorners,
                         testing::Values(CutCase{{1, -1, -1}, 2, 4},  // lone corner dropped
                                         CutCase{{-1, 1, 1}, 1, 3},   // lone corner kept
                                         CutCase{{1, 1, 0}, 0, 0},    // lone corner on the plane
                                         CutCase{{0, 0, -1}, 1, 3},   // wholly on the kept side
                                         CutCase{{1, 0, 0}, 0, 3},    // on the plane: corners stay
                                         CutCase{{1, 1, 1}, 0, 0}));

TEST(CutPlane, NameByRuleAndMalformedMeshGivesNoFaces) {
  Owned bad(Malformed());
  memcpy(bad.o->Name, "crate", 6);
  CObject3D r = CutPlane(bad.o, 0, 0, 1, 0);
  EXPECT_STREQ(r.Name, "crate");
  EXPECT_EQ(r.nFaces, 0);
  r.Free();
  Owned ok(Cube8(1));
  memset(ok.o->Name, 'x', sizeof ok.o->Name);  // no terminator
  CObject3D s = CutPlane(ok.o, 0, 0, 1, 0.5f);
  EXPECT_STREQ(s.Name, "OBJ");
  s.Free();
}

// The kept area equals that of CGAL's clip with the same plane.
struct ClipCase {
  const char* name;
  CObject3D* (*make)();
  float plane[4];
};

CObject3D* ClipSphere() { return Sphere(24, 36); }
CObject3D* ClipTorus() { return Torus(48, 24, 1.0f, 0.35f); }

class CutAgainstClip : public testing::TestWithParam<ClipCase> {};

TEST_P(CutAgainstClip, KeptAreaEqualsCgal) {
  const ClipCase c = GetParam();
  Owned o(c.make());
  CObject3D r = CutPlane(o.o, c.plane[0], c.plane[1], c.plane[2], c.plane[3]);
  ASSERT_GT(r.nFaces, 0);
  const double ours = Area(&r);
  const cgal_peer::Surface m =
      cgal_peer::ClipByPlane(ToSoup(o.o), {c.plane[0], c.plane[1], c.plane[2], c.plane[3]}, false);
  ASSERT_TRUE(m.built) << c.name;
  const double theirs = m.area;
  EXPECT_NEAR(ours, theirs, 1e-5 * theirs) << c.name;
  EXPECT_LT(theirs, Area(o.o));  // the plane did cut
  r.Free();
}

INSTANTIATE_TEST_SUITE_P(Cgal, CutAgainstClip,
                         testing::Values(ClipCase{"sphere", ClipSphere, {0.3f, 0.5f, 0.8f, -0.2f}},
                                         ClipCase{"torus", ClipTorus, {0.2f, -0.4f, 0.9f, 0.1f}},
                                         ClipCase{"torus through hole", ClipTorus, {1.0f, 0.05f, 0.0f, -0.7f}}));

TEST(PortionCarree, KeepsTheUnitSquareTexturedAndShifted) {
  std::vector<CVector> p;
  std::vector<int> idx;
  const int n = 4;  // x and y from -1 to 3
  for (int j = 0; j <= n; j++)
    for (int i = 0; i <= n; i++) p.push_back(fx::V(-1.0f + i, -1.0f + j, 0));
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      const int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
      idx.insert(idx.end(), {a, c, b, b, c, d});
    }
  Owned grid(fx::Make(p, idx));
  for (int f = 0; f < grid.o->nFaces; f++) {
    CFace& F = grid.o->Faces[f];
    F.mp0 = CVector2{F.v0->Stok.x, F.v0->Stok.y};
    F.mp1 = CVector2{F.v1->Stok.x, F.v1->Stok.y};
    F.mp2 = CVector2{F.v2->Stok.x, F.v2->Stok.y};
  }
  CObject3D r = grid.o->PortionCarree(0, 0, 1, 1, 5, 0.5f, 0.5f);
  EXPECT_EQ(r.nFaces, 2);
  EXPECT_NEAR(Area(&r), 1.0, 1e-6);
  for (int f = 0; f < r.nFaces; f++) {
    const CFace& F = r.Faces[f];
    EXPECT_EQ(F.nT, 5);
    const int c[3] = {F.n0, F.n1, F.n2};
    const CVector2 m[3] = {F.mp0, F.mp1, F.mp2};
    for (int k = 0; k < 3; k++) {
      const CVector& q = r.Vertices[c[k]].Stok;
      EXPECT_TRUE(q.x >= 0 && q.x <= 1 && q.y >= 0 && q.y <= 1);
      EXPECT_FLOAT_EQ(m[k].x, q.x - 0.5f);
      EXPECT_FLOAT_EQ(m[k].y, q.y - 0.5f);
    }
  }
  r.Free();
}

// ---- smoothing groups ------------------------------------------------------

TEST(SmoothingGroupFaces, TwoGroupsGetTheirOwnVerticesAndNormals) {
  // Two triangles folded along their shared edge.
  Owned o(fx::Make({fx::V(0, 0, 0), fx::V(1, 0, 0), fx::V(0, 1, 0), fx::V(0, 0, 1)}, {0, 1, 2, 0, 3, 1}));
  o.o->Faces[0].tag = 0;
  o.o->Faces[1].tag = 1;
  o.o->Status = 7;
  ASSERT_TRUE(o.o->AllocKeys(1));
  for (int i = 0; i < 4; i++) o.o->Keys[0][i].Stok = o.o->Vertices[i].Stok * 2.0f;
  o.o->SmoothingGroupFaces();
  ASSERT_EQ(o.o->nVertices, 6);
  ASSERT_EQ(o.o->nFaces, 2);
  EXPECT_EQ(o.o->Status, 7);
  EXPECT_EQ(o.o->Faces[0].tag2, 0);
  EXPECT_EQ(o.o->Faces[1].tag2, 1);
  for (int f = 0; f < 2; f++) {
    const CFace& F = o.o->Faces[f];
    EXPECT_EQ(F.tag, 0);
    for (const CVertex* v : {F.v0, F.v1, F.v2}) EXPECT_GT(dot(v->Norm, F.Norm), 0.9999f);
  }
  ASSERT_EQ(o.o->nKeys, 1);
  for (int i = 0; i < 6; i++) EXPECT_FLOAT_EQ(o.o->Keys[0][i].Stok.x, 2 * o.o->Vertices[i].Stok.x) << i;

  // Faces of other tags go; with none tagged 0 or 1 the mesh is empty.
  Owned other(fx::Make({fx::V(0, 0, 0), fx::V(1, 0, 0), fx::V(0, 1, 0)}, {0, 1, 2}));
  other.o->Faces[0].tag = 4;
  other.o->SmoothingGroupFaces();
  EXPECT_EQ(other.o->nVertices, 0);
  EXPECT_EQ(other.o->nFaces, 0);
}

TEST(Regions, MalformedMeshesAreRefused) {
  Owned a(Malformed());
  Owned split(a.o->PlanarOptimize());
  EXPECT_EQ(split.o->nFaces, 0);
  EXPECT_EQ(a.o->ApplyBevel2(0.4f), nullptr);
  EXPECT_EQ(a.o->nVertices, 3);  // left as it was
  a.o->SmoothingGroupFaces();
  EXPECT_EQ(a.o->nFaces, 2);
  CObject3D v = a.o->ApplyBevel(0.4f);
  EXPECT_EQ(v.nFaces, 0);
}

}  // namespace
