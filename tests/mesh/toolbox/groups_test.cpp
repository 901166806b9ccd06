// Face group fills, vertex rings, face sorts and connected-face fills:
// tables of small meshes, and the groups and levels against scipy's
// csgraph on the same links.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "groups_fixtures.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/connected_faces.h"
#include "mesh/toolbox/face_groups.h"
#include "mesh/toolbox/face_sorts.h"
#include "mesh/toolbox/rings.h"
#include "peers.h"

namespace {

using namespace groups_test;

std::string graph_peer(const char* mode, int n, const std::vector<int>& start,
                       const std::vector<std::pair<int, int>>& edges) {
  std::ostringstream out;
  out << n << "\n";
  for (int s : start) out << s << " ";
  out << "\n";
  for (auto [a, b] : edges) out << a << " " << b << "\n";
  const std::string path = toolbox_test::temp_file("groups_graph.txt", out.str());
  return qor_peer::Output(toolbox_test::python() + " " QOR_SOURCE_DIR "/tests/mesh/toolbox/groups_peers.py " + mode +
                              " " + path);
}

std::vector<std::pair<int, int>> face_links(const CObject3D* o) {
  std::vector<std::pair<int, int>> e;
  for (int i = 0; i < o->nFaces; i++)
    for (int n : {o->Faces[i].nf01, o->Faces[i].nf12, o->Faces[i].nf20})
      if (n >= 0) e.push_back({i, n});
  return e;
}

void unlink(CObject3D* o) {
  for (int i = 0; i < o->nFaces; i++) o->Faces[i].nf01 = o->Faces[i].nf12 = o->Faces[i].nf20 = -1;
}

// A grid whose links are cut at random: several pieces of irregular shape.
CObject3D* torn_grid(int w, int h, unsigned seed) {
  CObject3D* o = grid(w, h);
  o->SetF012();
  std::mt19937 rng(seed);
  for (int i = 0; i < o->nFaces; i++)
    for (int* link : {&o->Faces[i].nf01, &o->Faces[i].nf12, &o->Faces[i].nf20})
      if (*link >= 0 && rng() % 3 == 0) {
        CFace& other = o->Faces[*link];
        for (int* back : {&other.nf01, &other.nf12, &other.nf20})
          if (*back == i) *back = -1;
        *link = -1;
      }
  return o;
}

// ---- fills ----------------------------------------------------------------

TEST(FaceGroupFills, StartFaceTaggedAndTouchingGroups) {
  CObject3D* o = strip(6);
  o->SetF012();
  // X from a tagged face changes nothing; A refills from every face of t.
  o->Faces[0].tag = 5;
  o->Faces[4].tag = 5;
  TagCloseToCloseFacesX(o, 0, 5);
  EXPECT_EQ(face_tags(o), (std::vector<int>{5, 0, 0, 0, 5, 0}));
  o->Faces[2].tag = 7;  // another group between them
  TagCloseToCloseFacesA(o, 0, 5);
  EXPECT_EQ(face_tags(o), (std::vector<int>{5, 5, 7, 5, 5, 5}));
  // X does not enter the tagged face 2 either.
  for (int i = 0; i < 6; i++) o->Faces[i].tag = i == 2 ? 9 : 0;
  TagCloseToCloseFacesX(o, 5, 3);
  EXPECT_EQ(face_tags(o), (std::vector<int>{0, 0, 9, 3, 3, 3}));
  // Out-of-range start and t = 0 do nothing.
  TagCloseToCloseFacesX(o, -1, 3);
  TagCloseToCloseFacesA(o, 6, 3);
  TagCloseToCloseFacesX(o, 0, 0);
  EXPECT_EQ(face_tags(o), (std::vector<int>{0, 0, 9, 3, 3, 3}));
  dispose(o);
}

TEST(FaceGroupFills, UnlinkedFacesAndSharedVertices) {
  CObject3D* o = strip(4);
  unlink(o);
  TagCloseToCloseFacesX(o, 1, 2);
  EXPECT_EQ(face_tags(o), (std::vector<int>{0, 2, 0, 0}));
  TagCloseToCloseFacesA(o, 3, 4);
  EXPECT_EQ(face_tags(o), (std::vector<int>{0, 2, 0, 4}));
  for (int i = 0; i < 4; i++) o->Faces[i].tag = 0;
  TagCloseToCloseFacesFull(o, 0, 0, 6);
  EXPECT_EQ(face_tags(o), (std::vector<int>{6, 6, 6, 6}));
  dispose(o);
  // The bow tie: one group; two separate triangles: two.
  CObject3D* bow = mesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 0, -1}}, {{0, 1, 2}, {0, 3, 4}});
  bow->SetF012();
  EXPECT_EQ(TagGroupCloseToCloseObjectTagFull(bow), 2);
  dispose(bow);
  CObject3D* two = mesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {5, 0, 0}, {6, 0, 0}, {5, 0, 1}}, {{0, 1, 2}, {3, 4, 5}});
  two->SetF012();
  EXPECT_EQ(TagGroupCloseToCloseObjectTagFull(two), 3);
  EXPECT_EQ(face_tags(two), (std::vector<int>{1, 2}));
  dispose(two);
  CObject3D empty;
  EXPECT_EQ(TagGroupCloseToCloseObjectTagFull(&empty), 1);
  EXPECT_EQ(DepthLinearTag(&empty), 2);
}

