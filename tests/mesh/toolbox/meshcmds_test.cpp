// Plane fits against numpy's least squares, piece numbering against scipy's
// connected components, the random displacement against scipy's point
// pairs, and the thickness builders' solids against CGAL.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/matrix.h"
#include "foundation/random.h"
#include "mesh/editing/repair.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/alter.h"
#include "mesh/toolbox/mapping_dispatch.h"
#include "mesh/toolbox/mapping_groups.h"
#include "mesh/toolbox/marching_post.h"
#include "mesh/toolbox/face_groups.h"
#include "mesh/toolbox/pieces.h"
#include "mesh/toolbox/rings.h"
#include "mesh/toolbox/plane_fit.h"
#include "mesh/toolbox/randomize.h"
#include "mesh/toolbox/thickness.h"
#include "tests/mesh/toolbox/peers.h"
#include "tests/support/cgal/cgal_peer.h"
#include "tests/support/peer_server.h"
#include "tests/support/support.h"

namespace meshcmds_test {

using toolbox_test::dispose;
using toolbox_test::numbers;
using toolbox_test::python;
using toolbox_test::temp_file;

std::string peer(const std::string& args) {
  return qor_peer::Output(python() + " " QOR_SOURCE_DIR "/tests/mesh/toolbox/meshcmds_peers.py " + args);
}

// A mesh of the points alone.
CObject3D* cloud(const std::vector<CVector>& p) {
  auto* o = new CObject3D;
  o->Init(int(p.size()), 0);
  for (size_t i = 0; i < p.size(); i++) o->Vertices[i].Stok = p[i], o->Vertices[i].Norm = {0, 1, 0};
  return o;
}

// An n x n grid over x, z in 0..n at height h(x, z), faces wound so that
// the normals point to smaller y.
template <class H>
CObject3D* grid(int n, H h) {
  auto* o = new CObject3D;
  o->Init((n + 1) * (n + 1), 2 * n * n);
  for (int j = 0; j <= n; j++)
    for (int i = 0; i <= n; i++) o->Vertices[j * (n + 1) + i].Stok = {float(i), h(float(i), float(j)), float(j)};
  int f = 0;
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      const int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
      o->Faces[f++].Init(a, c, b);
      o->Faces[f++].Init(b, c, d);
    }
  o->SetFaces();
  o->CalculateNormals(-1);
  return o;
}

// A unit cube at `at`, each triangle with three corners of its own.
const int kCube[12][3] = {{0, 1, 2}, {1, 3, 2}, {4, 6, 5}, {5, 6, 7}, {0, 4, 1}, {1, 4, 5},
                          {2, 3, 6}, {3, 7, 6}, {0, 2, 4}, {2, 6, 4}, {1, 5, 3}, {3, 5, 7}};
void add_cube(std::vector<CVector>& v, std::vector<int>& f, CVector at) {
  for (int t = 0; t < 12; t++)
    for (int k = 0; k < 3; k++) {
      const int i = kCube[t][k];
      f.push_back(int(v.size()));
      v.push_back(at + CVector{float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)});
    }
}
CObject3D* mesh(const std::vector<CVector>& v, const std::vector<int>& f) {
  auto* o = new CObject3D;
  o->Init(int(v.size()), int(f.size() / 3));
  for (size_t i = 0; i < v.size(); i++) o->Vertices[i].Stok = v[i];
  for (size_t t = 0; t < f.size() / 3; t++) o->Faces[t].Init(f[3 * t], f[3 * t + 1], f[3 * t + 2]);
  o->SetFaces();
  o->CalculateNormals(-1);
  return o;
}

std::string points_text(const CObject3D* o) {
  std::ostringstream s;
  s.precision(9);
  for (int i = 0; i < o->nVertices; i++) {
    const CVector& p = o->Vertices[i].Stok;
    s << p.x << ' ' << p.y << ' ' << p.z << '\n';
  }
  return s.str();
}

// ---- plane fitting ----

std::vector<CVector> noisy_plane(float a, float b, float c, int n, unsigned seed) {
  std::vector<CVector> p;
  unsigned x = seed;
  auto next = [&x] { return float((x = x * 1103515245u + 12345u) >> 8 & 0xFFFF) / 65535.0f; };
  for (int i = 0; i < n; i++) {
    const float px = next() * 10 - 5, py = next() * 10 - 5;
    p.push_back({px, py, a * px + b * py + c + (next() - 0.5f) * 0.02f});
  }
  return p;
}

TEST(PlaneFit, LeastSquaresMatchesNumpy) {
  if (!toolbox_test::have_module("numpy")) QOR_SKIP_OR_FAIL("python3-numpy is not installed");
  const float planes[][3] = {{0.3f, -0.7f, 2.0f}, {-1.5f, 0.25f, -4.0f}, {0.01f, 0.02f, 0.5f}};
  for (int k = 0; k < 3; k++) {
    CObject3D* o = cloud(noisy_plane(planes[k][0], planes[k][1], planes[k][2], 200, 7u + k));
    for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = 1;
    float abc[3];
    CVector n;
    ASSERT_TRUE(FitPlaneMarked(*o, abc, n));
    const auto want = numbers<double>(peer("lstsq " + temp_file("plane.txt", points_text(o))));
    ASSERT_EQ(want.size(), 3u);
    for (int j = 0; j < 3; j++) EXPECT_NEAR(abc[j], want[j], 1e-4 * std::max(1.0, std::fabs(want[j]))) << k << j;
    EXPECT_NEAR(n.Norme(), 1.0f, 1e-5f);
    dispose(o);
  }
}

