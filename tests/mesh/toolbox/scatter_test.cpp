// The scatter over ground faces against numpy's running count, the blade
// mesh and the feather (admesh finds no degenerate facets), the vertex
// card clouds, and the quadrant tagging of the split.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <vector>

#include "foundation/random.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/grass_mesh.h"
#include "mesh/toolbox/plume.h"
#include "mesh/toolbox/vertex_cards.h"
#include "mesh/toolbox/xz_grid.h"
#include "peers.h"
#include "tests/support/admesh.h"

namespace {

using toolbox_test::dispose;
using toolbox_test::numbers;
using toolbox_test::scatter_peer;

// A soup of n separate random triangles in a 20 x 20 area, lying roughly
// flat, with their transformed positions and normals computed.
CObject3D* soup(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> at(-10, 10), dy(-0.5f, 0.5f), edge(0.2f, 2.5f);
  auto* o = new CObject3D();
  o->Init(3 * n, n);
  for (int f = 0; f < n; f++) {
    const CVector c{at(rng), dy(rng), at(rng)};
    o->Vertices[3 * f].Stok = c;
    o->Vertices[3 * f + 1].Stok = c + CVector{edge(rng), dy(rng), 0};
    o->Vertices[3 * f + 2].Stok = c + CVector{0, dy(rng), edge(rng)};
    o->Faces[f].Init(3 * f, 3 * f + 1, 3 * f + 2);
  }
  o->SetFaces();
  o->CalculateNormals(-1);
  o->Calculate();
  return o;
}

std::string triangles_file(const CObject3D* o, const char* name) {
  std::ostringstream out;
  out.precision(9);
  for (int f = 0; f < o->nFaces; f++) {
    for (int c : {o->Faces[f].n0, o->Faces[f].n1, o->Faces[f].n2})
      out << o->Vertices[c].Calc.x << " " << o->Vertices[c].Calc.y << " " << o->Vertices[c].Calc.z << " ";
    out << "\n";
  }
  return toolbox_test::temp_file(name, out.str());
}

// Barycentric coordinates of p on face f of o (its transformed positions).
void barycentric(const CObject3D* o, int f, const CVector& p, double& u, double& v) {
  const CVector a = o->Vertices[o->Faces[f].n0].Calc, b = o->Vertices[o->Faces[f].n1].Calc,
                c = o->Vertices[o->Faces[f].n2].Calc;
  const CVector e1 = b - a, e2 = c - a, d = p - a;
  const double d11 = dot(e1, e1), d12 = dot(e1, e2), d22 = dot(e2, e2), d1 = dot(d, e1), d2 = dot(d, e2);
  const double det = d11 * d22 - d12 * d12;
  u = (d22 * d1 - d12 * d2) / det;
  v = (d11 * d2 - d12 * d1) / det;
}

TEST(ScatterWalk, CountsMatchNumpyAndRootsLieOnTheirFaces) {
  if (!toolbox_test::have_module("numpy")) QOR_SKIP_OR_FAIL("python3-numpy is not installed");
  CObject3D* ground = soup(300, 5);
  const std::string path = triangles_file(ground, "scatter_soup.txt");
  // The factors of the grass (density 37, width 3), the impostors (density
  // 50, radius 0.7) and the fur (density 120).
  struct Case {
    const char* what;
    float f[3];
  } cases[] = {{"grass", {37 * 0.15f, 0.40000004f, 1.0f / 3}},
               {"impostors", {50 * 0.15f, 0.01f, 1.0f / 0.7f}},
               {"fur", {120 * 0.0015f, 1, 1}}};
  for (const Case& c : cases) {
    ScatterWalk walk;
    for (int k = 0; k < 3; k++) walk.factors[k] = c.f[k];
    walk.limit = 1 << 30;
    std::vector<ScatterRecord> out;
    pos_RAND = 0;
    ASSERT_TRUE(ScatterOnFaces(*ground, walk, out)) << c.what;
    char args[160];
    std::snprintf(args, sizeof args, " %.9g %.9g %.9g", double(c.f[0]), double(c.f[1]), double(c.f[2]));
    const std::vector<long> want = numbers<long>(scatter_peer("count " + path + args));
    ASSERT_EQ(want.size(), size_t(ground->nFaces) + 1) << c.what;
    EXPECT_EQ(long(out.size()), want[0]) << c.what;
    std::vector<long> perFace(size_t(ground->nFaces), 0);
    for (const ScatterRecord& r : out) {
      ASSERT_GE(r.face, 0);
      perFace[size_t(r.face)]++;
      double u, v;
      barycentric(ground, r.face, r.position, u, v);
      EXPECT_GE(u, -1e-5) << c.what;
      EXPECT_GE(v, -1e-5) << c.what;
      EXPECT_LE(u + v, 1 + 1e-5) << c.what;
      EXPECT_NEAR(r.normal.Norme(), 1.0f, 1e-5f);
    }
    for (int f = 0; f < ground->nFaces; f++) EXPECT_EQ(perFace[size_t(f)], want[size_t(f) + 1]) << c.what << " face " << f;
    // Two draws per candidate from the start of the shared table.
    EXPECT_EQ(pos_RAND, int(2 * out.size()));
  }
  dispose(ground);
}

TEST(ScatterWalk, DrawsAndKeepRule) {
  CObject3D* ground = soup(1, 1);
  ScatterWalk walk;
  walk.factors[0] = 10.0f / cross(ground->Vertices[1].Calc - ground->Vertices[0].Calc,
                                   ground->Vertices[2].Calc - ground->Vertices[0].Calc).Norme();
  walk.factors[0] *= 1.05f;  // 10.5 on the only face: ten candidates
  walk.thirdDraw = true;
  walk.discardAfter = 2;
  walk.limit = 100;
  std::vector<int> thirds;
  walk.keep = [&thirds](bool, const CVector&, int third) {
    thirds.push_back(third);
    return third % 2 == 0;
  };
  std::vector<ScatterRecord> out;
  pos_RAND = 0;
  ASSERT_TRUE(ScatterOnFaces(*ground, walk, out));
  // Five draws per candidate; the third of the first is entry 2 of the
  // shared table (41, 18467, 6334, ...).
  ASSERT_EQ(thirds.size(), 10u);
  EXPECT_EQ(pos_RAND, 50);
  EXPECT_EQ(thirds[0], 6334);
  EXPECT_EQ(thirds[1], FILE_RAND[7]);
  size_t even = 0;
  for (int t : thirds) even += t % 2 == 0;
  EXPECT_EQ(out.size(), even);
  // The first place: u from 41, v from 18467.
  const float u = 41 * 0.0001f, v = (1 - u) * (18467 % 10000) * 0.0001f;
  const CVector V0 = ground->Vertices[0].Calc;
  const CVector want = V0 + u * (ground->Vertices[1].Calc - V0) + v * (ground->Vertices[2].Calc - V0);
  if (thirds[0] % 2 == 0) {
    EXPECT_NEAR((out[0].position - want).Norme(), 0, 1e-6f);
  }
  // A limit below the count refuses the walk.
  ASSERT_GE(even, 1u);
  walk.limit = int64_t(even) - 1;
  out.clear();
  pos_RAND = 0;
  EXPECT_FALSE(ScatterOnFaces(*ground, walk, out));
  EXPECT_TRUE(out.empty());
  // A face carrying more candidates than a float count can step through.
  walk.factors[0] = 1e30f;
  walk.limit = GRASS_MAX_BLADES;
  EXPECT_FALSE(ScatterOnFaces(*ground, walk, out));
  dispose(ground);
}

std::vector<ScatterRecord> upright_blades(int n) {
  std::vector<ScatterRecord> out;
  for (int i = 0; i < n; i++) out.push_back({CVector{float(i % 5), 0, float(i / 5)}, CVector{0, -1, 0}, 0});
  return out;
}

TEST(GrassBladeMesh, CountsPerQuadSwitchesAndDraws) {
  struct Case {
    bool q1, q2;
    int vertices, faces;
  } cases[] = {{true, true, 16, 8}, {true, false, 8, 4}, {false, true, 8, 4}, {false, false, 8, 4}};
  for (const Case& c : cases) {
    pos_RAND = 0;
    CObject3D* o = GrassBladeMesh(upright_blades(12), 5, 40, 80, -1.0f, c.q1, c.q2);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->nVertices, 12 * c.vertices);
    EXPECT_EQ(o->nFaces, 12 * c.faces);
    EXPECT_EQ(pos_RAND, 4 * 12);
    EXPECT_STREQ(o->Name, "GRASS");
    for (int f = 0; f < o->nFaces; f++) {
      EXPECT_EQ(o->Faces[f].nT, 5);
      EXPECT_EQ(o->Faces[f].flag, 1);
    }
    if (!c.q1 && !c.q2) {
      // No quad is built: every face is left at vertex 0.
      for (int f = 0; f < o->nFaces; f++) EXPECT_EQ(o->Faces[f].n0 + o->Faces[f].n1 + o->Faces[f].n2, 0);
    } else if (admesh_installed()) {
      const AdmeshReport r = admesh_report(o, testing::TempDir() + "blades.stl");
      EXPECT_EQ(r.facets, o->nFaces);
      EXPECT_EQ(r.degenerate, 0);
    }
    dispose(o);
  }
}

