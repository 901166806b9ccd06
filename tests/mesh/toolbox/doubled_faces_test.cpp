// Doubled-face selection: the view test, the group measures, the twin and
// group choices, the welded copy's correspondence written back, and the
// view's tags against Embree's first hits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "groups_fixtures.h"
#include "mesh/toolbox/doubled_faces.h"
#include "tests/support/embree_scene.h"

namespace doubled_faces_test {

using groups_test::mesh;
using Tri = std::array<int, 3>;

// A closed box [lo, hi]^3 of eight shared vertices, outward (or inward).
void add_box(std::vector<CVector>& p, std::vector<Tri>& t, float lo, float hi, bool inward) {
  const int b = int(p.size());
  for (int i = 0; i < 8; i++) p.push_back({i & 1 ? hi : lo, (i >> 1) & 1 ? hi : lo, i >> 2 ? hi : lo});
  const int q[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
  for (const auto& s : q) {
    if (inward) t.push_back({b + s[0], b + s[1], b + s[2]}), t.push_back({b + s[0], b + s[2], b + s[3]});
    else t.push_back({b + s[0], b + s[2], b + s[1]}), t.push_back({b + s[0], b + s[3], b + s[2]});
  }
}

// A UV sphere of radius r (stacks x slices, shared vertices), wound
// outward or inward; neighbouring normals agree within 0.9.
void add_sphere(std::vector<CVector>& p, std::vector<Tri>& t, float r, bool inward) {
  const int stacks = 16, slices = 24, b = int(p.size());
  p.push_back({0, -r, 0});
  for (int i = 1; i < stacks; i++)
    for (int j = 0; j < slices; j++) {
      const float th = PI * float(i) / stacks, ph = TWO_PI * float(j) / slices;
      p.push_back({r * std::sin(th) * std::cos(ph), -r * std::cos(th), r * std::sin(th) * std::sin(ph)});
    }
  p.push_back({0, r, 0});
  const int top = int(p.size()) - 1;
  auto ring = [&](int i, int j) { return b + 1 + (i - 1) * slices + (j % slices); };
  std::vector<Tri> mine;
  for (int j = 0; j < slices; j++) {
    mine.push_back({b, ring(1, j), ring(1, j + 1)});
    mine.push_back({top, ring(stacks - 1, j + 1), ring(stacks - 1, j)});
    for (int i = 1; i + 1 < stacks; i++) {
      mine.push_back({ring(i, j), ring(i + 1, j), ring(i + 1, j + 1)});
      mine.push_back({ring(i, j), ring(i + 1, j + 1), ring(i, j + 1)});
    }
  }
  for (Tri& f : mine) {
    const CVector &a = p[size_t(f[0])], &c1 = p[size_t(f[1])], &c2 = p[size_t(f[2])];
    const bool out = dot(cross(c1 - a, c2 - a), a + c1 + c2) > 0;
    if (out == inward) std::swap(f[1], f[2]);
    t.push_back(f);
  }
}

std::vector<int> selection(const CObject3D* o) {
  std::vector<int> s;
  for (int f = 0; f < o->nFaces; f++) s.push_back(o->Faces[f].tag2);
  return s;
}

TEST(DoubledFacesMeasure, RadiusGroupOfTheUnitCube) {
  std::vector<CVector> p;
  std::vector<Tri> t;
  add_box(p, t, 0, 1, false);
  CObject3D* o = mesh(p, t);
  // Outward normals: the box grows by k on every side.
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = 4;
  EXPECT_NEAR(RadiusGroup(o, 4, 0), std::sqrt(3.0f), 1e-6f);
  EXPECT_NEAR(RadiusGroup(o, 4, 0.1f), 1.2f * std::sqrt(3.0f), 1e-5f);
  EXPECT_NEAR(RadiusGroup(o, 5, 0), 20000000.0f * std::sqrt(3.0f), 4.0f);
  groups_test::dispose(o);
}

TEST(DoubledFacesMeasure, FaceGroupWithDoubleFindsOnlyTheReverse) {
  CObject3D* o = mesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {5, 0, 0}}, {{0, 1, 2}, {1, 0, 2}, {3, 1, 2}});
  EXPECT_EQ(FaceGroupWithDouble(o, 0, 1, 2), 1);
  EXPECT_EQ(FaceGroupWithDouble(o, 1, 0, 2), 0);
  EXPECT_EQ(FaceGroupWithDouble(o, 2, 1, 3), 2);  // (3, 1, 2) is a rotation of (2, 3, 1), reversed
  EXPECT_EQ(FaceGroupWithDouble(o, 3, 1, 2), -1);
  groups_test::dispose(o);
}

