// The face-selection growers: normal-continuous regions and plain patches
// checked against scipy's connected components, the normal walk against a
// python walk in the recursion's order, the one-ring and notch growers on
// small meshes, and a 100,000-face patch on a worker-sized stack.
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/editing/proximity_tags.h"
#include "mesh/object3d.h"
#include "tests/mesh/bsp/solids.h"
#include "tests/support/peer_server.h"
#include "tests/support/support.h"

namespace {

struct GrowFree {
  void operator()(CObject3D* o) const { solids::Release(o); }
};
using GrowMesh = std::unique_ptr<CObject3D, GrowFree>;

// Every face with three corners of its own, so that only coinciding
// positions join faces.
solids::Soup Unwelded(const solids::Soup& s) {
  solids::Soup out;
  for (int i : s.idx) {
    out.idx.push_back(int(out.p.size()));
    out.p.push_back(s.p[size_t(i)]);
  }
  return out;
}

void Append(solids::Soup& s, const solids::Soup& t) {
  const int base = int(s.p.size());
  s.p.insert(s.p.end(), t.p.begin(), t.p.end());
  for (int i : t.idx) s.idx.push_back(base + i);
}

// An n x n grid of quads facing up (+y) over [0, n] x [0, n], heights from
// h(x, z).
template <class Height>
solids::Soup Sheet(int n, Height h, float x0 = 0) {
  solids::Soup s;
  for (int j = 0; j <= n; j++)
    for (int i = 0; i <= n; i++) s.p.push_back({x0 + float(i), h(float(i), float(j)), float(j)});
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      const int a = j * (n + 1) + i, b = a + 1, c = b + n + 1, d = a + n + 1;
      solids::Quad(s, a, d, c, b);
    }
  return s;
}

int Selected(const CObject3D* o) {
  int n = 0;
  for (int f = 0; f < o->nFaces; f++) n += o->Faces[f].tag2 != 0;
  return n;
}

const char* Python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3 " : "python3 "; }

bool HaveScipy() { return qor_test::have_python_modules("scipy"); }

std::string Reference(const char* mode, const std::string& path) {
  const std::string out =
      qor_peer::Output(std::string(Python()) + QOR_SOURCE_DIR "/tests/mesh/editing/normal_regions.py " + mode + " " + path);
  std::remove(path.c_str());
  return out;
}

void WriteVector(std::ostream& out, const CVector& v) {
  char b[96];
  std::snprintf(b, sizeof b, " %.9g %.9g %.9g", double(v.x), double(v.y), double(v.z));
  out << b;
}

// The python components of the mesh: plain labels, then normal-cut labels.
bool Components(const CObject3D* o, std::vector<int>& plain, std::vector<int>& cut) {
  const std::string path = testing::TempDir() + "qor_normal_regions.txt";
  {
    std::ofstream out(path);
    out << o->nFaces << "\n";
    for (int f = 0; f < o->nFaces; f++) {
      const CFace& F = o->Faces[f];
      for (int c : {F.n0, F.n1, F.n2}) WriteVector(out, o->Vertices[c].Stok);
      WriteVector(out, F.Norm);
      out << "\n";
    }
  }
  std::istringstream in(Reference("components", path));
  plain.assign(size_t(o->nFaces), -1);
  cut.assign(size_t(o->nFaces), -1);
  for (int& v : plain) in >> v;
  for (int& v : cut) in >> v;
  return bool(in);
}

// A mix of patches: a box (90-degree creases), a coarse sphere (some edges
// past 20 degrees), a torus of 12 sides (every ring edge a crease), and a
// sheet with a ridge and gentle waves, its faces unwelded.
solids::Soup Mix() {
  solids::Soup s;
  Append(s, solids::Box({0, 0, 0}, {2, 1, 1}, 3));
  Append(s, solids::Sphere({6, 0, 0}, 1, 7, 11));
  Append(s, solids::Torus({0, 6, 0}, 2, 0.5f, 24, 12));
  Append(s, Unwelded(Sheet(
                16, [](float x, float z) { return 0.8f * std::fabs(x - 8) + 0.1f * std::sin(z * 0.7f); }, 10)));
  return s;
}

TEST(ProximityTags, SameNormalsGrowOverSmoothSurfaces) {
  struct Case {
    const char* what;
    solids::Soup soup;
    int seed;
    int expected;  // faces selected afterwards; -1: every face
  };
  const Case cases[] = {
      {"cube: the face and its coplanar partner", solids::WeldedCube(), 4, 2},
      {"fine sphere: all of it", solids::Sphere({0, 0, 0}, 1, 40, 80), 1000, -1},
      {"unwelded fine sphere: all of it", Unwelded(solids::Sphere({0, 0, 0}, 1, 40, 80)), 1000, -1},
  };
  for (const Case& c : cases) {
    GrowMesh o(solids::ToMesh(c.soup));
    o->Faces[c.seed].tag2 = 1;
    SelectContinuousSameNormals(o.get());
    EXPECT_EQ(Selected(o.get()), c.expected < 0 ? o->nFaces : c.expected) << c.what;
    EXPECT_EQ(o->Faces[c.seed].tag2, 1) << c.what;
  }
  // A selected face whose normal is degenerate drops out and grows nothing.
  GrowMesh o(solids::ToMesh(solids::WeldedCube()));
  o->Faces[4].tag2 = 1;
  o->Faces[4].Norm = CVector{0, 0, 0};
  SelectContinuousSameNormals(o.get());
  EXPECT_EQ(Selected(o.get()), 0);
}