TEST(GrassBladeMesh, BladeShape) {
  // One blade at the origin standing along up with aspect -1: width 1 (40
  // fortieths) times 0.7..1.0, height 2 times the same factor, pointing to
  // negative y; the mesh is centred on its box.
  pos_RAND = 0;
  CObject3D* o = GrassBladeMesh(upright_blades(1), 0, 40, 80, -1.0f, true, false);
  ASSERT_NE(o, nullptr);
  const float s = float(FILE_RAND[0] % 10000) * 0.000030000001f + 0.7f;
  CVector mini, maxi;
  Box(o, mini, maxi);
  EXPECT_NEAR(maxi.y - mini.y, 2 * s, 1e-5f);
  // Front quad at half width w, back quad at w + S.
  const float halfWidth = (o->Vertices[0].Stok - o->Vertices[1].Stok).Norme() / 2;
  EXPECT_NEAR(halfWidth, s, 1e-5f);
  EXPECT_NEAR((o->Vertices[4].Stok - o->Vertices[5].Stok).Norme() / 2, s + SMALLF3, 1e-5f);
  // The normal times the negative aspect carries the top to larger y; the
  // root stays at y = 0 in the scene, the position being the box centre.
  EXPECT_NEAR(o->Coo.y + mini.y, 0, 1e-5f);
  EXPECT_GT(o->Coo.y, 0);
  dispose(o);
}