TEST(FaceGroupFills, DepthLevelsOnAStrip) {
  CObject3D* o = strip(5);
  o->SetF012();
  EXPECT_EQ(DepthLinearTag(o), 2) << "no start face";
  EXPECT_EQ(face_tags(o), (std::vector<int>(5, 0)));
  o->Faces[0].tag = 1;
  EXPECT_EQ(DepthLinearTag(o), 6);
  EXPECT_EQ(face_tags(o), (std::vector<int>{1, 2, 3, 4, 5}));
  // A face already at level 3 becomes a source when level 3 is reached.
  for (int i = 0; i < 5; i++) o->Faces[i].tag = 0;
  o->Faces[0].tag = 1;
  o->Faces[4].tag = 3;
  EXPECT_EQ(DepthLinearTag(o), 5);
  EXPECT_EQ(face_tags(o), (std::vector<int>{1, 2, 3, 4, 3}));
  dispose(o);
}

TEST(FaceGroupFills, SelectionsByGroupAndByForm) {
  // Two triangles meeting at a fold whose normals have a dot product of
  // exactly 0.8: not crossed.
  const float c = 0.8f, s = 0.6f;
  CObject3D* o = mesh({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {-c, s, 0}}, {{0, 1, 2}, {1, 0, 3}});
  // Set the normals by hand so that their dot product is 0.8 exactly.
  o->Faces[0].Norm = {0, 1, 0};
  o->Faces[1].Norm = {s, c, 0};
  ASSERT_EQ(dot(o->Faces[0].Norm, o->Faces[1].Norm), 0.8f);
  o->Faces[0].tag2 = 1;
  CloseFaceForms(o, 0);
  EXPECT_EQ(o->Faces[1].tag2, 0);
  o->Faces[1].Norm = {s * 0.9f, std::sqrt(1 - 0.81f * s * s), 0};
  CloseFaceForms(o, 0);
  EXPECT_EQ(o->Faces[1].tag2, 1);
  dispose(o);

  CObject3D* two = cubes(2);
  CloseFaceGroups(two, 1);
  for (int i = 0; i < two->nFaces; i++) EXPECT_EQ(two->Faces[i].tag2, 0);
  two->Faces[13].tag2 = 1;
  CloseFaceGroups(two, 1);
  for (int i = 0; i < two->nFaces; i++) EXPECT_EQ(two->Faces[i].tag2, i >= 12 ? 1 : 0) << i;
  dispose(two);
}