// The fitted normal carried by the written rotation points along +Y, and
// keep 0 puts the marked vertices on numpy's plane.
TEST(PlaneFit, LevellingAndFlatteningOnTheNumpyPlane) {
  if (!toolbox_test::have_module("numpy")) QOR_SKIP_OR_FAIL("python3-numpy is not installed");
  const auto pts = noisy_plane(0.4f, -0.9f, 1.0f, 100, 3u);
  CObject3D* o = cloud(pts);
  OrientationPlane(o);
  const auto u = numbers<double>(peer("lstsq " + temp_file("level.txt", points_text(o))));
  ASSERT_EQ(u.size(), 3u);
  CVector n{float(u[0]), float(u[1]), -1.0f};
  n.Normalise();
  if (n.y < 0) n.neg();
  CMatrix R;
  R.Id();
  R.RotationDegre(o->Rot);
  const CVector turned = Rotated(n, R);
  EXPECT_NEAR(turned.x, 0.0f, 1e-4f);
  EXPECT_NEAR(turned.y, 1.0f, 1e-4f);
  EXPECT_NEAR(turned.z, 0.0f, 1e-4f);
  EXPECT_EQ(o->Vertices[0].Stok.x, pts[0].x);  // the vertices stay

  AveragePlaneNoNormals(o, 1.0f);
  for (int i = 0; i < o->nVertices; i++) EXPECT_EQ(o->Vertices[i].Stok.z, pts[i].z);
  AveragePlaneNoNormals(o, 0.0f);
  // Points on the plane through the fit's centroid lie on the fit itself.
  for (int i = 0; i < o->nVertices; i++) {
    const CVector& p = o->Vertices[i].Stok;
    const double off = (u[0] * p.x + u[1] * p.y - p.z + u[2]) / std::sqrt(u[0] * u[0] + u[1] * u[1] + 1);
    EXPECT_NEAR(off, 0.0, 1e-5) << i;
  }
  dispose(o);
}

TEST(PlaneFit, SameHeightGivesTheStatedFrame) {
  CObject3D* o = cloud({{0, 0, 3}, {1, 0, 3}, {0, 1, 3}, {2, 5, 3}});
  OrientationPlane(o);
  CMatrix R;
  R.Id();
  R.RotationDegre(o->Rot);
  // n = (0, 0, -1) is kept (n.y is 0): R turns it into +Y.
  const CVector t = Rotated(CVector{0, 0, -1}, R);
  EXPECT_NEAR(t.y, 1.0f, 1e-5f);
  const float rows[3][3] = {{-1, 0, 0}, {0, 0, -1}, {0, -1, 0}};
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) EXPECT_NEAR(R.m[r * 4 + c], rows[r][c], 1e-5f) << r << c;
  dispose(o);
}

// Singular sets leave the object unchanged and make no marker.
TEST(PlaneFit, SingularSetsChangeNothing) {
  const std::vector<std::vector<CVector>> sets = {
      {},
      {{0, 0, 0}, {1, 1, 1}},
      {{0, 0, 0}, {1, 1, 2}, {2, 2, 4}, {3, 3, 1}},  // one line in x, y
      {{2, 0, 0}, {2, 1, 5}, {2, 3, 1}, {2, 7, 2}},  // one x
      {{0, 4, 0}, {1, 4, 5}, {3, 4, 1}, {7, 4, 2}},  // one y
  };
  for (size_t k = 0; k < sets.size(); k++) {
    CObject3D* o = cloud(sets[k]);
    o->Rot = {1, 2, 3};
    OrientationPlane(o);
    EXPECT_EQ(o->Rot.x, 1.0f) << k;
    EXPECT_EQ(o->Rot.z, 3.0f) << k;
    EXPECT_EQ(OrientationPlaneMarker(o), nullptr) << k;
    AveragePlaneNoNormals(o, 0.0f);
    for (size_t i = 0; i < sets[k].size(); i++) EXPECT_EQ(o->Vertices[i].Stok.z, sets[k][i].z) << k;
    dispose(o);
  }
}

TEST(PlaneFit, MarkingPrefersVerticesThenFaces) {
  // A grid tilted along x, with a selected vertex patch on a different tilt.
  CObject3D* o = grid(4, [](float x, float) { return 0.5f * x; });
  // The fit is of z over x, y: the grid lies in y = x / 2, so take the
  // vertices of one row (z = 0): a selection of faces along it.
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag2 = f < 8 ? 1 : 0;
  dispose(OrientationPlaneMarker(o));
  for (int f = 0; f < o->nFaces; f++) EXPECT_EQ(o->Faces[f].tag, o->Faces[f].tag2) << f;
  for (int i = 0; i < o->nVertices; i++) EXPECT_EQ(o->Vertices[i].tag, i < 10 ? 1 : 0) << i;
  // A vertex selection wins over the faces.
  o->Vertices[24].Fixed = o->Vertices[23].Fixed = o->Vertices[18].Fixed = 1;
  OrientationPlane(o);
  for (int i = 0; i < o->nVertices; i++) EXPECT_EQ(o->Vertices[i].tag, o->Vertices[i].Fixed) << i;
  EXPECT_EQ(o->Faces[0].tag, 1);  // face tags only gain 1
  dispose(o);
}

TEST(PlaneFit, MarkerSitsOnThePlaneAtTheBoxCentre) {
  CObject3D* o = grid(4, [](float x, float z) { return 0.25f * x + 0.5f * z + 1.0f; });
  o->Coo = {10, 20, 30};
  CObject3D* m = OrientationPlaneMarker(o);
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->Name, "PLANE");
  EXPECT_EQ(m->nFaces, 2);
  EXPECT_EQ(m->Status, 2);
  // z = a x + b y + c fitted over the grid, then y0 from the box centre.
  float abc[3];
  CVector n;
  ASSERT_TRUE(FitPlaneMarked(*o, abc, n));
  EXPECT_NEAR(m->Coo.x, 12.0f, 1e-5f);
  EXPECT_NEAR(m->Coo.z, 32.0f, 1e-5f);
  EXPECT_NEAR(m->Coo.y, 20.0f + (2.0f - (abc[0] * 2.0f + abc[2])) / abc[1], 1e-3f);
  EXPECT_NEAR(m->Coo.y, 20.0f + 0.25f * 2 + 0.5f * 2 + 1.0f, 1e-3f);
  dispose(m);
  // A NaN vertex is repaired first: its faces go, the rest still fits.
  o->Vertices[0].Stok.x = NAN;
  m = OrientationPlaneMarker(o);
  EXPECT_NE(m, nullptr);
  EXPECT_EQ(o->nFaces, 31);
  dispose(m);
  dispose(o);
}

// ---- pieces and alteration ----

