// Selection boxes, duplicate faces, mirrored selection, the vertical
// mapping wrap and the tone polynomial; reference numbers from numpy and
// scipy (selection_peers.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <tuple>

#include "medial_fixtures.h"
#include "mesh/toolbox/doubles.h"
#include "mesh/toolbox/mirror_select.h"
#include "mesh/toolbox/selection_boxes.h"
#include "peers.h"
#include "tests/support/cgal/cgal_peer.h"

namespace selection_doubles_test {
namespace {

using medial_test::Dispose;
using medial_test::MeshOf;
using medial_test::Tri;

std::string selection_peer(const std::string& mode, const std::string& text) {
  const std::string file = toolbox_test::temp_file("selection_" + mode + ".txt", text);
  return qor_peer::Output(toolbox_test::python() + " " QOR_SOURCE_DIR "/tests/mesh/toolbox/selection_peers.py " +
                              mode + " " + file);
}

// A 4 x 4 vertex grid in x-z (y a gentle function), 18 faces facing up.
CObject3D* Grid() {
  std::vector<CVector> p;
  std::vector<Tri> f;
  for (int j = 0; j < 4; j++)
    for (int i = 0; i < 4; i++) p.push_back({float(i), 0.1f * float(i * j), float(j)});
  for (int j = 0; j < 3; j++)
    for (int i = 0; i < 3; i++) {
      const int a = j * 4 + i;
      f.push_back({a, a + 4, a + 5});
      f.push_back({a, a + 5, a + 1});
    }
  return MeshOf(p, f);
}

int Selected(const CObject3D* o) {
  int n = 0;
  for (int i = 0; i < o->nVertices; i++) n += o->Vertices[i].Fixed != 0;
  return n;
}

// The faces from `first` on as a CGAL surface mesh over their vertex
// indices (the engine's clockwise winding turned to CGAL's): closed when
// CGAL takes every face (a manifold, consistently wound) and finds no
// border.
bool Closed(const CObject3D* o, int first) {
  cgal_peer::Soup s;
  std::map<int, std::size_t> at;
  auto vertex = [&](int i) {
    if (i < 0 || i >= o->nVertices) return std::size_t(-1);  // a triangle CGAL refuses
    auto it = at.find(i);
    if (it == at.end()) {
      const CVector& p = o->Vertices[i].Stok;
      it = at.emplace(i, s.points.size()).first;
      s.points.push_back({p.x, p.y, p.z});
    }
    return it->second;
  };
  for (int f = first; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    s.triangles.push_back({vertex(F.n0), vertex(F.n2), vertex(F.n1)});
  }
  const cgal_peer::Surface m = cgal_peer::Measure(s);
  return !s.triangles.empty() && m.built && m.closed && m.valid;
}

// numpy's minimum, maximum and middle of the points (9 numbers).
std::vector<double> NumpyBounds(const std::vector<CVector>& p) {
  std::ostringstream text;
  text.precision(9);
  for (const CVector& q : p) text << q.x << " " << q.y << " " << q.z << "\n";
  return toolbox_test::numbers<double>(selection_peer("bounds", text.str()));
}

// ---- selection boxes ----

TEST(SelectionBoxes, AxisBoxInEveryModeAndWithAnEmptySelection) {
  struct Case {
    bool faceMode, keep;
  } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (const Case& c : cases) {
    CObject3D* o = Grid();
    if (c.faceMode) o->Faces[0].tag2 = o->Faces[1].tag2 = 1;  // corners 0, 1, 4, 5
    else o->Vertices[0].Fixed = o->Vertices[5].Fixed = o->Vertices[10].Fixed = 1;
    std::vector<CVector> members;
    for (int i : c.faceMode ? std::vector<int>{0, 1, 4, 5} : std::vector<int>{0, 5, 10})
      members.push_back(o->Vertices[i].Stok);
    const std::vector<double> ref = NumpyBounds(members);
    ASSERT_EQ(ref.size(), 9u);
    const CVector lo{float(ref[0]), float(ref[1]), float(ref[2])}, hi{float(ref[3]), float(ref[4]), float(ref[5])};
    SelectionBoxCall call;
    call.faceMode = c.faceMode, call.keep = c.keep;
    CObject3D* box = PastaBox(o, call);
    CObject3D* part = c.keep ? box : o;
    ASSERT_TRUE(part) << c.faceMode << c.keep;
    const int first = part->nFaces - 12;
    CVector mn{1e9, 1e9, 1e9}, mx{-1e9, -1e9, -1e9};
    for (int i = part->nVertices - 8; i < part->nVertices; i++) {
      const CVector& p = part->Vertices[i].Stok;
      mn = {std::min(mn.x, p.x), std::min(mn.y, p.y), std::min(mn.z, p.z)};
      mx = {std::max(mx.x, p.x), std::max(mx.y, p.y), std::max(mx.z, p.z)};
    }
    EXPECT_NEAR(mn.x, lo.x, 1e-6); EXPECT_NEAR(mn.y, lo.y, 1e-6); EXPECT_NEAR(mn.z, lo.z, 1e-6);
    EXPECT_NEAR(mx.x, hi.x, 1e-6); EXPECT_NEAR(mx.y, hi.y, 1e-6); EXPECT_NEAR(mx.z, hi.z, 1e-6);
    EXPECT_TRUE(Closed(part, first));
    if (!c.keep) {
      EXPECT_FALSE(Closed(part, 0)) << "the open grid beside the box";
    }
    EXPECT_EQ(Selected(part), 8) << "only the box's vertices";
    if (c.keep) {
      EXPECT_EQ(o->nFaces, 18) << "the mesh stays";
      EXPECT_EQ(box->nFaces, 12);
      Dispose(box);
    } else {
      // Vertex mode keeps every face (no face tag set); face mode drops the
      // two selected faces.
      EXPECT_EQ(o->nFaces, (c.faceMode ? 16 : 18) + 12);
    }
    Dispose(o);
  }
  for (bool faceMode : {false, true}) {
    CObject3D* o = Grid();
    SelectionBoxCall call;
    call.faceMode = faceMode;
    EXPECT_EQ(PastaBox(o, call), nullptr);
    EXPECT_EQ(o->nFaces, 18) << "an empty selection changes nothing";
    EXPECT_EQ(o->nVertices, 16);
    Dispose(o);
  }
}

TEST(SelectionBoxes, OrientedBoxFollowsTheFittedPlane) {
  // Points near the plane z = 0.5 x + 0.2 y + 1.
  std::vector<CVector> p;
  std::vector<Tri> f;
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1, 1);
  std::ostringstream text;
  for (int i = 0; i < 30; i++) {
    const float x = 2 * u(rng), y = 2 * u(rng);
    p.push_back({x, y, 0.5f * x + 0.2f * y + 1 + 0.05f * u(rng)});
    text << p.back().x << " " << p.back().y << " " << p.back().z << "\n";
  }
  for (int i = 0; i + 2 < 30; i += 3) f.push_back({i, i + 1, i + 2});
  const auto ref = toolbox_test::numbers<double>(selection_peer("lstsq", text.str()));
  ASSERT_EQ(ref.size(), 3u);
  CObject3D* o = MeshOf(p, f);
  CMatrix F;
  ASSERT_TRUE(PlaneSelected(o, F));
  for (int k = 0; k < 3; k++) EXPECT_NEAR(F.m[4 + k], ref[size_t(k)], 1e-4) << k;
  // No selection: every vertex is a member and the box replaces the mesh.
  ASSERT_EQ(PastaBoxOriented(o, SelectionBoxCall{}), nullptr);
  ASSERT_EQ(o->nVertices, 8);
  ASSERT_EQ(o->nFaces, 12);
  EXPECT_TRUE(Closed(o, 0));
  const CMatrix G = F.Inverse4x4();
  // In the frame the box's corners take two values on each coordinate:
  // numpy's least and greatest frame coordinates of the members.
  std::vector<CVector> framed;
  for (const CVector& q : p) framed.push_back(q * G);
  const std::vector<double> ext = NumpyBounds(framed);
  ASSERT_EQ(ext.size(), 9u);
  for (int k = 0; k < 3; k++) {
    std::vector<float> c;
    for (int i = 0; i < 8; i++) {
      const CVector l = o->Vertices[i].Stok * G;
      c.push_back(k == 0 ? l.x : k == 1 ? l.y : l.z);
    }
    std::sort(c.begin(), c.end());
    EXPECT_NEAR(c[0], c[3], 1e-4) << k;
    EXPECT_NEAR(c[4], c[7], 1e-4) << k;
    EXPECT_NEAR(c[0], ext[size_t(k)], 1e-4) << k;
    EXPECT_NEAR(c[7], ext[size_t(k) + 3], 1e-4) << k;
  }
  Dispose(o);
}

TEST(SelectionBoxes, PlaneCasesLevelAndSingular) {
  CObject3D* flat = MeshOf({{0, 0, 3}, {1, 0, 3}, {0, 1, 3}, {1, 1, 3}}, {{0, 1, 2}, {1, 3, 2}});
  CMatrix F;
  ASSERT_TRUE(PlaneSelected(flat, F));
  EXPECT_NEAR(F.m[4], 0, 1e-6); EXPECT_NEAR(F.m[5], 0, 1e-6); EXPECT_NEAR(F.m[6], -1, 1e-6);
  Dispose(flat);
  // Members on one line: the fit is singular and nothing changes.
  CObject3D* line = MeshOf({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, {{0, 1, 2}});
  EXPECT_FALSE(PlaneSelected(line, F));
  EXPECT_EQ(PastaBoxOriented(line, SelectionBoxCall{}), nullptr);
  EXPECT_EQ(line->nVertices, 3);
  Dispose(line);
}

TEST(SelectionBoxes, OrientedByNormalsWithShift) {
  CObject3D* o = Grid();
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Norm = {0, 0, 0};
  for (int f = 0; f < o->nFaces; f++) FaceNormalePrecalc(&o->Faces[f], o);
  o->Vertices[5].Fixed = o->Vertices[6].Fixed = o->Vertices[9].Fixed = 1;
  SelectionBoxCall call;
  call.keep = true;
  CObject3D* box = PastaBoxOriented(o, call);
  ASSERT_TRUE(box);
  EXPECT_EQ(o->nFaces, 18);
  CMatrix F;
  ASSERT_TRUE(NormalsSelected(o, F));
  const CMatrix G = F.Inverse4x4();
  std::set<int> heights;
  for (int i = 0; i < 8; i++) heights.insert(int(std::lround((box->Vertices[i].Stok * G).y * 1e4)));
  EXPECT_LE(heights.size(), 2u) << "the height runs along the mean normal";
  Dispose(box);
  Dispose(o);
}

TEST(SelectionBoxes, HorizontalBoxIsUprightAlongTheSelection) {
  // A strip along the diagonal x = z, 1 wide, 8 long.
  std::vector<CVector> p;
  std::vector<Tri> f;
  for (int i = 0; i < 9; i++) {
    const float t = float(i);
    p.push_back({t * 0.7071f - 0.3536f, 0, t * 0.7071f + 0.3536f});
    p.push_back({t * 0.7071f + 0.3536f, 0.2f, t * 0.7071f - 0.3536f});
  }
  for (int i = 0; i < 8; i++) f.push_back({2 * i, 2 * i + 2, 2 * i + 1}), f.push_back({2 * i + 1, 2 * i + 2, 2 * i + 3});
  CObject3D* o = MeshOf(p, f);
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Fixed = 1;
  SelectionBoxCall call;
  call.keep = true;
  CObject3D* box = PastaBoxHorizontalOriented(o, call);
  ASSERT_TRUE(box);
  std::set<long> ys;
  for (int i = 0; i < box->nVertices; i++) ys.insert(std::lround(box->Vertices[i].Stok.y * 1e3));
  EXPECT_EQ(ys, (std::set<long>{0, 200})) << "vertical edges along y over the members' heights";
  // The horizontal corners make a rectangle whose long side runs near the
  // strip's diagonal and that holds every member.
  std::vector<CVector> c;
  for (int i = 0; i < box->nVertices; i++)
    if (std::fabs(box->Vertices[i].Stok.y) < 1e-4f) c.push_back(box->Vertices[i].Stok);
  ASSERT_EQ(c.size(), 4u);
  std::sort(c.begin(), c.end(), [](const CVector& a, const CVector& b) { return a.x + a.z < b.x + b.z; });
  CVector e1 = c[1] - c[0], e2 = c[2] - c[0];
  if (e1.Norme() > e2.Norme()) std::swap(e1, e2);
  if (std::fabs(e1.dot(e2)) > 0.05f * e1.Norme() * e2.Norme()) e2 = c[3] - c[0];
  EXPECT_NEAR(e1.dot(e2) / (e1.Norme() * e2.Norme()), 0, 1e-4);
  CVector d = e2.Norme() > e1.Norme() ? e2 : e1;
  d.Normalise();
  EXPECT_GT(std::fabs(d.x + d.z) * 0.70710678f, std::cos(3.0f * 0.01745329f));
  for (int i = 0; i < o->nVertices; i++) {
    const CVector q = o->Vertices[i].Stok - c[0];
    const CVector u1 = e1 * (1 / e1.Norme()), u2 = e2 * (1 / e2.Norme());
    EXPECT_GE(q.dot(u1), -1e-4f);
    EXPECT_LE(q.dot(u1), e1.Norme() + 1e-4f);
    EXPECT_GE(q.dot(u2), -1e-4f);
    EXPECT_LE(q.dot(u2), e2.Norme() + 1e-4f);
  }
  EXPECT_TRUE(Closed(box, 0));
  Dispose(box);
  Dispose(o);
}

TEST(SelectionBoxes, CloudBoxLeavesTheOtherPointsAlone) {
  auto cloud = [] {
    auto* o = new CObject3D;
    o->Init(10, 0);
    for (int i = 0; i < 10; i++) o->Vertices[i].Stok = {float(i), float(i * i) * 0.1f, -float(i)};
    return o;
  };
  CObject3D* o = cloud();
  std::vector<CVector> members;
  for (int i : {2, 3, 7}) o->Vertices[i].Fixed = 1, members.push_back(o->Vertices[i].Stok);
  const std::vector<double> ref = NumpyBounds(members);
  ASSERT_EQ(ref.size(), 9u);
  CObject3D* box = PCPastaBox(o);
  ASSERT_TRUE(box);
  // The pivot is numpy's middle of the members, the box spans their range
  // around it.
  EXPECT_NEAR(box->Coo.x, ref[6], 1e-5);
  EXPECT_NEAR(box->Coo.y, ref[7], 1e-5);
  EXPECT_NEAR(box->Coo.z, ref[8], 1e-5);
  for (int k = 0; k < 3; k++) {
    float lo = 1e9f, hi = -1e9f;
    for (int i = 0; i < box->nVertices; i++) {
      const CVector& q = box->Vertices[i].Stok;
      const float v = k == 0 ? q.x : k == 1 ? q.y : q.z;
      lo = std::min(lo, v), hi = std::max(hi, v);
    }
    EXPECT_NEAR(hi - lo, ref[size_t(k) + 3] - ref[size_t(k)], 1e-5) << k;
    EXPECT_NEAR(hi + lo, 0, 1e-5) << k;
  }
  EXPECT_TRUE(Closed(box, 0));
  EXPECT_EQ(Selected(box), 8);
  ASSERT_EQ(o->nVertices, 7);
  const int left[] = {0, 1, 4, 5, 6, 8, 9};
  for (int k = 0; k < 7; k++) EXPECT_EQ(o->Vertices[k].Stok.x, float(left[k]));
  Dispose(box);
  Dispose(o);
  CObject3D* all = cloud();
  for (int i = 0; i < 10; i++) all->Vertices[i].Fixed = 1;
  box = PCPastaBox(all);
  ASSERT_TRUE(box) << "the box is made";
  EXPECT_EQ(all->nVertices, 10) << "no point would remain: all stay";
  Dispose(box);
  for (int i = 0; i < 10; i++) all->Vertices[i].Fixed = 0;
  EXPECT_EQ(PCPastaBox(all), nullptr) << "nothing selected";
  Dispose(all);
}

// ---- duplicate faces ----

TEST(DuplicateFaces, DoublonsCases) {
  // 0-2: one triangle; 3-5 copies of its records at the same places.
  CObject3D* o = MeshOf({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}},
                        {{0, 1, 2}, {2, 0, 1}, {3, 4, 5}, {0, 0, 1}, {0, 2, 1}});
  EXPECT_TRUE(doublons(o, 0, 1)) << "same records, any order";
  EXPECT_TRUE(doublons(o, 0, 4)) << "reversed on the same records";
  EXPECT_TRUE(doublons(o, 0, 2)) << "other records at the same places";
  EXPECT_FALSE(doublons(o, 3, 3)) << "two equal corners: five matches";
  o->Vertices[4].Mass = 2;
  EXPECT_FALSE(doublons(o, 0, 2)) << "the last vertex word differs";
  EXPECT_FALSE(doublons(o, 0, 9));
  Dispose(o);
}

std::vector<int> SelectedFaces(const CObject3D* o) {
  std::vector<int> s;
  for (int f = 0; f < o->nFaces; f++)
    if (o->Faces[f].tag2) s.push_back(f);
  return s;
}

TEST(DuplicateFaces, PairsInBothModesThroughDroppedFaces) {
  // Face 0 collapses in the weld (two corners at one place), so the weld's
  // face numbers run one behind the mesh's from face 1 on.
  const std::vector<CVector> p{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {5, 0, 5}, {5, 0, 5}};
  struct Case {
    std::vector<Tri> faces;
    int mode;
    std::vector<int> selected;
    const char* what;
  } cases[] = {
      {{{7, 8, 3}, {0, 1, 2}, {1, 3, 2}, {5, 6, 4}}, 0, {3}, "the later copy"},
      {{{7, 8, 3}, {0, 1, 2}, {1, 3, 2}, {4, 6, 5}}, 0, {}, "a reversed copy is no double in mode 0"},
      {{{7, 8, 3}, {0, 1, 2}, {1, 3, 2}, {4, 6, 5}}, 1, {-1}, "back to back: the one facing y >= 0"},
  };
  for (const Case& c : cases) {
    CObject3D* o = MeshOf(p, c.faces);
    SelectDoublonsVertical(o, c.mode);
    std::vector<int> want = c.selected;
    if (want == std::vector<int>{-1}) {
      o->Calculate();
      for (int f : {1, 3})
        if (o->Faces[f].NormCalc.y >= 0) {
          want = {f};
          break;
        }
    }
    EXPECT_EQ(SelectedFaces(o), want) << c.what;
    Dispose(o);
  }
}

TEST(DuplicateFaces, NoDoubleLeftAfterDeletingTheSelection) {
  std::mt19937 rng(181);
  std::uniform_int_distribution<int> pick(0, 59);
  std::vector<CVector> p;
  for (int i = 0; i < 60; i++) p.push_back({float(i % 8), float(i / 8), float((i * 7) % 5)});
  // Copies of the vertex records at the same places, for the weld to join.
  for (int i = 0; i < 60; i++) p.push_back(p[size_t(i)]);
  std::vector<Tri> f;
  std::set<std::array<int, 3>> seen;
  while (f.size() < 200) {
    std::array<int, 3> t{pick(rng), pick(rng), pick(rng)};
    if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) continue;
    std::array<int, 3> s = t;
    std::sort(s.begin(), s.end());
    if (!seen.insert(s).second) continue;
    f.push_back(t);
  }
  for (int k = 0; k < 40; k++) {
    const Tri t = f[size_t(k * 5)];
    f.push_back({t[1] + 60, t[2] + 60, t[0] + 60});  // rotated copy on the twin records
  }
  CObject3D* o = MeshOf(p, f);
  SelectDoublonsVertical(o, 0);
  std::ostringstream kept;
  int n = 0;
  for (int k = 0; k < o->nFaces; k++) {
    if (o->Faces[k].tag2) continue;
    n++;
    const CFace& F = o->Faces[k];
    kept << F.n0 % 60 << " " << F.n1 % 60 << " " << F.n2 % 60 << "\n";
  }
  EXPECT_EQ(int(SelectedFaces(o).size()), 40);
  const auto ref = toolbox_test::numbers<int>(selection_peer("unique", kept.str()));
  ASSERT_EQ(ref.size(), 2u);
  EXPECT_EQ(ref[0], n);
  EXPECT_EQ(ref[1], n) << "no two faces left on one vertex set";
  Dispose(o);
}