TEST(FaceGroupFills, GroupsAndLevelsMatchScipy) {
  if (!toolbox_test::have_module("scipy")) QOR_SKIP_OR_FAIL("python3-scipy is not installed");
  CObject3D* o = torn_grid(12, 9, 7);
  const auto links = face_links(o);
  std::vector<std::pair<int, int>> full = links;
  for (int i = 0; i < o->nFaces; i++)
    for (int j = i + 1; j < o->nFaces; j++) {
      const CFace &a = o->Faces[i], &b = o->Faces[j];
      bool share = false;
      for (int u : {a.n0, a.n1, a.n2})
        for (int v : {b.n0, b.n1, b.n2}) share |= u == v;
      if (share) full.push_back({i, j});
    }
  const auto by_links = toolbox_test::numbers<int>(graph_peer("components", o->nFaces, {}, links));
  const auto by_full = toolbox_test::numbers<int>(graph_peer("components", o->nFaces, {}, full));
  TagGroupCloseToCloseObjectTagFull(o);
  EXPECT_TRUE(same_partition(face_tags(o), by_full));
  // A, seeded face by face, numbers the pieces of the links.
  for (int i = 0; i < o->nFaces; i++) o->Faces[i].tag = 0;
  for (int i = 0, g = 1; i < o->nFaces; i++)
    if (o->Faces[i].tag == 0) TagCloseToCloseFacesA(o, i, g++);
  EXPECT_TRUE(same_partition(face_tags(o), by_links));
  // Levels from three start faces: 1 + the breadth-first distance.
  const std::vector<int> start{0, 57, 150};
  const auto dist = toolbox_test::numbers<int>(graph_peer("distances", o->nFaces, start, links));
  for (int i = 0; i < o->nFaces; i++) o->Faces[i].tag = 0;
  for (int s : start) o->Faces[s].tag = 1;
  const int next = DepthLinearTag(o);
  ASSERT_EQ(dist.size(), size_t(o->nFaces));
  EXPECT_EQ(next, *std::max_element(dist.begin(), dist.end()) + 2);
  for (int i = 0; i < o->nFaces; i++) EXPECT_EQ(o->Faces[i].tag, dist[size_t(i)] + 1) << "face " << i;
  dispose(o);
}

TEST(FaceGroupFills, AWholeLargeMeshWithoutRecursion) {
  CObject3D* o = grid(400, 400);  // 320,000 faces in one group
  o->SetF012();
  TagCloseToCloseFacesX(o, 0, 1);
  TagCloseToCloseFacesFull(o, 0, 0, 2);  // start tagged: nothing
  for (int i = 0; i < o->nFaces; i++) ASSERT_EQ(o->Faces[i].tag, 1);
  EXPECT_EQ(TagGroupCloseToCloseObjectTagFull(o), 2);
  dispose(o);
}

// ---- rings ----------------------------------------------------------------

TEST(VertexRings, BordersOfClosedAndOpenMeshes) {
  CObject3D* cube = cubes(1);
  cube->SetF012Near();
  SelectEdges(cube);
  EXPECT_EQ(vertex_tags(cube), std::vector<int>(24, 0));
  dispose(cube);
  CObject3D* t = mesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 1, 2}});
  unlink(t);
  SelectEdges(t);
  EXPECT_EQ(vertex_tags(t), (std::vector<int>{1, 2, 3}));
  SelectEdgesOne(t);
  EXPECT_EQ(vertex_tags(t), (std::vector<int>{1, 1, 1}));
  SelectInvert(t);
  EXPECT_EQ(vertex_tags(t), (std::vector<int>{0, 0, 0}));
  MoveSelected(t, 1, 2.0f);
  t->Vertices[1].tag = 1;
  MoveSelected(t, 3, 2.0f);
  MoveSelected(t, 1, 2.0f);
  EXPECT_EQ(t->Vertices[1].Stok.y, 2.0f);
  EXPECT_EQ(t->Vertices[0].Stok.y, 0.0f);
  dispose(t);
}