TEST(Alter, PiecesEqualScipyComponentsAndMoveRigidly) {
  std::vector<CVector> v;
  std::vector<int> f;
  add_cube(v, f, {0, 0, 0});
  add_cube(v, f, {3, 0, 0});
  add_cube(v, f, {0, 4, 1});
  CObject3D* o = mesh(v, f);
  const int G = NumberPieces(o);
  EXPECT_EQ(G, 3);
  if (toolbox_test::have_module("scipy")) {
    std::ostringstream adj;
    adj << o->nFaces << '\n';
    for (int t = 0; t < o->nFaces; t++) adj << o->Faces[t].nf01 << ' ' << o->Faces[t].nf12 << ' ' << o->Faces[t].nf20 << '\n';
    const auto got = numbers<int>(qor_peer::Output(python() + " " QOR_SOURCE_DIR "/tests/mesh/editing/components.py " +
                                                       temp_file("pieces.txt", adj.str())));
    ASSERT_EQ(int(got.size()), 1 + o->nFaces);
    EXPECT_EQ(got[0], G);
    for (int t = 0; t < o->nFaces; t++) EXPECT_EQ(got[1 + t] + 1, o->Faces[t].tag) << t;
  }
  pos_RAND = 0;
  AlterWorldObject(o, 2.5f, {0, 1, 0});
  EXPECT_EQ(pos_RAND, 3);
  for (int p = 0; p < 3; p++) {
    const float h = float(FILE_RAND[p] % 20 - 10) * 2.5f;
    for (int i = 36 * p; i < 36 * p + 36; i++) {
      EXPECT_EQ(o->Vertices[i].Stok.x, v[i].x);
      EXPECT_NEAR(o->Vertices[i].Stok.y, v[i].y + h, 1e-5f) << i;
    }
  }
  EXPECT_EQ(o->Modified, 1);
  dispose(o);
}

TEST(Alter, StretchAlongTheDirectionThroughTheOrigin) {
  std::vector<CVector> v;
  std::vector<int> f;
  add_cube(v, f, {0, 2, 0});
  add_cube(v, f, {3, 2, 0});
  CObject3D* o = mesh(v, f);
  pos_RAND = 5;
  AlterScaleWorldObject(o, 0.05f, {0, 1, 0});
  for (int p = 0; p < 2; p++) {
    const float s = 1.0f + float(FILE_RAND[5 + p] % 20 - 10) * 0.05f;
    for (int i = 36 * p; i < 36 * p + 36; i++) {
      EXPECT_NEAR(o->Vertices[i].Stok.x, v[i].x, 1e-5f);
      EXPECT_NEAR(o->Vertices[i].Stok.y, v[i].y * s, 1e-5f) << i;
      EXPECT_NEAR(o->Vertices[i].Stok.z, v[i].z, 1e-5f);
    }
  }
  // No direction: the draws are taken, nothing stretches.
  const int at = pos_RAND;
  for (size_t i = 0; i < v.size(); i++) o->Vertices[i].Stok = v[i];
  AlterScaleWorldObject(o, 0.05f, {0, 0, 0});
  EXPECT_EQ(pos_RAND, at + 2);
  for (size_t i = 0; i < v.size(); i++) EXPECT_EQ(o->Vertices[i].Stok.y, v[i].y);
  // No faces: no piece, no draw.
  CObject3D* bare = cloud({{1, 2, 3}});
  AlterWorldObject(bare, 1.0f, {1, 0, 0});
  EXPECT_EQ(pos_RAND, at + 2);
  EXPECT_EQ(bare->Vertices[0].Stok.x, 1.0f);
  dispose(bare);
  dispose(o);
}

TEST(Alter, FillsOverNeighbourIndices) {
  std::vector<CVector> v;
  std::vector<int> f;
  add_cube(v, f, {0, 0, 0});
  CObject3D* o = mesh(v, f);
  for (int t = 0; t < o->nFaces; t++) o->Faces[t].nf01 = o->Faces[t].nf12 = o->Faces[t].nf20 = -1, o->Faces[t].tag = 0;
  TagCloseToCloseFacesA(o, 3, 7);  // no links: the start face only
  for (int t = 0; t < o->nFaces; t++) EXPECT_EQ(o->Faces[t].tag, t == 3 ? 7 : 0);
  o->SetF012Near();
  for (int t = 0; t < o->nFaces; t++) o->Faces[t].tag = 0;
  o->Faces[3].tag = 7;
  o->Faces[5].tag = 2;  // another group's face is not entered
  TagCloseToCloseFacesX(o, 3, 7);  // already tagged: nothing
  for (int t = 0; t < o->nFaces; t++) EXPECT_EQ(o->Faces[t].tag, t == 3 ? 7 : t == 5 ? 2 : 0);
  TagCloseToCloseFacesA(o, 3, 7);  // refills from every face tagged 7
  for (int t = 0; t < o->nFaces; t++) EXPECT_EQ(o->Faces[t].tag, t == 5 ? 2 : 7) << t;
  dispose(o);
}

// ---- random displacement ----

TEST(Randomize, CoincidentVerticesStayTogetherAlongTheNormal) {
  std::vector<CVector> v;
  std::vector<int> f;
  add_cube(v, f, {-0.5f, -0.5f, -0.5f});
  add_cube(v, f, {2, 0.25f, 0});
  CObject3D* o = mesh(v, f);
  std::vector<CVector> before(v), normals;
  for (int i = 0; i < o->nVertices; i++) normals.push_back(o->Vertices[i].Norm);
  std::vector<std::pair<int, int>> pairs;
  if (toolbox_test::have_module("scipy")) {
    const auto ij = numbers<int>(peer("pairs " + temp_file("rand.txt", points_text(o)) + " " +
                                      std::to_string(std::sqrt(SMALLF))));
    for (size_t k = 0; k + 1 < ij.size(); k += 2) pairs.push_back({ij[k], ij[k + 1]});
    EXPECT_GT(pairs.size(), 16u);
  }
  pos_RAND = 0;
  Randomize(o, 4.0f);
  EXPECT_EQ(pos_RAND, o->nVertices);
  for (auto [i, j] : pairs) EXPECT_LT((o->Vertices[i].Stok - o->Vertices[j].Stok).NormeCarree(), SMALLF) << i << ' ' << j;
  // Each place moves along the normal of its first corner.
  bool moved = false;
  for (int i = 0; i < o->nVertices; i++) {
    int first = i;
    for (int j = 0; j < i; j++)
      if ((before[j] - before[i]).NormeCarree() < SMALLF) { first = j; break; }
    const CVector d = o->Vertices[i].Stok - before[i];
    const CVector c = cross(d, normals[first]);
    EXPECT_LT(c.NormeCarree(), 1e-10f) << i;
    moved |= d.NormeCarree() > 0;
    EXPECT_EQ(o->Vertices[i].tag, 1);
  }
  EXPECT_TRUE(moved);
  // Welded, the surfaces stay closed.
  CObject3D* w = ConvertLinear(o, SMALLF, 100.0f, 1);
  ASSERT_NE(w, nullptr);
  w->Calculate();
  EXPECT_TRUE(cgal_peer::Measure(cgal_peer::FromObject(*w)).closed);
  dispose(w);
  dispose(o);
}