TEST(DuplicateFaces, HorizontalCentre) {
  auto* empty = new CObject3D;
  const CVector c0 = BoundingCenterH(empty);
  EXPECT_EQ(c0.x, 0); EXPECT_EQ(c0.y, 0); EXPECT_EQ(c0.z, 0);
  empty->Modified = 0;
  BoundingCenteredH(empty);
  EXPECT_TRUE(empty->Modified);
  Dispose(empty);
  CObject3D* o = MeshOf({{1, 5, 2}, {3, -1, 6}, {2, 0, 4}}, {{0, 1, 2}});
  const CVector c = BoundingCenterH(o);
  EXPECT_FLOAT_EQ(c.x, 2); EXPECT_FLOAT_EQ(c.y, 0); EXPECT_FLOAT_EQ(c.z, 4);
  BoundingCenteredH(o);
  EXPECT_FLOAT_EQ(o->Vertices[0].Stok.x, -1);
  EXPECT_FLOAT_EQ(o->Vertices[0].Stok.y, 5);
  EXPECT_FLOAT_EQ(o->Vertices[1].Stok.z, 2);
  Dispose(o);
}

// ---- mirrored selection ----

TEST(MirrorSelection, HalfOfASymmetricGridGoesOver) {
  CObject3D* o = Grid();
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Stok.x -= 1.5f, o->Vertices[i].Stok.y = 0;  // symmetric about x = 0
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Fixed = o->Vertices[i].Stok.x < 0;
  SymetricX(o);
  for (int i = 0; i < o->nVertices; i++) EXPECT_EQ(o->Vertices[i].Fixed != 0, o->Vertices[i].Stok.x > 0) << i;
  Dispose(o);
  // A selected vertex in the mirror plane is its own mirror: unselected.
  CObject3D* m = MeshOf({{0, 0, 0}, {1, 0, 1}, {-1, 0, 1}}, {{0, 1, 2}});
  m->Vertices[0].Fixed = 1;
  SymetricX(m);
  EXPECT_EQ(Selected(m), 0);
  m->Vertices[1].Fixed = 1;
  SymetricZ(m);
  EXPECT_EQ(Selected(m), 0) << "no vertex at (1, 0, -1)";
  Dispose(m);
}