TEST(VertexRings, RingsCrossASeamAndMatchScipy) {
  // A 6 by 6 grid cut along x = 3 into two halves with vertices of their
  // own: the rings cross by position.
  CObject3D* g = grid(6, 6);
  std::vector<CVector> p;
  for (int i = 0; i < g->nVertices; i++) p.push_back(g->Vertices[i].Stok);
  std::vector<std::array<int, 3>> t;
  for (int f = 0; f < g->nFaces; f++) {
    std::array<int, 3> c{g->Faces[f].n0, g->Faces[f].n1, g->Faces[f].n2};
    const bool right = (p[size_t(c[0])].x + p[size_t(c[1])].x + p[size_t(c[2])].x) > 9.0f;
    if (right)
      for (int& v : c)
        if (p[size_t(v)].x == 3.0f) v += 1000;
    t.push_back(c);
  }
  dispose(g);
  const int base = int(p.size());
  std::vector<int> remap(2000, -1);
  for (auto& c : t)
    for (int& v : c)
      if (v >= 1000) {
        if (remap[size_t(v)] < 0) remap[size_t(v)] = int(p.size()), p.push_back(p[size_t(v - 1000)]);
        v = remap[size_t(v)];
      }
  ASSERT_EQ(int(p.size()), base + 7);
  CObject3D* o = mesh(p, t);
  o->Vertices[0].tag = 1;
  std::vector<int> counts;
  for (int level = 1; counts.empty() || counts.back() > 0; level++) counts.push_back(SelectCloseTag(o, level));
  EXPECT_EQ(SelectCloseTag(o, 99), 0);
  // Both sides of the seam are reached.
  for (int i = 0; i < o->nVertices; i++) EXPECT_NE(o->Vertices[i].tag, 0) << "vertex " << i;
  if (!toolbox_test::have_module("scipy")) {
    dispose(o);
    QOR_SKIP_OR_FAIL("python3-scipy is not installed");
  }
  // The graph of positions that share a face: vertices at one position are
  // one node, numbered by the first vertex there.
  std::vector<int> node(p.size());
  for (size_t i = 0; i < p.size(); i++) {
    node[i] = int(i);
    for (size_t j = 0; j < i; j++)
      if ((p[i] - p[j]).NormeCarree() < SMALLF) {
        node[i] = int(j);
        break;
      }
  }
  std::vector<std::pair<int, int>> edges;
  for (auto& c : t)
    for (int e = 0; e < 3; e++) edges.push_back({node[size_t(c[size_t(e)])], node[size_t(c[size_t((e + 1) % 3)])]});
  const auto dist = toolbox_test::numbers<int>(graph_peer("distances", int(p.size()), {0}, edges));
  // The first vertex at each position carries the position's level; a seam
  // twin lies at its source's position, so it is marked from the positions
  // around it instead, a ring or two later.
  for (size_t i = 0; i < p.size(); i++) {
    const int want = dist[size_t(node[i])] + 1;
    if (node[i] == int(i)) EXPECT_EQ(o->Vertices[i].tag, want) << "vertex " << i;
    else EXPECT_TRUE(o->Vertices[i].tag >= want && o->Vertices[i].tag <= want + 2) << "twin " << i;
  }
  // n calls of SelectClose from the border mark the n-ring with border
  // indices.
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = 0;
  o->Vertices[0].tag = 1;
  for (int n = 0; n < 3; n++) SelectClose(o);
  for (size_t i = 0; i < p.size(); i++) {
    if (node[i] != int(i)) continue;
    EXPECT_EQ(o->Vertices[i].tag, dist[size_t(node[i])] <= 3 ? 1 : 0) << "vertex " << i;
  }
  dispose(o);
}

TEST(VertexRings, MoveLevelModesAndForeignMarks) {
  CObject3D* o = grid(4, 1);  // 10 vertices: row z = 0 is 0..4, z = 1 is 5..9
  unlink(o);
  o->Vertices[0].tag = 1;  // the mark names vertex 0 itself
  o->Vertices[1].Stok.y = 0.5f;
  // Mode 0: the ring corners (1 and 5) move up by their distance to 0.
  EXPECT_EQ(MoveLevel(o, 1, 2.0f, 0), 1);
  EXPECT_FLOAT_EQ(o->Vertices[1].Stok.y, 0.5f + 2.0f * std::sqrt(1.25f));
  EXPECT_FLOAT_EQ(o->Vertices[5].Stok.y, 2.0f);
  EXPECT_EQ(o->Vertices[2].Stok.y, 0.0f);
  // Mode 3 along x: |dx| 1 for vertex 1, 0 for 5; clamped to 0.8 of 1.
  o->Vertices[1].Stok = {1, 0, 0};
  o->Vertices[5].Stok = {0, 0, 1};
  EXPECT_EQ(MoveLevel(o, 0, 1.0f, 3), 1);
  EXPECT_FLOAT_EQ(o->Vertices[1].Stok.x, 1.8f);
  EXPECT_FLOAT_EQ(o->Vertices[5].Stok.x, 0.0f);
  // A mark outside 1..vertex count names nothing: the corner is met but
  // does not move.
  o->Vertices[1].Stok = {1, 0, 0};
  o->Vertices[0].tag = 1000;
  EXPECT_EQ(MoveLevel(o, 1, 1.0f, 0), 1);
  EXPECT_EQ(o->Vertices[1].Stok.y, 0.0f);
  o->Vertices[0].tag = -4;
  EXPECT_EQ(MoveLevel(o, 1, 1.0f, 0), 1);
  EXPECT_EQ(o->Vertices[1].Stok.y, 0.0f);
  // Every vertex marked, or none: 0 and no move.
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = i + 1;
  EXPECT_EQ(MoveLevel(o, 1, 1.0f, 0), 0);
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = 0;
  EXPECT_EQ(MoveLevel(o, 1, 1.0f, 0), 0);
  EXPECT_EQ(o->Vertices[1].Stok.y, 0.0f);
  dispose(o);
}

