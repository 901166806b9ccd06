// Box overlap against a numpy interval test, the vertex-subset boxes, the
// vertical drop of the selection, modulo against math.fmod, Cleaner against
// VTK's boundary edges and the largest patch against scipy's components.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "mesh/object3d.h"
#include "mesh/toolbox/boxes.h"
#include "peers.h"

namespace {

using toolbox_test::dispose;

using toolbox_test::numbers;
using toolbox_test::peer;
using toolbox_test::temp_file;

TEST(TBoxBox, TouchingAndSwappedCorners) {
  const CVector a0{0, 0, 0}, a1{1, 1, 1};
  struct Case {
    const char* what;
    CVector b0, b1;
    bool overlap;
  } cases[] = {
      {"shares a face", {1, 0, 0}, {2, 1, 1}, true},
      {"shares an edge", {1, 1, 0}, {2, 2, 1}, true},
      {"shares a corner", {1, 1, 1}, {2, 2, 2}, true},
      {"inside", {0.25f, 0.25f, 0.25f}, {0.5f, 0.5f, 0.5f}, true},
      {"apart on x", {1.5f, 0, 0}, {2, 1, 1}, false},
      {"below on z", {0, 0, -2}, {1, 1, -0.5f}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TBoxBox(a0, a1, c.b0, c.b1), c.overlap) << c.what;
    EXPECT_EQ(TBoxBox(a0, a1, c.b1, c.b0), c.overlap) << c.what << " (B swapped)";
    EXPECT_EQ(_BoxBox(a0, a1, c.b0, c.b1), c.overlap) << c.what;
    EXPECT_EQ(_BoxBoxK(a0, a1, c.b1, c.b0), c.overlap) << c.what;
  }
}

TEST(TBoxBox, NumpyIntervalOverlap) {
  if (!toolbox_test::have_module("numpy")) QOR_SKIP_OR_FAIL("python3-numpy is not installed");
  // Small integer coordinates, so touching boxes come up often.
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> u(0, 12);
  struct Pair {
    CVector a0, a1, b0, b1;
  };
  std::vector<Pair> pairs;
  std::ostringstream text;
  for (int n = 0; n < 100000; n++) {
    Pair p;
    float lo[3], hi[3];
    for (int k = 0; k < 3; k++) {
      const int x = u(rng), y = u(rng);
      lo[k] = float(std::min(x, y)), hi[k] = float(std::max(x, y));
    }
    p.a0 = {lo[0], lo[1], lo[2]};
    p.a1 = {hi[0], hi[1], hi[2]};
    p.b0 = {float(u(rng)), float(u(rng)), float(u(rng))};
    p.b1 = {float(u(rng)), float(u(rng)), float(u(rng))};
    for (const CVector* v : {&p.a0, &p.a1, &p.b0, &p.b1}) text << v->x << ' ' << v->y << ' ' << v->z << ' ';
    text << '\n';
    pairs.push_back(p);
  }
  const std::vector<int> ref = numbers<int>(peer("overlap " + temp_file("boxes.txt", text.str())));
  ASSERT_EQ(ref.size(), pairs.size());
  int differ = 0;
  for (size_t i = 0; i < pairs.size(); i++)
    differ += TBoxBox(pairs[i].a0, pairs[i].a1, pairs[i].b0, pairs[i].b1) != (ref[i] != 0);
  EXPECT_EQ(differ, 0);
}

CObject3D* points(const std::vector<CVector>& at) {
  auto* o = new CObject3D();
  o->Init(int(at.size()), 0);
  for (size_t i = 0; i < at.size(); i++) o->Vertices[i].Stok = at[i], o->Vertices[i].tag = 0, o->Vertices[i].Fixed = 0;
  return o;
}

TEST(VertexBoxes, SubsetsAndStrictLimits) {
  CObject3D* o = points({{0, 0, 0}, {1, 2, 3}, {-1, 5, 2}, {4, -1, 0}});
  CVector lo, hi;
  BoxTag(o, lo, hi);
  EXPECT_EQ(lo.x, 1e7f);
  EXPECT_EQ(hi.x, -1e7f);  // the empty box without a marked vertex
  o->Vertices[1].tag = o->Vertices[2].tag = 1;
  BoxTag(o, lo, hi);
  EXPECT_EQ(lo.x, -1.0f);
  EXPECT_EQ(hi.y, 5.0f);
  EXPECT_EQ(lo.z, 2.0f);
  BoxY(o, lo, hi, 2);  // y = 2 itself is left out
  EXPECT_EQ(hi.y, 0.0f);
  EXPECT_EQ(lo.y, -1.0f);
  BoxYP(o, lo, hi, 2);
  EXPECT_EQ(lo.y, 5.0f);
  EXPECT_EQ(hi.y, 5.0f);
  dispose(o);
}

TEST(SetToUpper, DropsTheSelectionToTheLowestLevel) {
  CObject3D* o = points({{0, -3, 0}, {0, 1, 0}, {0, 2, 0}, {0, 4, 0}});
  SetToUpper(o);  // nothing selected: nothing moves
  EXPECT_EQ(o->Vertices[1].Stok.y, 1.0f);
  o->Vertices[1].Fixed = o->Vertices[3].Fixed = 1;
  SetToUpper(o);
  EXPECT_EQ(o->Vertices[0].Stok.y, -3.0f);
  EXPECT_EQ(o->Vertices[1].Stok.y, -3.0f);
  EXPECT_EQ(o->Vertices[2].Stok.y, 2.0f);
  EXPECT_EQ(o->Vertices[3].Stok.y, 0.0f);
  dispose(o);
}

TEST(Modulo, TableAndFmod) {
  struct Case {
    float value, period, want;
  } cases[] = {
      {7, 3, 1}, {6, 3, 3}, {3, 3, 3}, {0, 3, 0}, {-1, 3, 2}, {-3, 3, 0}, {-7, 3, 2},
      {5, 0, 5}, {5, -2, 5}, {1e30f, 3, 1e30f}, {-1e30f, 3, -1e30f}, {2.5f, 1, 0.5f},
  };
  for (const Case& c : cases) EXPECT_EQ(modulo(c.value, c.period), c.want) << c.value << " mod " << c.period;
  EXPECT_TRUE(std::isnan(modulo(NAN, 3)));
  EXPECT_EQ(modulo(INFINITY, 3), INFINITY);

  if (!toolbox_test::have_module("numpy")) QOR_SKIP_OR_FAIL("python3-numpy is not installed");
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> v(-1000, 1000), p(0.01f, 50);
  std::vector<std::pair<float, float>> in;
  for (const Case& c : cases) in.push_back({c.value, c.period});
  for (int k = 0; k < 2000; k++) in.push_back({v(rng), p(rng)});
  for (int k = 1; k <= 20; k++) in.push_back({float(k) * 0.75f, 0.75f});  // multiples
  std::ostringstream text;
  text.precision(9);
  for (const auto& [a, b] : in) text << a << ' ' << b << '\n';
  const std::vector<double> ref = numbers<double>(peer("modulo " + temp_file("modulo.txt", text.str())));
  ASSERT_EQ(ref.size(), in.size());
  for (size_t k = 0; k < in.size(); k++)
    EXPECT_EQ(modulo(in[k].first, in[k].second), float(ref[k])) << in[k].first << " mod " << in[k].second;
}

// A grid of n x n quads (two triangles each) in the x-z plane with some
// faces left out, plus two lone triangles: open borders of every kind.
CObject3D* holed_grid(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<int> faces;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      const int a = i * (n + 1) + j, b = a + 1, c = a + n + 1, d = c + 1;
      if (rng() % 4 != 0) faces.insert(faces.end(), {a, c, b});
      if (rng() % 4 != 0) faces.insert(faces.end(), {b, c, d});
    }
  const int grid = (n + 1) * (n + 1);
  auto* o = new CObject3D();
  o->Init(grid + 6, int(faces.size() / 3) + 2);
  for (int i = 0; i <= n; i++)
    for (int j = 0; j <= n; j++) o->Vertices[i * (n + 1) + j].Stok = {float(j), 0, float(i)};
  for (int k = 0; k < 6; k++) o->Vertices[grid + k].Stok = {float(n + 2 + k), 1, float(k % 2)};
  for (size_t f = 0; f < faces.size() / 3; f++) o->Faces[f].Init(faces[3 * f], faces[3 * f + 1], faces[3 * f + 2]);
  o->Faces[o->nFaces - 2].Init(grid, grid + 1, grid + 2);
  o->Faces[o->nFaces - 1].Init(grid + 3, grid + 4, grid + 5);
  o->SetFaces();
  return o;
}