TEST(Randomize, ZeroAmplitudeAndTheOriginOnlyObject) {
  std::vector<CVector> v;
  std::vector<int> f;
  add_cube(v, f, {0, 0, 0});
  CObject3D* o = mesh(v, f);
  Randomize(o, 0.0f);
  for (size_t i = 0; i < v.size(); i++) EXPECT_EQ(o->Vertices[i].Stok.x, v[i].x);
  dispose(o);
  // Every vertex at the origin: one key, all moved by the first draw.
  CObject3D* z = cloud({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
  z->Vertices[0].Norm = {0, 0, 1};
  pos_RAND = 0;
  Randomize(z, 1.0f);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(z->Vertices[i].Fixed, z->Vertices[0].Fixed);
    EXPECT_EQ(z->Vertices[i].Stok.z, z->Vertices[0].Stok.z);
  }
  dispose(z);
  CObject3D* e = cloud({});
  Randomize(e, 1.0f);
  dispose(e);
}

// ---- thickness ----

// An open pyramid on (0,0,0) (2,0,0) (2,0,2) (0,0,2) with apex (1,1,1),
// normals up and out.
CObject3D* pyramid() {
  CObject3D* o = mesh({{0, 0, 0}, {2, 0, 0}, {2, 0, 2}, {0, 0, 2}, {1, 1, 1}}, {0, 4, 1, 1, 4, 2, 2, 4, 3, 3, 4, 0});
  bool up = true;
  for (int i = 0; i < 5; i++) up &= o->Vertices[i].Norm.y >= 0;
  if (!up) o->InverseOrientation();
  return o;
}

TEST(Thickness, PyramidBackApexAndSharedSteps) {
  CObject3D* o = pyramid();
  for (int i = 0; i < 5; i++) ASSERT_GE(o->Vertices[i].Norm.y, 0.0f);
  EXPECT_EQ(ThicknessPushSign(*o, 1), -1);
  MakeThicknessScanLess(o, 1);
  ASSERT_EQ(o->nVertices, 10);
  ASSERT_EQ(o->nFaces, 8);
  int apex = -1;
  for (int i = 5; i < 10; i++)
    if (std::fabs(o->Vertices[i].Stok.x - 1) < 1e-6f && std::fabs(o->Vertices[i].Stok.z - 1) < 1e-6f) apex = i;
  ASSERT_GE(apex, 0);
  EXPECT_NEAR(o->Vertices[apex].Stok.y, -0.75f, 1e-5f);
  for (int i = 5; i < 10; i++)
    if (i != apex) {
      EXPECT_EQ(o->Vertices[i].Stok.y, 0.0f);  // the border stays
    }
  dispose(o);
}

// Heights rising towards the border, so that every inner ring is pushed.
float bowl(float x, float z) { return 0.1f * ((x - 3) * (x - 3) + (z - 3) * (z - 3)); }

TEST(Thickness, CompleteHeightFieldIsAClosedSolid) {
  CObject3D* o = grid(6, bowl);
  std::strncpy(o->Name, "SHEET", sizeof o->Name);
  o->Coo = {1, 2, 3};
  CompleteThickness(o, 1);
  EXPECT_STREQ(o->Name, "SHEET");
  EXPECT_EQ(o->Coo.y, 2.0f);
  EXPECT_EQ(o->Modified, 1);
  CObject3D* w = ConvertLinear(o, SMALLF, 100.0f, 1);
  ASSERT_NE(w, nullptr);
  w->Coo = {0, 0, 0};
  w->Calculate();
  // Measured on the faces CGAL accepts in order: the welded solid keeps a
  // few back-to-back pairs of one triangle, and CGAL refuses the faces that
  // meet such a pair.
  const cgal_peer::Accepted a = cgal_peer::MeasureAccepted(cgal_peer::FromObject(*w));
  const cgal_peer::Surface& sm = a.surface;
  EXPECT_TRUE(sm.closed);
  if (sm.closed) {
    EXPECT_GT(std::fabs(sm.volume), 0.1);
  }
  dispose(w);
  dispose(o);
}

// A keyed sheet: the rebuilt mesh's keys have one entry per new vertex
// (they had kept the sheet's count, and the normals of each key read them
// all: an overrun under the address checker).
TEST(Thickness, CompleteKeepsKeysSizedToTheNewVertices) {
  CObject3D* o = grid(6, bowl);
  ASSERT_TRUE(o->AllocKeys(2));
  for (int k = 0; k < 2; k++)
    for (int i = 0; i < o->nVertices; i++) o->Keys[k][i] = {o->Vertices[i].Stok, o->Vertices[i].Norm};
  const int before = o->nVertices;
  CompleteThickness(o, 1);
  EXPECT_GT(o->nVertices, before);
  o->CalculateNormals(-1);
  for (int k = 0; k < o->nKeys; k++) {
    if (!o->Keys[k]) continue;
    EXPECT_TRUE(std::isfinite(o->Keys[k][o->nVertices - 1].Norm.x));
  }
  dispose(o);
}

TEST(Thickness, RefusalsAndDegenerateInput) {
  // A closed cube gains no thickness; a flat grid gets no push.
  std::vector<CVector> v;
  std::vector<int> f;
  add_cube(v, f, {0, 0, 0});
  CObject3D* cube = mesh(v, f);
  CObject3D* w = ConvertLinear(cube, SMALLF, 100.0f, 1);
  MakeThicknessScanLess(w, 1);
  for (int i = 8; i < w->nVertices; i++) EXPECT_EQ(w->Vertices[i].Stok.y, w->Vertices[i - 8].Stok.y);
  dispose(w);
  CObject3D* flat = grid(3, [](float, float) { return 0.0f; });
  MakeThicknessScanLess(flat, 1);
  for (int i = 0; i < flat->nVertices; i++) EXPECT_EQ(flat->Vertices[i].Stok.y, 0.0f);
  dispose(flat);
  // Axis outside 0..2, no faces: unchanged.
  const int nv = cube->nVertices;
  CompleteThickness(cube, 3);
  CompleteThickness(cube, -1);
  EXPECT_EQ(cube->nVertices, nv);
  CObject3D* bare = cloud({{0, 0, 0}, {1, 0, 0}});
  CompleteThickness(bare, 1);
  EXPECT_EQ(bare->nVertices, 2);
  dispose(bare);
  // Faces that all collapse: the weld leaves nothing, the object stays.
  CObject3D* flatten = mesh({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {0, 1, 2});
  CompleteThickness(flatten, 0);
  EXPECT_EQ(flatten->nFaces, 1);
  dispose(flatten);
  dispose(cube);
}

TEST(Thickness, BorderLabelsRingsAndLevels) {
  CObject3D* tri = mesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 2});
  tri->SetF012Near();
  SelectEdges(tri);
  for (int i = 0; i < 3; i++) EXPECT_EQ(tri->Vertices[i].tag, i + 1);
  EXPECT_EQ(MoveLevel(tri, 1, 1.0f, 0), 0);  // nothing unlabelled
  dispose(tri);
  std::vector<CVector> v;
  std::vector<int> f;
  add_cube(v, f, {0, 0, 0});
  CObject3D* cube = mesh(v, f);
  cube->SetF012Near();
  SelectEdges(cube);
  for (int i = 0; i < cube->nVertices; i++) EXPECT_EQ(cube->Vertices[i].tag, 0);
  dispose(cube);
  // Rings of the 5 x 5 grid: border 1, then 2, then the centre 3.
  CObject3D* g = grid(4, [](float, float) { return 0.0f; });
  g->SetF012Near();
  MarkOpenBorder(g);
  EXPECT_EQ(RingLevels(g), 3);
  EXPECT_EQ(g->Vertices[12].tag, 3);
  EXPECT_EQ(g->Vertices[6].tag, 2);
  EXPECT_EQ(g->Vertices[0].tag, 1);
  // SelectClose spreads labels one ring, copying them into the selection.
  SelectEdges(g);
  SelectClose(g);
  EXPECT_NE(g->Vertices[6].tag, 0);
  EXPECT_EQ(g->Vertices[12].tag, 0);
  EXPECT_EQ(g->Vertices[6].Fixed, 0);
  dispose(g);
}

