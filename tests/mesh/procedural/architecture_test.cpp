// Grids, arches, stairs and tunnels: the shapes' own reference values, the
// counts at and past their sound ranges, and closure checked by admesh.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <tuple>

#include "mesh/object3d.h"
#include "tests/support/support.h"

namespace {

struct Mesh : CObject3D {
  ~Mesh() { Free(); }
};

void ExpectAt(const CObject3D& o, int i, float x, float y, float z) {
  SCOPED_TRACE("vertex " + std::to_string(i));
  ASSERT_LT(i, o.nVertices);
  EXPECT_NEAR(o.Vertices[i].Stok.x, x, 1e-5f);
  EXPECT_NEAR(o.Vertices[i].Stok.y, y, 1e-5f);
  EXPECT_NEAR(o.Vertices[i].Stok.z, z, 1e-5f);
}

void ExpectFace(const CObject3D& o, int i, int a, int b, int c) {
  ASSERT_LT(i, o.nFaces);
  EXPECT_EQ(std::make_tuple(o.Faces[i].n0, o.Faces[i].n1, o.Faces[i].n2), std::make_tuple(a, b, c))
      << "face " << i;
}

TEST(Architecture, ReferenceValues) {
  Mesh g;
  Grid(&g, 2, 4, 3);
  ASSERT_EQ(g.nVertices, 16);
  ASSERT_EQ(g.nFaces, 18);
  ExpectAt(g, 5, -1.0f / 3, 0, -2.0f / 3);
  EXPECT_NEAR(g.Vertices[5].Map.x, 1.0f / 3, 1e-6f);
  EXPECT_NEAR(g.Vertices[5].Map.y, 1.0f / 3, 1e-6f);
  ExpectFace(g, 0, 0, 1, 5);
  for (int i = 0; i < g.nFaces; i++) EXPECT_NEAR(g.Faces[i].Norm.y, 1, 1e-6f) << "face " << i;

  Mesh a;
  a.Arc(2, 4, 2);
  ASSERT_EQ(a.nVertices, 32);
  ASSERT_EQ(a.nFaces, 20);
  ExpectAt(a, 0, -2, 4, -4);
  ExpectAt(a, 10, 0, -2, -4);
  ExpectFace(a, 16, 24, 25, 27);

  Mesh s;
  s.Escalier(3, 0.5f, 2, 2, 3, 0, 0);
  ASSERT_EQ(s.nVertices, 68);
  ASSERT_EQ(s.nFaces, 36);
  ExpectAt(s, 22, 2, 1.75f, -1);
  ExpectAt(s, 30, 1, 1.25f, -1);
  EXPECT_EQ(s.Vertices[30].Map.x, 0);
  EXPECT_EQ(s.Vertices[30].Map.y, 0);
  ExpectFace(s, 14, 28, 29, 31);

  // Winding: step k's start lies at k*f degrees around y at radius e + w/2.
  Mesh w;
  w.Escalier(3, 0.5f, 2, 2, 3, 4, 30);
  ExpectAt(w, 0, 0, -0.25f, 5);
  ExpectAt(w, 20, 5 * sinf(0.5235988f), 0.75f, 5 * cosf(0.5235988f));  // O(1) at yL(1)
}

struct CountCase {
  const char* label;
  std::function<void(CObject3D&)> build;
  int nv, nf;
};

class ArchCounts : public testing::TestWithParam<CountCase> {};

TEST_P(ArchCounts, MatchTheShapeOrGiveTheEmptyMesh) {
  const CountCase& c = GetParam();
  Mesh o;
  c.build(o);
  EXPECT_EQ(o.nVertices, c.nv);
  EXPECT_EQ(o.nFaces, c.nf);
  if (c.nv == 0) {
    EXPECT_EQ(o.Vertices, nullptr);
  }
  for (int i = 0; i < o.nFaces; i++)
    for (int k : {o.Faces[i].n0, o.Faces[i].n1, o.Faces[i].n2}) {
      ASSERT_GE(k, 0);
      ASSERT_LT(k, o.nVertices) << "face " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ArchCounts,
    testing::Values(CountCase{"Grid1", [](CObject3D& o) { Grid(&o, 1, 1, 1); }, 4, 2},
                    CountCase{"GridEmpty", [](CObject3D& o) { Grid(&o, 2, 4, -1); }, 0, 0},
                    CountCase{"Grid0", [](CObject3D& o) { Grid(&o, 2, 4, 0); }, 0, 0},
                    CountCase{"GridNeg", [](CObject3D& o) { Grid(&o, 2, 4, -7); }, 0, 0},
                    CountCase{"GridHuge", [](CObject3D& o) { Grid(&o, 2, 4, 1 << 30); }, 0, 0},
                    CountCase{"Arc1", [](CObject3D& o) { o.Arc(1, 1, 1); }, 24, 12},
                    CountCase{"Arc0", [](CObject3D& o) { o.Arc(1, 1, 0); }, 0, 0},
                    CountCase{"Arc1Shape", [](CObject3D& o) { o.Arc1(1, 3, 1, 5); }, 56, 44},
                    CountCase{"Arc1Neg", [](CObject3D& o) { o.Arc1(1, 3, 1, -1); }, 0, 0},
                    CountCase{"Arc0Shape", [](CObject3D& o) { o.Arc0(1, 1, 4); }, 20, 36},
                    CountCase{"Arc0Zero", [](CObject3D& o) { o.Arc0(1, 1, 0); }, 0, 0},
                    CountCase{"Escalier2", [](CObject3D& o) { o.Escalier(3, 1, 2, 2, 2, 0, 0); }, 46, 24},
                    CountCase{"Escalier1", [](CObject3D& o) { o.Escalier(3, 1, 2, 2, 1, 0, 0); }, 0, 0},
                    CountCase{"EscalierHuge",
                              [](CObject3D& o) { o.Escalier(3, 1, 2, 2, 1 << 28, 0, 0); }, 0, 0},
                    CountCase{"Escalier2_4", [](CObject3D& o) { o.Escalier2(3, 1, 2, 2, 4, 0, 0); }, 84, 48},
                    CountCase{"Escalier2_1", [](CObject3D& o) { o.Escalier2(3, 1, 2, 2, 1, 0, 0); }, 0, 0},
                    CountCase{"Tunnel0", [](CObject3D& o) { o.Tunnel(2, 3, 4, 0); }, 12, 4},
                    CountCase{"Tunnel3", [](CObject3D& o) { o.Tunnel(2, 3, 4, 3); }, 48, 28},
                    CountCase{"TunnelNeg", [](CObject3D& o) { o.Tunnel(2, 3, 4, -1); }, 0, 0},
                    CountCase{"Tunnel2_1", [](CObject3D& o) { o.Tunnel2(2, 3, 4, 1); }, 12, 4},
                    CountCase{"Tunnel2_2", [](CObject3D& o) { o.Tunnel2(2, 3, 4, 2); }, 0, 0},
                    CountCase{"Tunnel2_0", [](CObject3D& o) { o.Tunnel2(2, 3, 4, 0); }, 0, 0},
                    CountCase{"Tunnel2_5", [](CObject3D& o) { o.Tunnel2(2, 3, 4, 5); }, 36, 20}),
    [](const testing::TestParamInfo<CountCase>& i) { return std::string(i.param.label); });

TEST(Architecture, Tunnel2KeepsTheNameOthersNameOBJ) {
  Mesh o;
  strcpy(o.Name, "Hall");
  o.Tunnel2(2, 3, 4, 5);
  EXPECT_STREQ(o.Name, "Hall");
  o.Tunnel(2, 3, 4, 5);
  EXPECT_STREQ(o.Name, "OBJ");
}

// A generator run on an object that holds a mesh releases it first: the
// sanitizer build reports the old arrays as leaked otherwise.
TEST(Architecture, RegeneratingReleasesTheOldMesh) {
  Mesh o;
  o.Tunnel(2, 3, 4, 6);
  o.Arc(1, 1, 3);
  EXPECT_EQ(o.nVertices, 40);
  o.Cube(1, 1, 1);
  EXPECT_EQ(o.nVertices, 8);
  Grid(&o, 1, 1, -1);
  EXPECT_EQ(o.nVertices, 0);
  EXPECT_EQ(o.Faces, nullptr);
}

// By positions, each edge is used once each way; the count of edges without
// their reverse.
int UnpairedEdges(const CObject3D& o) {
  std::map<std::tuple<float, float, float, float, float, float>, int> uses;
  auto key = [&](int a, int b) {
    const CVector &p = o.Vertices[a].Stok, &q = o.Vertices[b].Stok;
    return std::make_tuple(p.x, p.y, p.z, q.x, q.y, q.z);
  };
  for (int i = 0; i < o.nFaces; i++) {
    const int c[3] = {o.Faces[i].n0, o.Faces[i].n1, o.Faces[i].n2};
    for (int k = 0; k < 3; k++) uses[key(c[k], c[(k + 1) % 3])]++;
  }
  int bad = 0;
  for (const auto& [e, n] : uses) {
    auto [ax, ay, az, bx, by, bz] = e;
    auto r = uses.find(std::make_tuple(bx, by, bz, ax, ay, az));
    bad += n != 1 || r == uses.end() || r->second != 1;
  }
  return bad;
}

// Disconnected edges of the mesh written as binary STL, by admesh's exact
// check; -1 when admesh cannot run.
int AdmeshOpenEdges(const CObject3D& o) {
  char path[] = "/tmp/qor-arch-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return -1;
  FILE* f = fdopen(fd, "wb");
  char header[80] = {};
  fwrite(header, 1, 80, f);
  uint32_t n = (uint32_t)o.nFaces;
  fwrite(&n, 4, 1, f);
  for (int i = 0; i < o.nFaces; i++) {
    float zero[3] = {0, 0, 0};
    fwrite(zero, 4, 3, f);
    for (int c : {o.Faces[i].n0, o.Faces[i].n1, o.Faces[i].n2}) fwrite(&o.Vertices[c].Stok, 4, 3, f);
    uint16_t attr = 0;
    fwrite(&attr, 2, 1, f);
  }
  fclose(f);
  std::string out = qor_test::run_output(std::string("admesh -e ") + path + " 2>/dev/null");
  remove(path);
  int total = 0, seen = 0;
  for (int k = 1; k <= 3; k++) {
    char k_text[64];
    snprintf(k_text, sizeof k_text, "Facets with %d disconnected edge", k);
    size_t at = out.find(k_text);
    if (at == std::string::npos) continue;
    size_t colon = out.find(':', at);
    if (colon == std::string::npos) continue;
    total += k * atoi(out.c_str() + colon + 1);
    seen++;
  }
  return seen == 3 ? total : -1;
}

TEST(Architecture, ClosedShapesAreWatertight) {
  const std::pair<const char*, std::function<void(CObject3D&)>> shapes[] = {
      {"Arc", [](CObject3D& o) { o.Arc(2, 1, 7); }},
      {"Arc1", [](CObject3D& o) { o.Arc1(1, 2.5f, 0.5f, 4); }},
      {"Arc0", [](CObject3D& o) { o.Arc0(2, 1, 6); }},
      {"Tunnel", [](CObject3D& o) { o.Tunnel(2, 3, 4, 4); }},
      {"Tunnel2", [](CObject3D& o) { o.Tunnel2(2, 3, 4, 6); }},
  };
  if (!qor_test::have_tool("admesh")) QOR_SKIP_OR_FAIL("admesh not available");
  for (const auto& [label, build] : shapes) {
    SCOPED_TRACE(label);
    Mesh o;
    build(o);
    EXPECT_EQ(UnpairedEdges(o), 0);
    EXPECT_EQ(AdmeshOpenEdges(o), 0);
  }
}

}  // namespace