TEST(VertexRings, DoubledBorderOfTheSelection) {
  CObject3D* o = grid(4, 1);  // vertices x 0..4 at z 0 (0..4) and z 1 (5..9)
  for (int v : {0, 1, 5, 6}) o->Vertices[v].Fixed = 1;
  CObject3D* r = DoubleVerticesSelected(o);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->nFaces, 8);
  EXPECT_EQ(r->nVertices, 12) << "the two border vertices at x = 1 doubled";
  int selected = 0, marked = 0;
  for (int i = 0; i < r->nFaces; i++) selected += r->Faces[i].tag2;
  for (int i = 0; i < r->nVertices; i++) marked += r->Vertices[i].Fixed;
  EXPECT_EQ(selected, 2);
  EXPECT_EQ(r->Faces[7].tag2, 1);
  EXPECT_EQ(marked, 4);
  EXPECT_EQ(o->nVertices, 10);
  dispose(r);
  // No selection, or all of it: a plain copy.
  for (int v = 0; v < o->nVertices; v++) o->Vertices[v].Fixed = 0;
  r = DoubleVerticesSelected(o);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->nVertices, 10);
  dispose(r);
  for (int v = 0; v < o->nVertices; v++) o->Vertices[v].Fixed = 1;
  r = DoubleVerticesSelected(o);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->nVertices, 10);
  dispose(r);
  dispose(o);
}

// ---- sorts ----------------------------------------------------------------

std::vector<float> keys(const std::vector<sort_value_hi>& r) {
  std::vector<float> k;
  for (auto& e : r) k.push_back(e.value);
  return k;
}

TEST(FaceSorts, QuickSortCases) {
  std::vector<sort_value_hi> r{{3, 0}, {1, 1}, {2, 2}};
  QuickSort(r.data(), 0, 2);
  EXPECT_EQ(keys(r), (std::vector<float>{3, 2, 1}));
  EXPECT_EQ(r[1].index, 2);
  std::vector<sort_value_hi> one{{5, 0}};
  QuickSort(one.data(), 0, 0);
  QuickSort(r.data(), 2, 1);
  EXPECT_EQ(one[0].value, 5);
  // NaN keys count as the smallest and the sort stays in bounds.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<sort_value_hi> n{{-1e30f, 9}, {nan, 0}, {2, 1}, {nan, 2}, {-INFINITY, 3}, {7, 4}, {nan, 5}};
  QuickSort(n.data() + 1, 0, 5);  // the first record stays outside
  EXPECT_EQ(n[0].index, 9);
  EXPECT_EQ(n[1].value, 7);
  EXPECT_EQ(n[2].value, 2);
  EXPECT_EQ(n[3].value, -INFINITY);
  for (int i = 4; i < 7; i++) EXPECT_TRUE(std::isnan(n[size_t(i)].value));
  // All-equal and descending keys of 100,000 records: deep only in log n.
  std::vector<sort_value_hi> big(100000);
  for (int i = 0; i < 100000; i++) big[size_t(i)] = {1.0f, i};
  QuickSort(big.data(), 0, 99999);
  for (auto& e : big) ASSERT_EQ(e.value, 1.0f);
}