TEST(Thickness, FrontierScansOfTheNineVertexGrid) {
  for (int select = 0; select < 2; select++) {
    CObject3D* o = grid(2, [](float, float) { return 0.0f; });
    const int s = ThicknessPushSign(*o, 1);
    o->Faces[0].tag2 = 1;
    if (select) MakeThicknessScan(o, 1, 0);
    else MakeThicknessScanLessOld(o, 1);
    ASSERT_EQ(o->nVertices, 18);
    ASSERT_EQ(o->nFaces, 16);
    // Centre: the initial 0.3 x mean border edge, then 0.8 x its distance,
    // from where that offset put it, to vertex 7 (the last border vertex
    // that reaches it), one unit away across.
    const float off = 0.3f * (2.0f + std::sqrt(2.0f)) / 3.0f;
    EXPECT_NEAR(o->Vertices[13].Stok.y, float(s) * (off + 0.8f * std::sqrt(1.0f + off * off)), 1e-5f);
    for (int i = 9; i < 18; i++) {
      if (i != 13) {
        EXPECT_EQ(o->Vertices[i].Stok.y, 0.0f) << i;
      }
    }
    // The copy carries the source's selection unless the scan selects.
    for (int f = 0; f < 16; f++) EXPECT_EQ(o->Faces[f].tag2, select ? (f >= 8 ? 1 : 0) : (f % 8 == 0 ? 1 : 0)) << f;
    if (select) {
      for (int i = 0; i < 18; i++) EXPECT_EQ(o->Vertices[i].Fixed, i == 13 ? 1 : 0) << i;
    }
    dispose(o);
  }
  // Mode 1 on a flat sheet: the frontier step is along y only, so it
  // measures just the initial offset.
  CObject3D* o = grid(2, [](float, float) { return 0.0f; });
  const int s = ThicknessPushSign(*o, 1);
  MakeThicknessScan(o, 1, 1);
  const float off = 0.3f * (2.0f + std::sqrt(2.0f)) / 3.0f;
  EXPECT_NEAR(o->Vertices[13].Stok.y, float(s) * 1.8f * off, 1e-5f);
  dispose(o);
}