TEST(ProximityTags, SameNormalsRegionsAreScipyComponents) {
  if (!HaveScipy()) QOR_SKIP_OR_FAIL("python3-scipy is not installed");
  GrowMesh o(solids::ToMesh(Mix()));
  std::vector<int> plain, cut;
  ASSERT_TRUE(Components(o.get(), plain, cut));
  // Seeds spread over the mesh; the expected selection is every component
  // of the cut graph holding a seed.
  std::set<int> seeded;
  for (int f = 0; f < o->nFaces; f += 37) {
    o->Faces[f].tag2 = 1;
    seeded.insert(cut[size_t(f)]);
  }
  SelectContinuousSameNormals(o.get());
  int expected = 0;
  for (int f = 0; f < o->nFaces; f++) {
    const bool want = seeded.count(cut[size_t(f)]) != 0;
    expected += want;
    EXPECT_EQ(o->Faces[f].tag2 != 0, want) << "face " << f;
  }
  // The cut really cuts: not everything, and more than the seeds.
  EXPECT_LT(expected, o->nFaces);
  EXPECT_GT(expected, int(seeded.size()));
}

TEST(ProximityTags, TagCloseFacesFillsThePlainComponent) {
  if (!HaveScipy()) QOR_SKIP_OR_FAIL("python3-scipy is not installed");
  GrowMesh o(solids::ToMesh(Mix()));
  std::vector<int> plain, cut;
  ASSERT_TRUE(Components(o.get(), plain, cut));
  o->SetF012Near();
  for (int seed : {0, o->nFaces / 3, o->nFaces - 1}) {
    for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = 0;
    TagCloseFaces(o.get(), seed);
    for (int f = 0; f < o->nFaces; f++)
      ASSERT_EQ(o->Faces[f].tag == 1, plain[size_t(f)] == plain[size_t(seed)]) << "seed " << seed << " face " << f;
  }
  // A face number outside the mesh tags nothing.
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = 0;
  TagCloseFaces(o.get(), o->nFaces);
  TagCloseFaces(o.get(), -1);
  TagCloseFacesZ(o.get(), CVector{0, 1, 0}, o->nFaces);
  for (int f = 0; f < o->nFaces; f++) ASSERT_EQ(o->Faces[f].tag, 0);
}

// The normal walk on arbitrary links: random neighbour numbers (some
// missing, some past the mesh) and normals of two families, drifting
// within each, so that many steps pass and many fail, up to 20,000 faces.
TEST(ProximityTags, TagCloseFacesZTakesWhatTheRecursionTakes) {
  if (!HaveScipy()) QOR_SKIP_OR_FAIL("python3-numpy is not installed");
  std::mt19937 rng(154);
  std::uniform_real_distribution<float> jitter(-0.18f, 0.18f);
  for (int n : {50, 2000, 20000}) {
    GrowMesh o(new CObject3D);
    o->Init(3, n);
    for (int f = 0; f < n; f++) {
      CFace& F = o->Faces[f];
      F.Init(0, 1, 2);
      int* links[3] = {&F.nf01, &F.nf12, &F.nf20};
      for (int* l : links) {
        const unsigned r = rng() % 10;
        *l = r == 0 ? -1 : r == 1 ? n + int(rng() % 5) : int(rng() % unsigned(n));
      }
      // Two families of normals 40 degrees apart, drifting within each.
      const float tilt = f % 2 ? 0.84f : 0.0f;
      CVector N{tilt + jitter(rng), 1.0f, jitter(rng)};
      N.Normalise();
      F.Norm = N;
      F.tag = 0;
    }
    const int seed = n / 2;
    // Near the seed's own normal, but not it: the seed is judged against r.
    const CVector ref = o->Faces[seed].Norm + CVector{0.05f, 0, 0};
    const std::string path = testing::TempDir() + "qor_normal_walk.txt";
    {
      std::ofstream out(path);
      out << n << " " << seed;
      WriteVector(out, ref);
      out << "\n";
      for (int f = 0; f < n; f++) {
        const CFace& F = o->Faces[f];
        out << F.nf01 << " " << F.nf12 << " " << F.nf20;
        WriteVector(out, F.Norm);
        out << "\n";
      }
    }
    std::istringstream in(Reference("walk", path));
    std::set<int> expected;
    for (int f; in >> f;) expected.insert(f);
    TagCloseFacesZ(o.get(), ref, seed);
    std::set<int> got;
    for (int f = 0; f < n; f++)
      if (o->Faces[f].tag) got.insert(f);
    EXPECT_EQ(got, expected) << n << " faces";
    EXPECT_GT(got.size(), size_t(1)) << n << " faces";
    if (n >= 2000) {
      EXPECT_LT(got.size(), size_t(n)) << n << " faces";
    }
  }
}