TEST(DoubledFacesView, FlatSquareIsSeenAndAFlatViewTagsNothing) {
  // A square in the x-z plane, seen along y: both triangles.
  CObject3D* o = mesh({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {{0, 3, 1}, {1, 3, 2}});
  CMatrix M;
  M.Id();
  SelectView(o, M, 0);
  EXPECT_EQ(o->Faces[0].tag, 1);
  EXPECT_EQ(o->Faces[1].tag, 1);
  groups_test::dispose(o);
  // Standing in the x-y plane it has no extent in z: no tag, no NaN.
  CObject3D* edge = mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 3, 1}, {1, 3, 2}});
  SelectView(edge, M, 0);
  EXPECT_EQ(edge->Faces[0].tag + edge->Faces[1].tag, 0);
  for (int v = 0; v < 4; v++) EXPECT_FALSE(std::isnan(edge->Vertices[v].Calc2.x));
  groups_test::dispose(edge);
}

TEST(DoubledFacesSelect, DiscrimKeepsTheOuterShell) {
  // A sphere doubled by a smaller inward sphere: the outer shell is one
  // group (neighbours agree within 0.9), seen from most views.
  std::vector<CVector> p;
  std::vector<Tri> t;
  add_sphere(p, t, 1, false);
  const int outer = int(t.size());
  add_sphere(p, t, 0.9f, true);
  CObject3D* o = mesh(p, t);
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].nL = 1000 + f;
  EXPECT_EQ(SelectDoublonsDiscrim(o, 0), o);
  int outerSelected = 0, innerSelected = 0;
  for (int f = 0; f < o->nFaces; f++) {
    const CVector& q = o->Vertices[o->Faces[f].n0].Stok;
    (q.NormeCarree() > 0.95f ? outerSelected : innerSelected) += o->Faces[f].tag2;
    EXPECT_GE(o->Faces[f].nL, 1000);  // the correspondence leaves nL alone
  }
  EXPECT_EQ(outerSelected, outer);
  EXPECT_EQ(innerSelected, 0);
  groups_test::dispose(o);
}

TEST(DoubledFacesSelect, DiscrimDropsAGroupSeenByHalf) {
  // Two coplanar triangles, one group: a small one shut in a box, hidden
  // from every view, and a large one outside. One face of two seen is not
  // more than half: the group goes. Without the box both stay.
  for (bool boxed : {false, true}) {
    SCOPED_TRACE(boxed ? "boxed" : "open");
    std::vector<CVector> p{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {10, 0, 10}};
    std::vector<Tri> t{{0, 1, 2}, {2, 1, 3}};
    if (boxed) {
      const int b = int(p.size());
      std::vector<Tri> box;
      add_box(p, box, -0.5f, 1.2f, false);
      for (int i = b; i < int(p.size()); i++) p[size_t(i)].y = p[size_t(i)].y < 0.3f ? -0.5f : 0.5f;
      t.insert(t.end(), box.begin(), box.end());
    }
    CObject3D* o = mesh(p, t);
    SelectDoublonsDiscrim(o, 0);
    EXPECT_EQ(o->Faces[0].tag2, boxed ? 0 : 1);
    EXPECT_EQ(o->Faces[1].tag2, boxed ? 0 : 1);
    groups_test::dispose(o);
  }
}