TEST(TagQuadrantGroups, GroupsTakeTheirLowestQuadrant) {
  // Three groups of four faces: one wholly in quadrant 4, one with a face
  // in quadrant 2 and the rest in 3, one on the x = 0 line keeping tag 9.
  auto* o = new CObject3D();
  o->Init(36, 12);
  const CVector centres[12] = {{1, 0, 1},  {1, 0, 2},  {2, 0, 1},  {2, 0, 2},  {-1, 0, 1}, {1, 0, -1},
                               {-1, 0, 2}, {-2, 0, 1}, {0, 0, 1},  {0, 0, -1}, {0, 0, 2},  {0, 0, 3}};
  for (int f = 0; f < 12; f++) {
    for (int k = 0; k < 3; k++) o->Vertices[3 * f + k].Stok = centres[f];
    o->Faces[f].Init(3 * f, 3 * f + 1, 3 * f + 2);
    o->Faces[f].tag = 9;
  }
  TagQuadrantGroups(o, 4);
  const int want[12] = {4, 4, 4, 4, 2, 2, 2, 2, 9, 9, 9, 9};
  for (int f = 0; f < 12; f++) EXPECT_EQ(o->Faces[f].tag, want[f]) << f;
  dispose(o);
}

TEST(Plume, FeatherShape) {
  CObject3D* o = Plume(0.5f, 2);
  ASSERT_EQ(o->nVertices, 16);
  ASSERT_EQ(o->nFaces, 12);
  EXPECT_STREQ(o->Name, "OBJ");
  const CVector want[8] = {{-0.5f, 0, 0},   {0.5f, 0, 0},    {-0.5f, 2, 0.5f}, {0.5f, 2, 0.5f},
                           {-0.5f, 2, 1.0f}, {0.5f, 2, 1.0f}, {-0.5f, 2, 1.5f}, {0.5f, 2, 1.5f}};
  for (int i = 0; i < 8; i++) {
    EXPECT_EQ(o->Vertices[i].Stok.x, want[i].x);
    EXPECT_EQ(o->Vertices[i].Stok.y, want[i].y);
    EXPECT_EQ(o->Vertices[i].Stok.z, want[i].z);
    EXPECT_NEAR(o->Vertices[i + 8].Stok.y, want[i].y + SMALLF3, 1e-6f);
  }
  EXPECT_EQ(o->Faces[6].n0, 10);
  if (admesh_installed()) {
    EXPECT_EQ(admesh_report(o, testing::TempDir() + "plume.stl").degenerate, 0);
  }
  dispose(o);
}