TEST(ProximityTags, CloseSelectionAddsOneRing) {
  GrowMesh o(solids::ToMesh(solids::Sphere({0, 0, 0}, 1, 8, 10)));
  const int seed = 40;
  o->Faces[seed].tag2 = 1;
  CloseSelectionWithSelectedFaces(o.get());
  EXPECT_EQ(Selected(o.get()), 4);
  // The three added faces are the seed's edge neighbours.
  for (int e = 0; e < 3; e++) {
    const CFace& F = o->Faces[seed];
    EXPECT_EQ(o->Faces[e == 0 ? F.nf01 : e == 1 ? F.nf12 : F.nf20].tag2, 1);
  }
  // A second pass grows the next ring only.
  CloseSelectionWithSelectedFaces(o.get());
  EXPECT_GT(Selected(o.get()), 4);
  EXPECT_LT(Selected(o.get()), o->nFaces);
}

TEST(ProximityTags, MinimalEdgesFillsTwoSidedNotches) {
  // A triangle split through its edge midpoints: the centre face T (3)
  // touches each corner face (0, 1, 2) along one edge; face 4 stands alone.
  solids::Soup s;
  s.p = {{0, 0, 0}, {2, 0, 0}, {1, 0, 2}, {1, 0, 0}, {1.5f, 0, 1}, {0.5f, 0, 1}, {5, 0, 0}, {6, 0, 0}, {5, 0, 1}};
  s.idx = {0, 5, 3, 3, 4, 1, 5, 2, 4, 3, 5, 4, 6, 8, 7};
  struct Case {
    std::vector<int> selected;
    bool centre;  // the centre face ends selected
  };
  const Case cases[] = {
      {{0, 1}, true},      // two selected neighbours
      {{0, 1, 2}, false},  // three
      {{0}, false},        // one
      {{}, false},
  };
  for (const Case& c : cases) {
    GrowMesh o(solids::ToMesh(s));
    for (int f : c.selected) o->Faces[f].tag2 = 5;
    CloseSelectionWithSelectedFacesMinimalEdges(o.get());
    EXPECT_EQ(o->Faces[3].tag2 != 0, c.centre) << c.selected.size() << " selected";
    EXPECT_EQ(o->Faces[4].tag2, 0) << "the face without neighbours";
    // The old selection stays, as 1.
    for (int f : c.selected) EXPECT_EQ(o->Faces[f].tag2, 1);
    EXPECT_EQ(Selected(o.get()), int(c.selected.size()) + (c.centre ? 1 : 0));
  }
}

TEST(ProximityTags, Absf) {
  EXPECT_EQ(absf(-2.5f), 2.5f);
  EXPECT_EQ(absf(2.5f), 2.5f);
  EXPECT_EQ(absf(0.0f), 0.0f);
  EXPECT_EQ(absf(-1e30f), 1e30f);
  EXPECT_TRUE(std::isnan(absf(NAN)));
}

// A fill as deep as the patch must not lean on the call stack: the whole
// 100,352-face sheet from a thread with a 128 KiB stack.
struct DeepFill {
  CObject3D* o;
  int zTagged = 0, plainTagged = 0;
};

void* RunDeepFill(void* arg) {
  auto* d = static_cast<DeepFill*>(arg);
  CObject3D* o = d->o;
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = 0;
  TagCloseFacesZ(o, CVector{0, 1, 0}, 0);
  for (int f = 0; f < o->nFaces; f++) d->zTagged += o->Faces[f].tag;
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = 0;
  TagCloseFaces(o, o->nFaces / 2);
  for (int f = 0; f < o->nFaces; f++) d->plainTagged += o->Faces[f].tag;
  return nullptr;
}

TEST(ProximityTags, LargePatchOnAWorkerStack) {
  GrowMesh o(solids::ToMesh(Sheet(224, [](float, float) { return 0.0f; })));
  ASSERT_EQ(o->nFaces, 100352);
  o->SetF012();
  DeepFill d{o.get()};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 128 * 1024);
  pthread_t t;
  ASSERT_EQ(pthread_create(&t, &attr, RunDeepFill, &d), 0);
  pthread_join(t, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_EQ(d.zTagged, o->nFaces);
  EXPECT_EQ(d.plainTagged, o->nFaces);
}

}  // namespace