TEST(MirrorSelection, MatchesKdTreePairsOnALargeCloud) {
  // 2,400 vertices: the ordering along y runs; half of them mirror images.
  std::mt19937 rng(182);
  std::uniform_real_distribution<float> u(-5, 5);
  std::vector<CVector> p;
  for (int i = 0; i < 800; i++) {
    const CVector a{u(rng), u(rng), u(rng)};
    p.push_back(a);
    p.push_back({-a.x, a.y, a.z});
    p.push_back({u(rng), u(rng), u(rng)});
  }
  std::vector<Tri> f;
  for (int i = 0; i + 2 < int(p.size()); i += 3) f.push_back({i, i + 1, i + 2});
  CObject3D* o = MeshOf(p, f);
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Fixed = (i * 37 % 5) < 2;
  const float t = SMALLF3 * 0.25f * o->CalculateRadius();
  std::ostringstream text;
  text.precision(9);
  text << 0 << " " << t << "\n";
  for (int i = 0; i < o->nVertices; i++)
    text << p[size_t(i)].x << " " << p[size_t(i)].y << " " << p[size_t(i)].z << " " << o->Vertices[i].Fixed << "\n";
  const auto ref = toolbox_test::numbers<int>(selection_peer("mirror", text.str()));
  SymetricX(o);
  std::multiset<std::tuple<float, float, float>> ours, theirs;
  for (int i = 0; i < o->nVertices; i++)
    if (o->Vertices[i].Fixed) ours.insert({o->Vertices[i].Stok.x, o->Vertices[i].Stok.y, o->Vertices[i].Stok.z});
  for (int i : ref) theirs.insert({p[size_t(i)].x, p[size_t(i)].y, p[size_t(i)].z});
  EXPECT_GT(theirs.size(), 100u);
  EXPECT_EQ(ours, theirs);
  Dispose(o);
}

