// Volume and frustum selections and the frustum and slope marks: the solid
// tests against CGAL's Side_of_triangle_mesh, the frustum against numpy's
// evaluation of its side planes.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "colour_fixtures.h"
#include "mesh/toolbox/frustum_tags.h"
#include "mesh/toolbox/volumes.h"
#include "tests/mesh/bsp/solids.h"
#include "tests/support/cgal/cgal_peer.h"

namespace volumes_test {

using colour_test::Dispose;
using colour_test::Tri;

// CGAL's view of every vertex of o (calculated positions) against the
// surface.
std::vector<cgal_peer::Located> LocateVertices(const cgal_peer::Soup& surface, const CObject3D* o) {
  std::vector<std::array<double, 3>> at;
  for (int v = 0; v < o->nVertices; v++) at.push_back({o->Vertices[v].Calc.x, o->Vertices[v].Calc.y, o->Vertices[v].Calc.z});
  return cgal_peer::Locate(surface, at);
}

// A flat grid at height y over [0, nx] x [0, nz], cells of side `step`.
CObject3D* Plane(int nx, int nz, float step, float y) {
  std::vector<Tri> t;
  const CVector2 m{0, 0};
  for (int j = 0; j < nz; j++)
    for (int i = 0; i < nx; i++) {
      const float x0 = i * step, x1 = (i + 1) * step, z0 = j * step, z1 = (j + 1) * step;
      t.push_back({{x0, y, z0}, {x1, y, z1}, {x0, y, z1}, m, m, m, 0});
      t.push_back({{x0, y, z0}, {x1, y, z0}, {x1, y, z1}, m, m, m, 0});
    }
  return colour_test::Make(t);
}

std::vector<int> Ints(const std::string& text) {
  std::istringstream in(text);
  std::vector<int> r;
  for (int v; in >> v;) r.push_back(v);
  return r;
}

// An axis box whose sides are fans around their centres: its corners are
// symmetric across each mid-plane, so its fitted box is the box itself.
CObject3D* FanBox(CVector lo, CVector hi) {
  solids::Soup b = solids::Box(lo, hi);
  solids::Soup s;
  s.p = b.p;
  for (size_t q = 0; q < b.idx.size(); q += 6) {
    // Quad(a, b, c, d) was stored as (a, c, b), (a, d, c).
    const int a = b.idx[q], c = b.idx[q + 1], bb = b.idx[q + 2], d = b.idx[q + 4];
    const int e = int(s.p.size());
    s.p.push_back((b.p[size_t(a)] + b.p[size_t(c)]) * 0.5f);
    const int ring[4] = {a, bb, c, d};
    for (int k = 0; k < 4; k++) s.idx.insert(s.idx.end(), {e, ring[(k + 1) % 4], ring[k]});
  }
  return solids::ToMesh(s);
}

int g_messages = 0;
void CountMessage(const char*) { g_messages++; }

TEST(VolumesSelect, CubeOverHalfAnObjectSelectsInsideOrOutsideFaces) {
  for (int outside : {0, 1}) {
    CObject3D* o = Plane(10, 10, 1.0f, 0.0f);
    CObject3D* cube = solids::ToMesh(solids::Box({-1, -1, -1}, {5.5f, 1, 11}));
    o->Faces[99].tag2 = 1;  // a selected face far outside stays selected
    SelectFacesVolum(o, cube, 0, outside);
    for (int f = 0; f < o->nFaces; f++) {
      int in = 0;
      for (int n : {o->Faces[f].n0, o->Faces[f].n1, o->Faces[f].n2}) in += o->Vertices[n].Stok.x < 5.5f;
      const bool want = f == 99 || (outside ? in == 0 : in == 3);
      EXPECT_EQ(o->Faces[f].tag2 != 0, want) << outside << " " << f;
    }
    Dispose(o);
    solids::Release(cube);
  }
}

TEST(VolumesSelect, VolumesOfMoreThan512FacesAreRefused) {
  VolumeMessage = CountMessage;
  solids::Soup s = solids::Sphere({0, 0, 0}, 3.0f, 17, 16);
  ASSERT_EQ(s.idx.size() / 3, 512u);
  CObject3D* accepted = solids::ToMesh(s);
  // One more (open, far away) face makes 513.
  const int base = int(s.p.size());
  s.p.insert(s.p.end(), {{50, 0, 0}, {51, 0, 0}, {50, 0, 1}});
  s.idx.insert(s.idx.end(), {base, base + 2, base + 1});
  CObject3D* refused = solids::ToMesh(s);
  for (CObject3D* volume : {accepted, refused}) {
    g_messages = 0;
    CObject3D* o = Plane(4, 4, 0.5f, 0.0f);
    o->Vertices[0].Fixed = 0;
    SelectFacesVolum(o, volume, 0, 0);
    SelectVerticesVolum(o, volume, 0, 0);
    int faces = 0, vertices = 0;
    for (int f = 0; f < o->nFaces; f++) faces += o->Faces[f].tag2;
    for (int v = 0; v < o->nVertices; v++) vertices += o->Vertices[v].Fixed;
    if (volume == accepted) {
      EXPECT_EQ(g_messages, 0);
      EXPECT_EQ(faces, o->nFaces);
      EXPECT_EQ(vertices, o->nVertices);
    } else {
      EXPECT_EQ(g_messages, 2);
      EXPECT_EQ(faces, 0);
      EXPECT_EQ(vertices, 0);
    }
    Dispose(o);
  }
  solids::Release(accepted);
  solids::Release(refused);
  VolumeMessage = nullptr;
}

TEST(VolumesSelect, VerticesAndFacesAgreeWithCgalSideOfTriangleMesh) {
  // A placed, turned sphere and a lattice of vertices around it.
  CObject3D* volume = solids::ToMesh(solids::Sphere({0, 0, 0}, 1.7f, 10, 14));
  volume->Coo = {0.3f, -0.2f, 0.1f};
  volume->Rot = {20, 35, 10};
  volume->Calculate();
  const cgal_peer::Soup mesh = cgal_peer::FromObject(*volume);
  for (int outside : {0, 1}) {
    std::vector<Tri> t;
    for (int i = 0; i < 17; i++)
      for (int j = 0; j < 17; j++)
        for (int k = 0; k < 17; k++) {
          const CVector p{-2.1f + 0.26f * i, -2.0f + 0.25f * j, -2.2f + 0.27f * k};
          t.push_back({p, p + CVector{0.01f, 0, 0}, p + CVector{0, 0, 0.01f}, {0, 0}, {0, 0}, {0, 0}, 0});
        }
    CObject3D* o = colour_test::Make(t);
    ASSERT_GT(o->nVertices, 3 * 4096);  // enough for the tests to run on jobs
    o->Coo = {0.05f, 0.1f, 0};
    o->Vertices[0].Fixed = 5;  // a selection value outside: kept
    o->Vertices[1].Fixed = 65536 + 3;
    SelectVerticesVolum(o, volume, 0, outside);
    EXPECT_EQ(o->Vertices[0].Fixed, 5);
    EXPECT_EQ(o->Vertices[1].Fixed, 3);  // the low 16 bits
    int compared = 0, inside = 0;
    std::vector<cgal_peer::Located> at = LocateVertices(mesh, o);
    ASSERT_EQ(at.size(), size_t(o->nVertices)) << "CGAL did not take the volume's surface";
    for (int v = 2; v < o->nVertices; v++) {
      if (at[size_t(v)].distance <= 1e-4) continue;
      const bool in = at[size_t(v)].side == cgal_peer::Bounded::Inside;
      EXPECT_EQ(o->Vertices[v].Fixed, in == (outside == 0) ? 1 : 0) << outside << " " << v;
      compared++, inside += in;
    }
    EXPECT_GT(compared, 1000);
    EXPECT_GT(inside, 100);
    // The faces: all three corners in (outside 0), or none (outside 1).
    SelectFacesVolum(o, volume, 0, outside);
    at = LocateVertices(mesh, o);
    ASSERT_EQ(at.size(), size_t(o->nVertices));
    int facesCompared = 0;
    for (int f = 0; f < o->nFaces; f++) {
      int in = 0;
      bool clear = true;
      for (int n : {o->Faces[f].n0, o->Faces[f].n1, o->Faces[f].n2}) {
        clear &= at[size_t(n)].distance > 1e-4;
        in += at[size_t(n)].side == cgal_peer::Bounded::Inside;
      }
      if (!clear) continue;
      EXPECT_EQ(o->Faces[f].tag2 != 0, outside ? in == 0 : in == 3) << outside << " " << f;
      facesCompared++;
    }
    EXPECT_GT(facesCompared, 1000);
    Dispose(o);
  }
  solids::Release(volume);
}

TEST(VolumesReplace, FlatBoxPullsEnclosedVerticesToItsMidPlane) {
  struct Case {
    int a, flag;
    bool shift;
    float inY, outY;  // calculated heights after the move
  };
  // Heights 0.8 inside (x < 11), 0.8 outside; the mid-plane is y = 1.
  const Case cases[] = {{1, 1, false, 1.0f, 0.8f},          {0, 1, false, 0.9f, 0.8f},
                        {0, 1, true, 2.6f / 3.0f, 0.8f},    {1, 0, false, 0.8f, 1.0f},
                        {0, 0, true, 0.8f, 2.6f / 3.0f},    {-1, 1, false, 1.0f, 0.8f}};
  for (const Case& c : cases) {
    CObject3D* o = Plane(14, 3, 1.0f, 0.3f);
    o->Coo = {0, 0.5f, 0};
    CObject3D* box = FanBox({-1, 0, -1}, {11, 2, 5});
    ASSERT_EQ(box->nFaces, 24);
    box->Coo = {0, 0, 0};
    ReplaceVolum(o, box, c.a, c.flag, c.shift);
    for (int v = 0; v < o->nVertices; v++) {
      const CVertex& V = o->Vertices[v];
      const float want = V.Stok.x < 11 - 1e-3f ? c.inY : (V.Stok.x > 11 + 1e-3f ? c.outY : NAN);
      if (std::isnan(want)) continue;
      EXPECT_NEAR(V.Calc.y, want, 1e-4f) << c.a << " " << c.flag << " " << v;
      EXPECT_NEAR(V.Stok.y, want - 0.5f, 1e-4f);
      EXPECT_EQ(V.tag, 0);
    }
    Dispose(o);
    solids::Release(box);
  }
}

TEST(VolumesFrustum, AbsoluteValueAndEmptyObject) {
  EXPECT_EQ(fnvoc(-2), 2);
  EXPECT_EQ(fnvoc(3), 3);
  EXPECT_EQ(fnvoc(0), 0);
  CObject3D empty;
  empty.Coo = {1, 2, 3};
  CVector p[FRUSTUM_POINTS];
  FrustumOfInterest(&empty, p, 1.0f);
  for (const CVector& q : p) EXPECT_TRUE(q.x == 1 && q.y == 2 && q.z == 3);
}

std::string Numbers(const CVector& a) {
  std::ostringstream s;
  s.precision(9);
  s << a.x << " " << a.y << " " << a.z << " ";
  return s.str();
}

TEST(VolumesFrustum, InsideFrustumEqualsNumpySidePlanes) {
  if (!colour_test::HavePeers()) QOR_SKIP_OR_FAIL("python3 with numpy");
  // B: a small level square looking up; A: a wide jittered grid above it.
  CObject3D* B = Plane(2, 2, 0.5f, 0.0f);
  CVector p[FRUSTUM_POINTS];
  FrustumOfInterest(B, p, 1.5f);
  EXPECT_NEAR(p[0].y, B->Vertices[0].Calc.y + 0.0f + 0.0f + std::sqrt(0.5f), 1e-4f);  // S + R N, N up
  std::vector<Tri> t;
  for (int i = 0; i < 30; i++)
    for (int j = 0; j < 30; j++) {
      const float x = -2.0f + 0.17f * i + 0.013f * (j % 3), z = -2.1f + 0.16f * j, y = 0.05f + 0.011f * ((i + j) % 7);
      t.push_back({{x, y, z}, {x + 0.21f, y + 0.03f, z}, {x, y, z + 0.19f}, {0, 0}, {0, 0}, {0, 0}, 0});
    }
  CObject3D* A = colour_test::Make(t);
  std::ostringstream in;
  for (const CVector& q : p) in << Numbers(q);
  in << "\n";
  for (int f = 0; f < A->nFaces; f++)
    in << Numbers(A->Faces[f].v0->Calc) << Numbers(A->Faces[f].v1->Calc) << Numbers(A->Faces[f].v2->Calc) << "\n";
  const std::string path = testing::TempDir() + "volumes_frustum.txt";
  std::ofstream(path) << in.str();
  const auto want = Ints(colour_test::Peer("frustum " + path));
  ASSERT_EQ(int(want.size()), A->nFaces);
  int inside = 0;
  for (int f = 0; f < A->nFaces; f++) {
    EXPECT_EQ(InsideFrustum(&A->Faces[f], p, 0) ? 1 : 0, want[size_t(f)]) << f;
    inside += want[size_t(f)];
  }
  EXPECT_GT(inside, 10);
  EXPECT_LT(inside, A->nFaces);
  // The marks of the same frustum.
  EXPECT_EQ(TagObjectFromFrustum(A, B, 1.5f), inside);
  int marked = 0;
  for (int v = 0; v < A->nVertices; v++) marked += A->Vertices[v].Fixed;
  EXPECT_EQ(marked, 3 * inside);
  EXPECT_EQ(TagObjectFromFrustumOnlyPlane(A, B, 1.5f), inside);  // all nearly level
  Dispose(A);
  Dispose(B);
}

TEST(VolumesFrustum, StraddlingFaceIsInsideAndAFaceBehindASideIsNot) {
  // Apex above, base below: the side planes of a square pyramid.
  CObject3D* B = Plane(2, 2, 0.5f, 0.0f);
  CVector p[FRUSTUM_POINTS];
  FrustumOfInterest(B, p, 1.0f);
  const CVector mid = (p[1] + p[3]) * 0.5f;
  const CVector out = p[1] + (p[1] - mid) * 3.0f;  // far beyond a base corner
  CObject3D* A = colour_test::Make({{mid, mid + CVector{0.01f, 0, 0}, mid + CVector{0, 0, 0.01f}, {0, 0}, {0, 0}, {0, 0}, 0},
                                    {mid, out, out + CVector{0, 0.1f, 0}, {0, 0}, {0, 0}, {0, 0}, 0},
                                    {out, out + CVector{0.1f, 0, 0}, out + CVector{0, 0, 0.1f}, {0, 0}, {0, 0}, {0, 0}, 0}});
  EXPECT_TRUE(InsideFrustum(&A->Faces[0], p, 0));
  EXPECT_TRUE(InsideFrustum(&A->Faces[1], p, 0));
  EXPECT_FALSE(InsideFrustum(&A->Faces[2], p, 0));
  EXPECT_FALSE(InsideFrustum(nullptr, p, 0));
  Dispose(A);
  Dispose(B);
}

TEST(FrustumTagsSlopes, FormThresholds) {
  // Faces whose normals' y are 0.1, 0.5, 0.9 and -0.9.
  const float ys[] = {0.1f, 0.5f, 0.9f, -0.9f};
  struct Case {
    int (*tag)(CObject3D*, CObject3D*, float);
    bool marks[4];
  };
  const Case cases[] = {{TagObjectFromForm, {false, false, true, true}},
                        {TagObjectFromForm2, {true, false, true, true}},
                        {TagObjectFromForm3, {true, false, false, false}}};
  for (const Case& c : cases) {
    std::vector<Tri> t;
    for (int i = 0; i < 4; i++)
      t.push_back({{float(3 * i), 0, 0}, {float(3 * i + 1), 0, 0}, {float(3 * i), 0, 1}, {0, 0}, {0, 0}, {0, 0}, 0});
    CObject3D* A = colour_test::Make(t);
    for (int i = 0; i < 4; i++) A->Faces[i].Norm = {std::sqrt(1 - ys[i] * ys[i]), ys[i], 0};
    A->Vertices[0].tag = 9;
    EXPECT_EQ(c.tag(A, nullptr, 0), 4);
    for (int i = 0; i < 4; i++)
      for (int k = 0; k < 3; k++) EXPECT_EQ(A->Vertices[3 * i + k].Fixed, c.marks[i] ? 1 : 0) << i;
    EXPECT_EQ(A->Vertices[0].tag, 0);
    Dispose(A);
  }
  // A level plane is all marked by the first form, a wall not at all.
  CObject3D* level = Plane(3, 3, 1.0f, 0.0f);
  TagObjectFromForm(level, level, 0);
  for (int v = 0; v < level->nVertices; v++) EXPECT_EQ(level->Vertices[v].Fixed, 1);
  for (int f = 0; f < level->nFaces; f++) level->Faces[f].Norm = {1, 0, 0};
  TagObjectFromForm(level, nullptr, 0);
  for (int v = 0; v < level->nVertices; v++) EXPECT_EQ(level->Vertices[v].Fixed, 0);
  Dispose(level);
}

// A strip 4 cells wide and 22 high in the xy plane at height offset y0.
CObject3D* Wall(float y0) {
  std::vector<Tri> t;
  for (int j = 0; j < 22; j++)
    for (int i = 0; i < 4; i++) {
      const float x0 = float(i), x1 = float(i + 1), a = y0 + float(j), b = y0 + float(j + 1);
      t.push_back({{x0, a, 0}, {x1, b, 0}, {x0, b, 0}, {0, 0}, {0, 0}, {0, 0}, 0});
      t.push_back({{x0, a, 0}, {x1, a, 0}, {x1, b, 0}, {0, 0}, {0, 0}, {0, 0}, 0});
    }
  return colour_test::Make(t);
}

TEST(FrustumTagsDeeper, NothingSelectedAndTwoRegions) {
  CObject3D* o = Wall(5.0f);
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].nL = 7;
  SelectDeeper(o);
  for (int f = 0; f < o->nFaces; f++) {
    EXPECT_EQ(o->Faces[f].tag2, 0);
    EXPECT_EQ(o->Faces[f].nL, 7);
  }
  // Rows 10 and 11 selected: the region above lies beyond its ring along
  // the spread (up, the box centre being above the origin), the region
  // below lies short of its ring.
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag2 = (f / 8 == 10 || f / 8 == 11) ? 1 : 0;
  SelectDeeper(o);
  for (int f = 0; f < o->nFaces; f++) EXPECT_EQ(o->Faces[f].tag2, f / 8 >= 10 ? 1 : 0) << f;
  EXPECT_EQ(o->Faces[8 * 12 + 1].nL, 2);  // its lower edge touches row 11
  EXPECT_EQ(o->Faces[8 * 9].nL, 2);
  Dispose(o);
  // Below the origin the sign turns: the lower region is the deeper one.
  CObject3D* low = Wall(-30.0f);
  for (int f = 0; f < low->nFaces; f++) low->Faces[f].tag2 = (f / 8 == 10 || f / 8 == 11) ? 1 : 0;
  SelectDeeper(low);
  for (int f = 0; f < low->nFaces; f++) EXPECT_EQ(low->Faces[f].tag2, f / 8 <= 11 ? 1 : 0) << f;
  Dispose(low);
}

}  // namespace volumes_test