TEST(FaceSorts, QuickSortMatchesNumpyArgsort) {
  if (!toolbox_test::have_module("numpy")) QOR_SKIP_OR_FAIL("python3-numpy is not installed");
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-100, 100);
  std::vector<sort_value_hi> r(2000);
  std::ostringstream text;
  text.precision(9);
  for (int i = 0; i < 2000; i++) r[size_t(i)] = {u(rng), i}, text << r[size_t(i)].value << " ";
  const std::string path = toolbox_test::temp_file("groups_keys.txt", text.str());
  const auto want = toolbox_test::numbers<int>(qor_test::run_output(
      toolbox_test::python() + " -c \"import numpy as np,sys; k=np.loadtxt(sys.argv[1],dtype=np.float32); "
                               "print(' '.join(map(str,np.argsort(-k,kind='stable'))))\" " + path));
  QuickSort(r.data(), 0, 1999);
  ASSERT_EQ(want.size(), r.size());
  for (size_t i = 0; i < r.size(); i++) EXPECT_EQ(r[i].index, want[i]) << "position " << i;
}

TEST(FaceSorts, StripsSortedByLevelAndDepth) {
  // A strip of five and a separate triangle: levels 1..5 then 0.
  auto build = [] {
    CObject3D* s = strip(5);
    std::vector<CVector> p;
    for (int i = 0; i < s->nVertices; i++) p.push_back(s->Vertices[i].Stok);
    std::vector<std::array<int, 3>> t;
    for (int i = 0; i < s->nFaces; i++) t.push_back({s->Faces[i].n0, s->Faces[i].n1, s->Faces[i].n2});
    dispose(s);
    const int b = int(p.size());
    p.insert(p.end(), {{20, 0, 0}, {21, 0, 0}, {20, 0, 1}});
    t.push_back({b, b + 2, b + 1});
    CObject3D* o = mesh(p, t);
    for (int i = 0; i < o->nFaces; i++) o->Faces[i].nT = short(i);
    return o;
  };
  auto order = [](const CObject3D* o) {
    std::vector<int> n;
    for (int i = 0; i < o->nFaces; i++) n.push_back(o->Faces[i].nT);
    return n;
  };
  CObject3D* o = build();
  SortByCloseClose(o);
  EXPECT_EQ(order(o), (std::vector<int>{0, 1, 2, 3, 4, 5})) << "nothing selected: unchanged";
  o->Faces[0].tag2 = 1;
  SortByCloseClose(o);
  EXPECT_EQ(order(o), (std::vector<int>{4, 3, 2, 1, 0, 5}));
  dispose(o);
  o = build();
  o->Faces[2].tag2 = 1;
  SortByDepth(o);
  const auto d = order(o);
  EXPECT_EQ(d.front(), 2);
  EXPECT_EQ(d.back(), 5);
  dispose(o);
  // The wave is deterministic and finite, even with no extent in y.
  o = build();
  o->Faces[2].tag2 = 1;
  SortByDepthAlea(o);
  CObject3D* again = build();
  again->Faces[2].tag2 = 1;
  SortByDepthAlea(again);
  EXPECT_EQ(order(o), order(again));
  dispose(again);
  dispose(o);
  // A mesh flat in z as well (no extent in z): the wave along z is 0.
  o = mesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 3}, {1, 4, 3}, {1, 2, 4}});
  o->Faces[0].tag2 = 1;
  for (int i = 0; i < o->nFaces; i++) o->Faces[i].nT = short(i);
  SortByDepthAlea(o);
  EXPECT_EQ(order(o).front(), 0);
  dispose(o);
}

TEST(FaceSorts, LevelMappingOfAStripOfFour) {
  CObject3D* o = strip(4);  // vertex 0 only in triangle 0, 5 only in 3
  o->Faces[0].tag2 = 1;
  DepthLinearMappingY(o);
  EXPECT_FLOAT_EQ(o->Vertices[0].Map.y, 0.2f);
  EXPECT_FLOAT_EQ(o->Vertices[5].Map.y, 0.8f);
  EXPECT_FLOAT_EQ(o->Vertices[2].Map.y, 0.6f);  // triangles 0, 1 and 2
  for (int i = 0; i < o->nFaces; i++) EXPECT_EQ(o->Faces[i].tag2, 0);
  DepthLinearMappingY(o);  // nothing selected now: v = 0
  for (int i = 0; i < o->nVertices; i++) EXPECT_EQ(o->Vertices[i].Map.y, 0.0f);
  dispose(o);
}