TEST(DoubledFacesSelect, DiscrimDropsTheTwinWithFewerSelectedNeighbours) {
  // A 2 x 2 sheet facing down (toward the views) and, last, one of its
  // triangles again on duplicated vertices with the other winding: both
  // are seen, the lone twin has no selected neighbour and goes.
  CObject3D* sheet = groups_test::grid(2, 2);
  std::vector<CVector> p;
  for (int v = 0; v < sheet->nVertices; v++) p.push_back(sheet->Vertices[v].Stok);
  std::vector<Tri> t;
  for (int f = 0; f < sheet->nFaces; f++) t.push_back({sheet->Faces[f].n0, sheet->Faces[f].n2, sheet->Faces[f].n1});
  groups_test::dispose(sheet);
  const int b = int(p.size());
  for (int c : {t[3][0], t[3][1], t[3][2]}) p.push_back(p[size_t(c)]);
  t.push_back({b, b + 2, b + 1});
  CObject3D* o = mesh(p, t);
  SelectDoublonsDiscrim(o, 0);
  EXPECT_EQ(selection(o), (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1, 0}));
  groups_test::dispose(o);
}

TEST(DoubledFacesSelect, GroupsPickTheTwinOnEqualBoxesAndLoneGroupsWhole) {
  // A square and its reverse on the same vertices (offset boxes of equal
  // diagonal), and a lone triangle far away.
  CObject3D* o = mesh({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {5, 0, 0}, {6, 0, 0}, {5, 0, 1}},
                      {{0, 3, 1}, {1, 3, 2}, {0, 1, 3}, {1, 2, 3}, {4, 6, 5}});
  SelectDoublonsDiscrimGroups(o, 0);
  // Group 1 (the first square) is visited first: its twin group is chosen.
  EXPECT_EQ(selection(o), (std::vector<int>{0, 0, 1, 1, 1}));
  groups_test::dispose(o);
}

TEST(DoubledFacesSelect, SelSpreadsKeepsCollapsedFacesAndNeedsASelection) {
  // A strip of two coplanar squares, a square bent up at 90 degrees on the
  // far edge, and a face collapsing in the weld.
  CObject3D* o = mesh({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {2, 0, 0}, {2, 0, 1}, {2, 1, 0}, {2, 1, 1}, {9, 0, 0}},
                      {{0, 3, 1}, {1, 3, 2}, {1, 2, 4}, {4, 2, 5}, {4, 5, 6}, {6, 5, 7}, {8, 8, 0}});
  EXPECT_FALSE(SelectDoublonsSel(o, 0));
  EXPECT_EQ(selection(o), (std::vector<int>(7, 0)));
  o->Faces[0].tag2 = 1;
  o->Faces[6].tag2 = 5;
  EXPECT_TRUE(SelectDoublonsSel(o, 0));
  // Across agreeing normals only; the collapsed face keeps its own mark.
  EXPECT_EQ(selection(o), (std::vector<int>{1, 1, 1, 1, 0, 0, 5}));
  groups_test::dispose(o);
}