std::string mesh_text(const CObject3D* o) {
  std::ostringstream t;
  t << "v " << o->nVertices << '\n';
  for (int i = 0; i < o->nVertices; i++)
    t << o->Vertices[i].Stok.x << ' ' << o->Vertices[i].Stok.y << ' ' << o->Vertices[i].Stok.z << '\n';
  t << "f " << o->nFaces << '\n';
  for (int f = 0; f < o->nFaces; f++) t << o->Faces[f].n0 << ' ' << o->Faces[f].n1 << ' ' << o->Faces[f].n2 << '\n';
  return t.str();
}

std::multiset<std::vector<float>> face_keys(const CObject3D* o, const std::vector<int>& which) {
  std::multiset<std::vector<float>> out;
  for (int f : which) {
    std::vector<float> k;
    for (int v : {o->Faces[f].n0, o->Faces[f].n1, o->Faces[f].n2})
      for (float c : {o->Vertices[v].Stok.x, o->Vertices[v].Stok.y, o->Vertices[v].Stok.z}) k.push_back(c);
    out.insert(k);
  }
  return out;
}

TEST(Cleaner, KeepsFacesWithAtMostOneBoundaryEdgeByVtk) {
  if (!toolbox_test::have_module("vtk")) QOR_SKIP_OR_FAIL("python3-vtk9 is not installed");
  for (unsigned seed : {1u, 2u, 3u}) {
    CObject3D* o = holed_grid(8, seed);
    const std::vector<int> open = numbers<int>(peer("edges " + temp_file("cleaner.txt", mesh_text(o))));
    ASSERT_EQ(int(open.size()), o->nFaces);
    std::vector<int> keep, all;
    for (int f = 0; f < o->nFaces; f++) {
      all.push_back(f);
      if (open[size_t(f)] <= 1) keep.push_back(f);
    }
    CObject3D* clean = Cleaner(o);
    ASSERT_NE(clean, nullptr);
    std::vector<int> got;
    for (int f = 0; f < clean->nFaces; f++) got.push_back(f);
    EXPECT_EQ(face_keys(clean, got), face_keys(o, keep)) << "seed " << seed;
    EXPECT_EQ(o->nFaces, int(all.size()));  // the source keeps its faces
    dispose(clean);
    dispose(o);
  }
}