TEST(ThicknessShell, CountsOffsetAndCgalSolid) {
  CObject3D* tri = mesh({{0, 0, 0}, {2, 0, 0}, {0, 0, 2}}, {0, 1, 2});
  CObject3D* r = MakeThickNessRaw(tri, 0.5f);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->nVertices, 12);
  EXPECT_EQ(r->nFaces, 8);
  // Shortest edge 2, k 0.5: one unit along the normal.
  for (int i = 0; i < 3; i++) {
    const CVector d = r->Vertices[3 + i].Stok - r->Vertices[i].Stok;
    EXPECT_NEAR(d.Norme(), 1.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(d.y), 1.0f, 1e-5f);
  }
  for (int f = 0; f < 8; f++) EXPECT_EQ(r->Faces[f].tag2, f == 1 ? 1 : 0);
  dispose(r);
  dispose(tri);
  // A closed cube: no rim.
  std::vector<CVector> v;
  std::vector<int> f;
  add_cube(v, f, {0, 0, 0});
  CObject3D* cube = mesh(v, f);
  r = MakeThickNessRaw(cube, 0.1f);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->nFaces, 24);
  dispose(r);
  dispose(cube);
  // An open flat grid: a closed, sound slab of area times thickness.
  CObject3D* g = grid(5, [](float, float) { return 0.0f; });
  r = MakeThickNessRaw(g, 0.5f);
  ASSERT_NE(r, nullptr);
  CObject3D* w = ConvertLinear(r, SMALLF, 100.0f, 1);
  ASSERT_NE(w, nullptr);
  w->Calculate();
  const cgal_peer::Soup soup = cgal_peer::FromObject(*w);
  const cgal_peer::Surface sm = cgal_peer::Measure(soup);
  EXPECT_TRUE(sm.closed);
  EXPECT_FALSE(cgal_peer::SelfIntersects(soup));
  if (sm.closed) {
    EXPECT_NEAR(std::fabs(sm.volume), 25.0 * 0.5, 25.0 * 0.5 * 1e-4);
  }
  dispose(w);
  dispose(r);
  dispose(g);
}

TEST(ThicknessShell, MakeThickNessTurnsOnlyWithAResult) {
  CObject3D* bare = cloud({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  bare->Status = 0;
  const CVector n = bare->Vertices[0].Norm;
  EXPECT_EQ(MakeThickNess(bare, 1.0f), nullptr);
  EXPECT_EQ(bare->Vertices[0].Norm.y, n.y);
  dispose(bare);
  CObject3D* tri = mesh({{0, 0, 0}, {2, 0, 0}, {0, 0, 2}}, {0, 1, 2});
  const float before = tri->Vertices[0].Norm.y;
  tri->Status = 0;
  CObject3D* r = MakeThickNess(tri, 0.5f);
  ASSERT_NE(r, nullptr);
  // The offset goes opposite to the normals the surface had.
  EXPECT_NEAR(r->Vertices[3].Stok.y, -before, 1e-5f);
  dispose(r);
  dispose(tri);
}

// ---- mapping dispatch ----

// Three separate cubes of eight shared corners, with mapping from their
// positions; the faces of the second and third are selected.
CObject3D* mapped_cubes() {
  std::vector<CVector> v;
  std::vector<int> f;
  for (int c = 0; c < 3; c++) {
    for (int i = 0; i < 8; i++) v.push_back({float(3 * c + (i & 1)), float((i >> 1) & 1), float((i >> 2) & 1)});
    for (int t = 0; t < 12; t++)
      for (int k = 0; k < 3; k++) f.push_back(8 * c + kCube[t][k]);
  }
  CObject3D* o = mesh(v, f);
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Map = {0.1f * v[i].x, 0.1f * v[i].z}, o->Vertices[i].Fixed = 1;
  for (int t = 0; t < o->nFaces; t++) o->Faces[t].tag2 = t >= 12 ? 1 : 0;
  return o;
}

TEST(DispatchMap, ThresholdsAndWholeUnitShifts) {
  struct Case {
    int threshold;
    bool one_axis;
  };
  for (const Case& c : {Case{999, false}, Case{-1, false}, Case{-1, true}, Case{500, false}}) {
    CObject3D* o = mapped_cubes();
    pos_RAND = 0;
    CObject3D* r = c.one_axis ? DispatchMapCoord1(o, c.threshold) : DispatchMapCoord(o, c.threshold);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(pos_RAND, 4) << c.threshold;  // two draws a group
    ASSERT_EQ(r->nFaces, 36);
    ASSERT_EQ(r->nVertices, 24);
    EXPECT_EQ(r->Modified, 1);
    // The unselected cube first, unchanged; each group moved as one by
    // whole units.
    for (int g = 0; g < 3; g++) {
      const int at = 8 * g;
      const float du = r->Vertices[at].Map.x - o->Vertices[at].Map.x;
      const float dv = r->Vertices[at].Map.y - o->Vertices[at].Map.y;
      for (int i = at; i < at + 8; i++) {
        EXPECT_NEAR(r->Vertices[i].Stok.x, o->Vertices[i].Stok.x, 0);
        EXPECT_NEAR(r->Vertices[i].Map.x - o->Vertices[i].Map.x, du, 1e-6f);
        EXPECT_NEAR(r->Vertices[i].Map.y - o->Vertices[i].Map.y, dv, 1e-6f);
        EXPECT_EQ(r->Vertices[i].Fixed, 0);
      }
      EXPECT_NEAR(du, std::round(du), 1e-6f);
      EXPECT_NEAR(dv, std::round(dv), 1e-6f);
      if (g == 0 || c.threshold == 999) {
        EXPECT_EQ(du * du + dv * dv, 0.0f) << g;
      }
      if (g > 0 && c.threshold == -1) {
        EXPECT_NEAR(du, 1.0f, 1e-6f);  // largest u 0.7: along u
        EXPECT_NEAR(dv, c.one_axis ? 0.0f : 1.0f, 1e-6f);
      }
      if (g > 0 && c.threshold == 500) {
        EXPECT_NEAR(du, FILE_RAND[2 * (g - 1)] % 1000 > 500 ? 1.0f : 0.0f, 1e-6f);
        EXPECT_NEAR(dv, FILE_RAND[2 * (g - 1) + 1] % 1000 > 500 ? 1.0f : 0.0f, 1e-6f);
      }
    }
    for (int t = 0; t < r->nFaces; t++) EXPECT_EQ(r->Faces[t].tag2, 0);
    dispose(r);
    dispose(o);
  }
  // No selected face: a plain copy, no draw.
  CObject3D* o = mapped_cubes();
  for (int t = 0; t < o->nFaces; t++) o->Faces[t].tag2 = 0;
  pos_RAND = 0;
  CObject3D* r = DispatchMapCoord(o, -1);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(pos_RAND, 0);
  EXPECT_EQ(r->nFaces, 36);
  dispose(r);
  dispose(o);
}

TEST(DispatchMap, IsolatedAndDecalouze) {
  std::vector<CVector> v;
  std::vector<int> f;
  add_cube(v, f, {0, 0, 0});
  CObject3D* o = mesh(v, f);
  Isolated(o, 11);  // one piece of 12 faces
  for (int t = 0; t < o->nFaces; t++) EXPECT_EQ(o->Faces[t].tag2, 0);
  Isolated(o, 12);
  for (int t = 0; t < o->nFaces; t++) EXPECT_EQ(o->Faces[t].tag2, 1);
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = 0, o->Vertices[i].Fixed = i == 0 ? 2 : 1;
  Decalouze(o, {0, 0, 0}, {0, 1, 0}, 2.0f, 1);
  int moved = 0;
  for (int i = 0; i < o->nVertices; i++) moved += o->Vertices[i].Stok.y == 2.0f;
  int at_origin = 0;
  for (size_t i = 1; i < v.size(); i++) at_origin += v[i].NormeCarree() == 0;
  EXPECT_EQ(moved, at_origin);  // vertex 0 is of another group
  EXPECT_EQ(o->Vertices[0].Stok.y, 0.0f);
  dispose(o);
}

// ---- mapping layout ----

// G separate shared-corner cubes in a row, mapping from x and z.
CObject3D* cube_row(int G) {
  std::vector<CVector> v;
  std::vector<int> f;
  for (int c = 0; c < G; c++) {
    for (int i = 0; i < 8; i++) v.push_back({float(3 * c + (i & 1)), float((i >> 1) & 1), float((i >> 2) & 1)});
    for (int t = 0; t < 12; t++)
      for (int k = 0; k < 3; k++) f.push_back(8 * c + kCube[t][k]);
  }
  CObject3D* o = mesh(v, f);
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Map = {v[i].x * 0.37f + v[i].y * 0.11f, v[i].z + 0.2f * v[i].y};
  return o;
}

TEST(MappingGroups, EveryGroupInsideItsCell) {
  const int cases[][3] = {{1, 1, 1}, {2, 2, 1}, {5, 3, 2}, {12, 4, 3}, {17, 4, 5}};
  for (const auto& c : cases) {
    const MappingGrid grid = MappingGridFor(c[0]);
    EXPECT_EQ(grid.cols, c[1]) << c[0];
    EXPECT_EQ(grid.rows, c[2]) << c[0];
    for (int relaxed = 0; relaxed < 2; relaxed++) {
      CObject3D* o = cube_row(c[0]);
      if (relaxed) MappingParadize2(o);
      else MappingParts(o);
      for (int g = 1; g <= c[0]; g++) {
        float ul, vl, uh, vh;
        MappingCell(grid, g, ul, vl, uh, vh);
        float u0 = 9, u1 = -9, v0 = 9, v1 = -9;
        for (int i = 8 * (g - 1); i < 8 * g; i++) {
          EXPECT_EQ(o->Vertices[i].tag, g);
          const CVector2 m = o->Vertices[i].Map;
          u0 = std::fmin(u0, m.x), u1 = std::fmax(u1, m.x), v0 = std::fmin(v0, m.y), v1 = std::fmax(v1, m.y);
        }
        EXPECT_GE(u0, ul - 1e-5f) << c[0] << " " << g << " " << relaxed;
        EXPECT_LE(u1, uh + 1e-5f) << c[0] << " " << g;
        EXPECT_GE(v0, vl - 1e-5f) << c[0] << " " << g;
        EXPECT_LE(v1, vh + 1e-5f) << c[0] << " " << g;
        if (!relaxed) {
          EXPECT_NEAR(u0, ul, 1e-5f);  // stretched to fill the cell
          EXPECT_NEAR(v1, vh, 1e-5f);
        }
      }
      dispose(o);
    }
  }
  // A group without extent in v is centred in its cell along v.
  CObject3D* flat = mesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 2});
  for (int i = 0; i < 3; i++) flat->Vertices[i].Map = {float(i), 0.5f};
  MappingParts(flat);
  for (int i = 0; i < 3; i++) EXPECT_EQ(flat->Vertices[i].Map.y, 0.5f);
  EXPECT_EQ(flat->Vertices[1].Map.x, 0.5f);
  dispose(flat);
}