TEST(DoubledFacesSelect, EveryFaceCollapsingChangesNothing) {
  CObject3D* o = mesh({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {{0, 1, 2}});
  o->Faces[0].tag2 = 3;
  EXPECT_FALSE(SelectDoublonsSel(o, 0));
  EXPECT_EQ(SelectDoublonsDiscrim(o, 0), o);
  SelectDoublonsDiscrimGroups(o, 0);
  EXPECT_EQ(o->Faces[0].tag2, 3);
  groups_test::dispose(o);
}

// Twice the signed area of the triangle (a, b, p) in the x-z plane.
float side(const CVector& a, const CVector& b, float x, float z) { return (b.x - a.x) * (z - a.z) - (b.z - a.z) * (x - a.x); }

TEST(DoubledFacesView, TagsEqualEmbreesFirstHits) {
  // Overlapping random triangles at random depths, seen along y: per face,
  // the cell centres inside it and those where Embree hits it first.
  std::mt19937 rng(21);
  std::uniform_real_distribution<float> u(0, 10);
  std::vector<CVector> p;
  std::vector<Tri> t;
  for (int f = 0; f < 40; f++) {
    const float y = u(rng);
    for (int c = 0; c < 3; c++) p.push_back({u(rng), y + 0.1f * u(rng), u(rng)});
    t.push_back({3 * f, 3 * f + 1, 3 * f + 2});
  }
  p.push_back({0, 0, 0}), p.push_back({10, 0, 0}), p.push_back({10, 0, 10});  // the box corners, far back
  for (CVector& q : p) q.y += 1;
  p[p.size() - 3].y = p[p.size() - 2].y = p[p.size() - 1].y = 30;
  t.push_back({int(p.size()) - 3, int(p.size()) - 2, int(p.size()) - 1});
  CObject3D* o = mesh(p, t);
  CMatrix M;
  M.Id();
  SelectView(o, M, 0);  // k 0: no offset, no culling
  CVector lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
  for (const CVector& q : p) {
    lo = CVector{std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z)};
    hi = CVector{std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z)};
  }
  const EmbreeScene scene(o);
  const int n = DOUBLED_VIEW_GRID;
  std::vector<int> covered(size_t(o->nFaces), 0), first(size_t(o->nFaces), 0);
  const auto cellX = [&](int i) { return lo.x + (float(i) + 0.5f) * (hi.x - lo.x) / float(n - 1); };
  const auto cellZ = [&](int j) { return lo.z + (float(j) + 0.5f) * (hi.z - lo.z) / float(n - 1); };
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      const float x = cellX(i), z = cellZ(j);
      int face;
      float d;
      if (scene.Nearest({x, lo.y - 1, z}, {x, hi.y + 1, z}, face, d)) first[size_t(face)]++;
    }
  // A face's cells lie in its bounding box: only the box's cells, widened
  // by four (far beyond the rounding of the side tests), are tested.
  const auto span = [&](float a, float b, float from, float to, int& i0, int& i1) {
    const float scale = float(n - 1) / (to - from);
    i0 = std::max(0, int(std::floor((a - from) * scale - 0.5f)) - 4);
    i1 = std::min(n - 1, int(std::ceil((b - from) * scale - 0.5f)) + 4);
  };
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& k = o->Faces[f];
    const CVector &a = p[size_t(k.n0)], &b = p[size_t(k.n1)], &c = p[size_t(k.n2)];
    int i0, i1, j0, j1;
    span(std::min({a.x, b.x, c.x}), std::max({a.x, b.x, c.x}), lo.x, hi.x, i0, i1);
    span(std::min({a.z, b.z, c.z}), std::max({a.z, b.z, c.z}), lo.z, hi.z, j0, j1);
    for (int j = j0; j <= j1; j++)
      for (int i = i0; i <= i1; i++) {
        const float x = cellX(i), z = cellZ(j);
        const float s0 = side(a, b, x, z), s1 = side(b, c, x, z), s2 = side(c, a, x, z);
        covered[size_t(f)] += (s0 > 0 && s1 > 0 && s2 > 0) || (s0 < 0 && s1 < 0 && s2 < 0);
      }
  }
  int compared = 0, seen = 0;
  for (int f = 0; f < o->nFaces; f++) {
    if (covered[size_t(f)] < 4) continue;
    // Seen when at most 0.9 of its cells lie behind others; the few faces
    // within a cell's rounding of that line are left out.
    const double hidden = 1.0 - double(first[size_t(f)]) / covered[size_t(f)];
    if (std::fabs(hidden - 0.9) * covered[size_t(f)] < 2 * std::sqrt(double(covered[size_t(f)]))) continue;
    compared++;
    seen += hidden <= 0.9;
    EXPECT_EQ(o->Faces[f].tag, hidden <= 0.9 ? 1 : 0) << "face " << f << " hidden " << hidden;
  }
  EXPECT_GT(compared, 30);
  EXPECT_GT(seen, 5);
  EXPECT_LT(seen, compared);
  groups_test::dispose(o);
}

}  // namespace doubled_faces_test