// Triangles given as corner positions, each with three vertices of its own
// unless a corner repeats an earlier one exactly.
CObject3D* triangles(const std::vector<std::array<CVector, 3>>& tris) {
  std::vector<CVector> at;
  std::vector<int> idx;
  for (const auto& t : tris)
    for (const CVector& c : t) {
      int k = 0;
      while (k < int(at.size()) && !(at[size_t(k)].x == c.x && at[size_t(k)].y == c.y && at[size_t(k)].z == c.z)) k++;
      if (k == int(at.size())) at.push_back(c);
      idx.push_back(k);
    }
  auto* o = new CObject3D();
  o->Init(int(at.size()), int(tris.size()));
  for (size_t i = 0; i < at.size(); i++) o->Vertices[i].Stok = at[i], o->Vertices[i].tag = 0;
  for (size_t f = 0; f < tris.size(); f++) o->Faces[f].Init(idx[3 * f], idx[3 * f + 1], idx[3 * f + 2]);
  o->SetFaces();
  return o;
}

// A quad of two triangles with its corner at x = x0.
std::vector<std::array<CVector, 3>> quad(float x0) {
  return {{CVector{x0, 0, 0}, CVector{x0, 0, 1}, CVector{x0 + 1, 0, 0}},
          {CVector{x0 + 1, 0, 0}, CVector{x0, 0, 1}, CVector{x0 + 1, 0, 1}}};
}