TEST(MappingGroups, DissociateTheSelection) {
  CObject3D* o = grid(2, [](float, float) { return 0.0f; });
  const int nv = o->nVertices;
  DissociateVerticesMappingSelected(o);  // nothing selected
  EXPECT_EQ(o->nVertices, nv);
  for (int t = 0; t < o->nFaces; t++) o->Faces[t].tag2 = t < 2 ? 1 : 0;
  DissociateVerticesMappingSelected(o);
  EXPECT_EQ(o->nFaces, 8);
  EXPECT_EQ(o->nVertices, 8 + 4);  // the other faces use 8 corners, the two faces 4 of their own
  for (int t = 0; t < 6; t++) EXPECT_EQ(o->Faces[t].tag2, 0);
  for (int t = 6; t < 8; t++) {
    EXPECT_EQ(o->Faces[t].tag2, 1);
    for (int c : {o->Faces[t].n0, o->Faces[t].n1, o->Faces[t].n2}) {
      EXPECT_GE(c, 8);
      EXPECT_EQ(o->Vertices[c].Fixed, 1);
    }
  }
  dispose(o);
}

// ---- outline-mesh treatments ----

TEST(MarchingPost, SmoothEqualsScipyWindowAverages) {
  if (!toolbox_test::have_module("scipy")) QOR_SKIP_OR_FAIL("python3-scipy is not installed");
  const int sizes[][2] = {{1, 1}, {7, 3}, {12, 12}, {300, 200}, {41, 97}};
  // Every map smoothed by one peer run, a line of hex each.
  unsigned x = 11;
  std::vector<std::vector<unsigned char>> maps;
  std::string args = "smooth";
  for (const auto& sz : sizes) {
    const int w = sz[0], h = sz[1];
    std::vector<unsigned char> map(size_t(w * h));
    for (auto& b : map) b = static_cast<unsigned char>((x = x * 1103515245u + 12345u) >> 16);
    const std::string raw(map.begin(), map.end());
    const std::string name = "map" + std::to_string(maps.size()) + ".raw";
    args += " " + temp_file(name, raw) + " " + std::to_string(w) + " " + std::to_string(h);
    maps.push_back(std::move(map));
  }
  std::istringstream lines(peer(args));
  for (size_t n = 0; n < maps.size(); n++) {
    const int w = sizes[n][0], h = sizes[n][1];
    std::vector<unsigned char>& map = maps[n];
    std::string want;
    ASSERT_TRUE(std::getline(lines, want)) << w << "x" << h;
    want += "\n";
    const std::vector<unsigned char> before = map;
    DiscreteSmooth(map.data(), w, h);
    static const char* hex = "0123456789abcdef";
    std::string got;
    for (unsigned char b : map) got += hex[b >> 4], got += hex[b & 15];
    EXPECT_EQ(got + "\n", want) << w << "x" << h;
    if (w == 1) {
      EXPECT_EQ(map, before);
    }
  }
}