// ---- mapping wrap and tone ----

TEST(MappingWrap, VerticalWrapMatchesNumpy) {
  struct Case {
    float v, lo, hi;
  } cases[] = {{1.25f, 0, 1}, {1.25f, 0.5f, 1}, {0.25f, 0.5f, 1}, {0.75f, 0.5f, 1}, {-0.4f, 0, 2}, {3.3f, -1, 0.5f}};
  std::ostringstream text;
  text.precision(9);
  for (const Case& c : cases) text << c.v << " " << c.lo << " " << c.hi << "\n";
  const auto ref = toolbox_test::numbers<float>(selection_peer("wrap", text.str()));
  ASSERT_EQ(ref.size(), std::size(cases));
  for (size_t k = 0; k < std::size(cases); k++) {
    CObject3D* o = MeshOf({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {5, 0, 5}}, {{0, 1, 2}, {3, 1, 2}});
    o->Faces[0].nT = 3;
    for (int i = 0; i < 4; i++) o->Vertices[i].Map = {0.1f, cases[k].v};
    ScaleObjectMappingY(o, 3, cases[k].lo, cases[k].hi);
    EXPECT_FLOAT_EQ(o->Vertices[0].Map.y, ref[k]) << k;
    EXPECT_FLOAT_EQ(o->Vertices[0].Map.x, 0.1f);
    EXPECT_FLOAT_EQ(o->Vertices[3].Map.y, cases[k].v) << "a vertex of another texture";
    Dispose(o);
  }
  EXPECT_FLOAT_EQ(ref[0], 0.25f);
  EXPECT_FLOAT_EQ(ref[1], 0.0f);
  EXPECT_FLOAT_EQ(ref[3], 0.5f);
  struct Refused {
    float lo, hi;
  } refused[] = {{1, 1}, {2, 1}, {-1, 0}};
  for (const Refused& r : refused) {
    CObject3D* o = MeshOf({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 1, 2}});
    o->Vertices[0].Map.y = 1.25f;
    o->Modified = 0;
    ScaleObjectMappingY(o, 0, r.lo, r.hi);
    EXPECT_EQ(o->Vertices[0].Map.y, 1.25f);
    EXPECT_FALSE(o->Modified);
    Dispose(o);
  }
  CObject3D* o = MeshOf({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 1, 2}});
  o->Vertices[0].Map.y = 1.25f;
  o->Modified = 0;
  ScaleObjectMappingY(o, 9, 0, 1);
  EXPECT_EQ(o->Vertices[0].Map.y, 1.25f) << "no face of texture 9";
  EXPECT_TRUE(o->Modified);
  Dispose(o);
}