TEST(Cleaner, LoneTrianglesGiveAPlainCopy) {
  CObject3D* o = triangles({{CVector{0, 0, 0}, CVector{1, 0, 0}, CVector{0, 0, 1}},
                            {CVector{5, 0, 0}, CVector{6, 0, 0}, CVector{5, 0, 1}}});
  CObject3D* copy = Cleaner(o);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->nFaces, 2);
  EXPECT_EQ(copy->nVertices, 6);
  dispose(copy);
  dispose(o);
}

TEST(TagWithNeartoNear, LargestPatchIsScipysLargestComponent) {
  if (!toolbox_test::have_module("scipy.sparse.csgraph")) QOR_SKIP_OR_FAIL("python3-scipy is not installed");
  for (unsigned seed : {4u, 5u, 6u, 7u}) {
    CObject3D* o = holed_grid(10, seed);
    const int best = TagWithNeartoNear(o);
    ASSERT_GT(best, 0);
    std::ostringstream adj;
    adj << o->nFaces << '\n';
    for (int f = 0; f < o->nFaces; f++) adj << o->Faces[f].nf01 << ' ' << o->Faces[f].nf12 << ' ' << o->Faces[f].nf20 << '\n';
    const std::vector<int> out = numbers<int>(qor_peer::Output(
        toolbox_test::python() + " " QOR_SOURCE_DIR "/tests/mesh/editing/components.py " +
        temp_file("patches.txt", adj.str())));
    ASSERT_EQ(int(out.size()), o->nFaces + 1);
    std::map<int, int> sizes;
    for (int f = 0; f < o->nFaces; f++) sizes[out[size_t(f) + 1]]++;
    int largest = 0;
    for (const auto& [label, n] : sizes) largest = std::max(largest, n);
    // Our best patch is one scipy component of the largest size.
    std::set<int> labels;
    int count = 0;
    for (int f = 0; f < o->nFaces; f++)
      if (o->Faces[f].tag == best) labels.insert(out[size_t(f) + 1]), count++;
    EXPECT_EQ(labels.size(), 1u) << "seed " << seed;
    EXPECT_EQ(count, largest) << "seed " << seed;
    EXPECT_EQ(out[0] + 0, int(sizes.size()));
    // Exactly the vertices of the best patch are marked.
    std::vector<int> marked(size_t(o->nVertices), 0);
    for (int f = 0; f < o->nFaces; f++)
      if (o->Faces[f].tag == best)
        for (int v : {o->Faces[f].n0, o->Faces[f].n1, o->Faces[f].n2}) marked[size_t(v)] = 1;
    for (int v = 0; v < o->nVertices; v++) EXPECT_EQ(o->Vertices[v].tag, marked[size_t(v)]) << "vertex " << v;
    dispose(o);
  }
}

TEST(TagWithNeartoNear, FirstOfEqualsAndNoFaces) {
  auto two = quad(0);
  for (const auto& t : quad(5)) two.push_back(t);
  CObject3D* o = triangles(two);  // two patches of two faces
  EXPECT_EQ(TagWithNeartoNear(o), 1);
  for (int f = 0; f < o->nFaces; f++) EXPECT_EQ(o->Faces[f].tag3, short(o->Faces[f].tag));
  dispose(o);
  auto lone_first = std::vector<std::array<CVector, 3>>{{CVector{9, 0, 0}, CVector{9, 0, 1}, CVector{10, 0, 0}}};
  for (const auto& t : quad(0)) lone_first.push_back(t);
  o = triangles(lone_first);
  EXPECT_EQ(TagWithNeartoNear(o), 2);
  for (int v = 0; v < o->nVertices; v++) EXPECT_EQ(o->Vertices[v].tag, o->Vertices[v].Stok.x < 5 ? 1 : 0);
  dispose(o);
  CObject3D* empty = points({{0, 0, 0}});
  EXPECT_EQ(TagWithNeartoNear(empty), -1);
  dispose(empty);
}

}  // namespace