// A quad over x, z in 0..1 with mapping (x, z), or three separate quads.
CObject3D* mapped_quads(int count) {
  std::vector<CVector> v;
  std::vector<int> f;
  for (int q = 0; q < count; q++) {
    const int b = int(v.size());
    for (int i = 0; i < 4; i++) v.push_back({float(3 * q + (i & 1)), 0, float(i >> 1)});
    for (int k : {0, 2, 1, 1, 2, 3}) f.push_back(b + k);
  }
  CObject3D* o = mesh(v, f);
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Map = {v[i].x - 3 * float(i / 4), v[i].z};
  return o;
}

TEST(MarchingPost, ReliefPassesClampsAndRefusals) {
  struct Case {
    int w, h;
    size_t length;  // 0: the whole picture
    float u;        // of vertex 0
    bool moves;
  };
  const Case cases[] = {{100, 50, 0, 0.0f, true}, {12, 12, 0, 0.0f, true},     {12, 12, 0, 7.0f, true},
                        {12, 12, 0, NAN, true},   {12, 12, 575, 0.0f, false}, {0, 12, 0, 0.0f, false},
                        {12, -1, 0, 0.0f, false}};
  for (const Case& c : cases) {
    const size_t n = size_t(std::max(c.w, 0)) * size_t(std::max(c.h, 0)) * 4;
    // Byte 0 of each pixel: 255 everywhere but the last pixel, 51.
    std::vector<char> img(std::max<size_t>(n, 4), char(255));
    if (n >= 4) img[n - 4] = char(51);
    CObject3D* o = mapped_quads(1);
    o->Vertices[0].Map.x = c.u;
    PostProcessMarching(o, img.data(), c.w, c.h, 1, c.length ? c.length : n);
    EXPECT_EQ(o->Modified, 1);
    const float last = c.w == 12 ? 51.0f / 255.0f : -1.0f;
    for (int i = 0; i < 4; i++) {
      if (!c.moves) {
        EXPECT_EQ(o->Vertices[i].Stok.y, 0.0f) << c.w << " " << c.length;
        continue;
      }
      // 12 x 12: no smoothing, u = v = 1 reads the last pixel (vertex 3).
      // u = 7 clamps to the last column, a NaN to the first: both white.
      if (c.w == 12) {
        EXPECT_NEAR(o->Vertices[i].Stok.y, i == 3 ? last : 1.0f, 1e-6f) << i;
      } else {
        EXPECT_GT(o->Vertices[i].Stok.y, 0.5f);
      }
    }
    dispose(o);
  }
}

TEST(MarchingPost, PieceTurnsDrawFromTheCLibrary) {
  CObject3D* o = mapped_quads(3);
  std::vector<CVector> before;
  for (int i = 0; i < o->nVertices; i++) before.push_back(o->Vertices[i].Stok);
  std::srand(17);
  int draws[6];
  for (int& d : draws) d = std::rand() % 360;
  std::srand(17);
  PostProcessMarching(o, nullptr, 0, 0, 2, 0);
  const int after = std::rand() % 360;
  std::srand(17);
  for (int i = 0; i < 6; i++) std::rand();
  EXPECT_EQ(after, std::rand() % 360);  // six values drawn
  for (int p = 0; p < 3; p++) {
    // Rigid about the centre: distances within the piece and the centre kept.
    CVector c0{0, 0, 0}, c1{0, 0, 0};
    for (int i = 4 * p; i < 4 * p + 4; i++) c0 += before[i], c1 += o->Vertices[i].Stok;
    EXPECT_NEAR((c0 - c1).Norme(), 0.0f, 1e-5f);
    for (int i = 4 * p; i < 4 * p + 4; i++)
      for (int j = i + 1; j < 4 * p + 4; j++)
        EXPECT_NEAR((o->Vertices[i].Stok - o->Vertices[j].Stok).Norme(), (before[i] - before[j]).Norme(), 1e-5f);
    CMatrix R;
    R.Id();
    R.RotationDegre(float(draws[2 * p]), 0.0f, float(draws[2 * p + 1]));
    const CVector want = Rotated(before[4 * p] - c0 * 0.25f, R) + c0 * 0.25f;
    EXPECT_NEAR((o->Vertices[4 * p].Stok - want).Norme(), 0.0f, 1e-4f) << p;
  }
  dispose(o);
  // Type 3 about the origin: one draw a piece; type 4 only numbers.
  o = mapped_quads(3);
  std::srand(5);
  PostProcessMarching(o, nullptr, 0, 0, 3, 0);
  for (int i = 0; i < o->nVertices; i++) EXPECT_NEAR(o->Vertices[i].Stok.Norme(), before[i].Norme(), 1e-4f);
  dispose(o);
  o = mapped_quads(3);
  PostProcessMarching(o, nullptr, 0, 0, 4, 0);
  for (int i = 0; i < o->nVertices; i++) EXPECT_EQ(o->Vertices[i].Stok.x, before[i].x);
  for (int t = 0; t < o->nFaces; t++) EXPECT_EQ(o->Faces[t].tag, 1 + t / 2);
  CObject3D* r = Rebuild(o);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->nFaces, 6);
  EXPECT_EQ(r->nVertices, 12);
  dispose(r);
  dispose(o);
}

}  // namespace meshcmds_test