TEST(FaceSorts, VerticesCloseToTheSelection) {
  CObject3D* o = grid(6, 1);
  o->Faces[0].tag2 = 1;
  VerticesCloseToFaces(o, 2.0f);
  int selected = 0, close = 0;
  for (int i = 0; i < o->nVertices; i++) selected += o->Vertices[i].tag, close += o->Vertices[i].Fixed;
  EXPECT_EQ(selected, 3);
  EXPECT_GT(close, 0);
  // The corners of far faces are not close.
  for (int i = 0; i < o->nFaces; i++) {
    const CFace& f = o->Faces[i];
    const float x = (f.v0->Stok.x + f.v1->Stok.x + f.v2->Stok.x) / 3;
    if (x > 4) {
      EXPECT_EQ(f.v0->Fixed + f.v1->Fixed + f.v2->Fixed, 0) << i;
    }
  }
  dispose(o);
}

// ---- connected faces -------------------------------------------------------

TEST(ConnectedFaces, TwoCubesByIndexAndByPosition) {
  CObject3D* o = cubes(2);
  TAGCLOSE(o, 0, 0);  // by position: the first cube
  for (int i = 0; i < o->nFaces; i++) EXPECT_EQ(o->Faces[i].tag, i < 12 ? 1 : 0) << i;
  EXPECT_EQ(o->Faces[0].tag3, 1);
  // By index the sides are separate: face 0's side, plus every face that
  // already carried tag 1 (a face of the second cube here).
  for (int i = 0; i < o->nFaces; i++) o->Faces[i].tag = 0;
  o->Faces[20].tag = 1;
  TAGCLOSE(o, 0, 1);
  for (int i = 0; i < o->nFaces; i++)
    EXPECT_EQ(o->Faces[i].tag, (i < 2 || i == 20 || i == 21) ? 1 : 0) << i;
  // Face numbers outside the mesh: nothing.
  for (int i = 0; i < o->nFaces; i++) o->Faces[i].tag = o->Faces[i].tag3 = 0;
  TAGCLOSE(o, -1, 0);
  TAGCLOSE(o, o->nFaces, 1);
  for (int i = 0; i < o->nFaces; i++) EXPECT_EQ(o->Faces[i].tag + o->Faces[i].tag3, 0);
  dispose(o);
}

TEST(ConnectedFaces, BarrierCoplanarRegionAndTaggedWalk) {
  CObject3D* o = strip(5);
  o->SetF012();
  o->Faces[2].tag = 2;
  TagCloseToCloseFaces(o, 0);
  EXPECT_EQ(face_tags(o), (std::vector<int>{1, 1, 2, 0, 0}));
  dispose(o);

  CObject3D* c = cubes(1);
  c->SetF012Near();
  TagCoplanarFaces4(c, 0, 0);
  int n = 0;
  for (int i = 0; i < c->nFaces; i++) n += c->Faces[i].tag3;
  EXPECT_EQ(n, 2);
  EXPECT_EQ(c->Faces[0].tag3 + c->Faces[1].tag3, 2);
  // A face with a zero normal joins and the fill goes on through it.
  for (int i = 0; i < c->nFaces; i++) c->Faces[i].tag3 = 0;
  const int across = c->Faces[1].nf01 == 0 ? c->Faces[1].nf12 : c->Faces[1].nf01;
  ASSERT_GE(across, 0);
  c->Faces[across].Norm = {0, 0, 0};
  TagCoplanarFaces4(c, 0, 0);
  EXPECT_EQ(c->Faces[across].tag3, 1);
  dispose(c);

  // The tagged walk: a neighbour tagged 2 is cleared and not crossed.
  CObject3D* g = grid(3, 1);
  g->SetF012();
  for (int i = 0; i < g->nFaces; i++) g->Faces[i].tag = 1;
  g->Faces[2].tag = 2;
  CVector unused{0, 0, 0};
  selectTaggedFaces(g, 0, unused, 1.0f);
  EXPECT_EQ(face_tags(g), (std::vector<int>{0, 0, 0, 1, 1, 1}));
  EXPECT_EQ(g->Faces[0].tagSel + g->Faces[1].tagSel, 2);
  EXPECT_EQ(g->Faces[2].tagSel, 0);
  // Concav: no shared edge in the slot, or an edge slot out of range.
  EXPECT_EQ(Concav(g, 0, 0, 5, 1, 0, 1, 0, 0), 1);
  EXPECT_EQ(Concav(g, 0, 3, 1, 1, 0, 1, 0, 0), 1);
  dispose(g);
}

}  // namespace