TEST(PlumeMatrix, RowsAndRefusals) {
  CMatrix M;
  EXPECT_FALSE(PlumeMatrix({0, 0, 0}, {0, -1, 0}, {0, 0, 0}, 0, M));
  EXPECT_FALSE(PlumeMatrix({0, 0, 0}, {0, -1, 0}, {0, 3, 0}, 0, M));
  ASSERT_TRUE(PlumeMatrix({1, 2, 3}, {0, -2, 0}, {0, 0, 5}, 0, M));
  // K = D x N = (0, 0, 1) x (0, -1, 0) = (1, 0, 0); rows (K.x, N.x, D.x) ...
  const float want[12] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0};
  for (int i = 0; i < 12; i++) EXPECT_NEAR(M.m[i], want[i], 1e-6f) << i;
  EXPECT_EQ(M.getTranslation().x, 1.0f);
  EXPECT_EQ(M.getTranslation().z, 3.0f);
}

// A 10 x 10 vertex grid (100 vertices, 162 faces) in the xz plane.
CObject3D* hundred() {
  auto* o = new CObject3D();
  Grid(o, 9, 9, 9);
  return o;
}

TEST(VertexCards, CountsPerKind) {
  CObject3D* src = hundred();
  ASSERT_EQ(src->nVertices, 100);
  struct Case {
    CardKind kind;
    int vertices, faces;
  } cases[] = {{CardKind::Star, 2400, 1200}, {CardKind::VerticalStar, 1600, 800}, {CardKind::Quad, 400, 200}};
  for (const Case& c : cases) {
    CObject3D* cloud = BuildVertexCards(src, c.kind, 0, CardKeys{});
    ASSERT_NE(cloud, nullptr);
    EXPECT_EQ(cloud->nVertices, c.vertices);
    EXPECT_EQ(cloud->nFaces, c.faces);
    if (c.kind != CardKind::Quad && admesh_installed()) {
      EXPECT_EQ(admesh_report(cloud, testing::TempDir() + "cards.stl").degenerate, 0);
    }
    dispose(cloud);
  }
  EXPECT_EQ(BuildVertexCards(src, CardKind::Star, -1, CardKeys{}), nullptr);
  auto* bare = new CObject3D();
  bare->Init(5, 0);
  EXPECT_EQ(BuildVertexCards(bare, CardKind::Star, 0, CardKeys{}), nullptr);
  dispose(bare);
  dispose(src);
}

TEST(VertexCards, StarsWithoutKeysSitAxisAlignedOnTheirVertices) {
  CObject3D* src = hundred();
  // The grid's faces have legs of 1 and a diagonal of sqrt 2: L = sqrt 2.
  const float k = 0.25f * std::sqrt(2.0f);
  CObject3D* cloud = BuildVertexCards(src, CardKind::Star, 0, CardKeys{});
  ASSERT_NE(cloud, nullptr);
  for (int v = 0; v < src->nVertices; v++) {
    CVector mean{0, 0, 0};
    for (int i = 0; i < 24; i++) mean += cloud->Vertices[24 * v + i].Stok;
    mean = mean * (1.0f / 24);
    EXPECT_NEAR((mean - src->Vertices[v].Stok).Norme(), 0, 1e-5f) << v;
    // Vertex 0 of the template is (2, 0, -2).
    const CVector d = cloud->Vertices[24 * v].Stok - src->Vertices[v].Stok;
    EXPECT_NEAR(d.x, 2 * k, 1e-5f);
    EXPECT_NEAR(d.y, 0, 1e-5f);
    EXPECT_NEAR(d.z, -2 * k, 1e-5f);
  }
  dispose(cloud);
  // Level 2 sits on the twice split mesh, which holds the source's vertices.
  cloud = BuildVertexCards(src, CardKind::Quad, 2, CardKeys{});
  ASSERT_NE(cloud, nullptr);
  CObject3D* once = src->Tesselate2();
  CObject3D* twice = once->Tesselate2();
  EXPECT_EQ(cloud->nVertices, 4 * twice->nVertices);
  for (int v = 0; v < src->nVertices; v++) {
    bool found = false;
    for (int i = 0; i < cloud->nVertices && !found; i += 4) found = (cloud->Vertices[i].Stok - src->Vertices[v].Stok).Norme() < 1e-6f;
    EXPECT_TRUE(found) << v;
  }
  dispose(once);
  dispose(twice);
  dispose(cloud);
  dispose(src);
}

}  // namespace