TEST(TonePolynomial, MatchesPolyvalClamped) {
  struct Case {
    float a3, a2, a1, a0;
    int v;
  } cases[] = {{0, 0, 1, 0, 255}, {0, 0, 0, 0, 0},    {0, 0, 0, 0, 128},  {-1, 0.5f, 0.2f, 0.1f, 200},
               {0, -2, 0, 0, 100}, {1, 1, 1, 1, 30},  {0.3f, -0.7f, 0.4f, 0, 77}, {0, 0, 0, -0.5f, 250}};
  std::ostringstream text;
  text.precision(9);
  for (const Case& c : cases) text << c.a3 << " " << c.a2 << " " << c.a1 << " " << c.a0 << " " << c.v << "\n";
  const auto ref = toolbox_test::numbers<int>(selection_peer("poly", text.str()));
  ASSERT_EQ(ref.size(), std::size(cases));
  for (size_t k = 0; k < std::size(cases); k++)
    EXPECT_EQ(poly(cases[k].a3, cases[k].a2, cases[k].a1, cases[k].a0, cases[k].v), ref[k]) << k;
  EXPECT_EQ(poly(0, 0, 1, 0, 255), 255);
  EXPECT_EQ(poly(0, 0, 0, 0, 0), 0);
  EXPECT_EQ(poly(NAN, 0, 0, 0, 10), 0) << "a number that is not a number gives 0";
}

}  // namespace
}  // namespace selection_doubles_test