namespace {

TEST(XZGrid, CandidatesHoldEveryRectangleThroughThePointInOrder) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> at(-50, 50), size(0, 6);
  std::vector<XZRect> rects;
  for (int i = 0; i < 3000; i++) {
    const float x = at(rng), z = at(rng);
    rects.push_back({x, x + size(rng), z, z + size(rng)});
  }
  rects.push_back({1, 0, 1, 0});  // empty: never a candidate
  const XZGrid grid(rects);
  for (int q = 0; q < 2000; q++) {
    // Queries inside, on rectangle corners and outside the grid.
    const XZRect& r = rects[size_t(q) % 3000];
    const float x = q % 3 == 0 ? r.maxX : at(rng) * 1.1f, z = q % 3 == 0 ? r.minZ : at(rng) * 1.1f;
    const int *first, *last;
    grid.Candidates(x, z, first, last);
    std::vector<int> got(first, last);
    EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
    for (size_t i = 0; i < rects.size(); i++) {
      const XZRect& c = rects[i];
      if (c.minX <= x && x <= c.maxX && c.minZ <= z && z <= c.maxZ) {
        EXPECT_TRUE(std::binary_search(got.begin(), got.end(), int(i))) << q << " " << i;
      }
    }
  }
}

}  // namespace

namespace {

TEST(VertexCards, HeldKeysJitterTurnAndWidenWithinBounds) {
  CObject3D* src = hundred();
  const float L = std::sqrt(2.0f) * 1.5f;  // right Shift enlarges the star cards
  CardKeys keys;
  keys.rightShift = true;
  std::srand(7);
  CObject3D* cloud = BuildVertexCards(src, CardKind::Star, 0, keys);
  ASSERT_NE(cloud, nullptr);
  for (int v = 0; v < src->nVertices; v++) {
    CVector mean{0, 0, 0};
    for (int i = 0; i < 24; i++) mean += cloud->Vertices[24 * v + i].Stok;
    mean = mean * (1.0f / 24);
    const CVector d = mean - src->Vertices[v].Stok;
    EXPECT_LE(std::fabs(d.x), 0.5f * L + 1e-5f);
    EXPECT_LE(std::fabs(d.z), 0.5f * L + 1e-5f);
    EXPECT_NEAR(d.y, 0, 1e-5f);
    // A turn keeps the card's size: its first corner lies 0.5 L sqrt 2 out.
    EXPECT_NEAR((cloud->Vertices[24 * v].Stok - mean).Norme(), 0.5f * L * std::sqrt(2.0f), 1e-4f);
  }
  dispose(cloud);
  // Left Control widens x and z by 1.5 about the vertex.
  keys = CardKeys{};
  keys.leftControl = true;
  cloud = BuildVertexCards(src, CardKind::Star, 0, keys);
  ASSERT_NE(cloud, nullptr);
  const float k = 0.25f * std::sqrt(2.0f);
  const CVector d = cloud->Vertices[0].Stok - src->Vertices[0].Stok;
  EXPECT_NEAR(d.x, 3 * k, 1e-5f);
  EXPECT_NEAR(d.z, -3 * k, 1e-5f);
  dispose(cloud);
  // Left Shift turns vertical stars by at most 40 degrees off upright.
  keys = CardKeys{};
  keys.leftShift = true;
  cloud = BuildVertexCards(src, CardKind::VerticalStar, 0, keys);
  ASSERT_NE(cloud, nullptr);
  EXPECT_EQ(cloud->nVertices, 1600);
  dispose(cloud);
  dispose(src);
}

}  // namespace
