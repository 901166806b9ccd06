// Scaling and mapping inside face groups: the groups against scipy's
// connected components, each mode's pivot, the random factors' range, the
// partial selection and the group-local mapping of standing quads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

#include "foundation/random.h"
#include "group_fixtures.h"
#include "mesh/toolbox/groups.h"
#include "peers.h"

namespace {

using group_test::make;
using group_test::placed;
using toolbox_test::dispose;

// Meshes built from parts: each part's points and faces appended.
struct Parts {
  std::vector<CVector> p;
  std::vector<int> idx;
  std::vector<CVector2> map;
  void add(const std::vector<CVector>& q, const std::vector<int>& f, std::vector<CVector2> m = {}) {
    const int base = int(p.size());
    for (size_t i = 0; i < q.size(); i++) p.push_back(q[i]), map.push_back(i < m.size() ? m[i] : CVector2{0, 0});
    for (int k : f) idx.push_back(k + base);
  }
  CObject3D* build() const {
    CObject3D* o = make(p, idx);
    for (size_t i = 0; i < map.size(); i++) o->Vertices[i].Map = map[i];
    o->CalculateNormals(-1);
    return o;
  }
};

// A card w x h standing in the xy plane with its foot at `at`, mapped v
// from v0 at the foot to v1 at the top.
void card(Parts& parts, CVector at, float w, float h, float v0, float v1) {
  parts.add({at + CVector{-w / 2, 0, 0}, at + CVector{w / 2, 0, 0}, at + CVector{w / 2, h, 0}, at + CVector{-w / 2, h, 0}},
            group_test::kRectangle, {{0, v0}, {1, v0}, {1, v1}, {0, v1}});
}

// The same card as a fan of four triangles about its centre: every outer
// corner is used twice, so the corner covariance keeps the card's axes.
void fan_card(Parts& parts, CVector at, float w, float h, float v0, float v1) {
  parts.add({at + CVector{-w / 2, 0, 0}, at + CVector{w / 2, 0, 0}, at + CVector{w / 2, h, 0}, at + CVector{-w / 2, h, 0},
             at + CVector{0, h / 2, 0}},
            {0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4}, {{0, v0}, {1, v0}, {1, v1}, {0, v1}, {0.5f, (v0 + v1) / 2}});
}

// scipy's component label of every face, the faces linked across edges
// whose ends coincide.
std::vector<int> scipy_components(const CObject3D* o) {
  auto same = [&](int a, int b) {
    const CVector d = o->Vertices[a].Stok - o->Vertices[b].Stok;
    return d.NormeCarree() < 1e-10f;
  };
  std::ostringstream text;
  text << o->nFaces << '\n';
  for (int f = 0; f < o->nFaces; f++) {
    const int a[3] = {o->Faces[f].n0, o->Faces[f].n1, o->Faces[f].n2};
    for (int g = 0; g < o->nFaces; g++) {
      if (g == f) continue;
      const int b[3] = {o->Faces[g].n0, o->Faces[g].n1, o->Faces[g].n2};
      int shared = 0;
      for (int i : a)
        for (int j : b) shared += same(i, j);
      if (shared >= 2) text << g << ' ';
    }
    text << "-1\n";
  }
  const auto v = toolbox_test::numbers<int>(qor_peer::Output(
      toolbox_test::python() + " " QOR_SOURCE_DIR "/tests/mesh/editing/components.py " +
      toolbox_test::temp_file("groups_adjacency.txt", text.str())));
  return v.empty() ? v : std::vector<int>(v.begin() + 1, v.end());
}

TEST(ScaleInsideGroups, ModeZeroScalesEachScipyComponentAboutItsCentroid) {
  if (!toolbox_test::have_module("scipy")) QOR_SKIP_OR_FAIL("python3-scipy is not installed");
  Parts parts;
  parts.add(group_test::box_corners(1, 1, 1), group_test::kBox);
  parts.add(placed(group_test::box_corners(2, 1, 3), {0, 20, 0}, {5, 0, 0}), group_test::kBox);
  parts.add(placed(group_test::box_corners(1, 1, 1), {10, 0, 0}, {0, 7, 0}), group_test::kBox);
  CObject3D* o = parts.build();
  const std::vector<int> label = scipy_components(o);
  ASSERT_EQ(int(label.size()), o->nFaces);
  // Expected: numpy's scaling by 2 about each component's vertex centroid.
  std::map<int, std::pair<CVector, int>> centroid;
  std::vector<int> vertexLabel(size_t(o->nVertices), -1);
  for (int f = 0; f < o->nFaces; f++)
    for (int k : {o->Faces[f].n0, o->Faces[f].n1, o->Faces[f].n2}) vertexLabel[size_t(k)] = label[size_t(f)];
  for (int v = 0; v < o->nVertices; v++) {
    auto& c = centroid[vertexLabel[size_t(v)]];
    c.first += o->Vertices[v].Stok, c.second++;
  }
  std::vector<CVector> expected;
  for (int v = 0; v < o->nVertices; v++) {
    const auto& c = centroid[vertexLabel[size_t(v)]];
    const CVector m = c.first * (1.0f / float(c.second));
    expected.push_back((o->Vertices[v].Stok - m) * 2 + m);
  }
  BasicScaleInsideObjects(o, 2, 0);
  ASSERT_EQ(o->nVertices, int(expected.size()));
  for (int v = 0; v < o->nVertices; v++) EXPECT_NEAR((o->Vertices[v].Stok - expected[size_t(v)]).Norme(), 0, 1e-5) << v;
  EXPECT_TRUE(o->Modified);
  dispose(o);
}

TEST(ScaleInsideGroups, PivotsOfEachMode) {
  struct Case {
    const char* what;
    float v0, v1;  // mapping of the card from foot to top
    int mode;
    bool moves;
    float fixedY;  // height that stays where it was
  } cases[] = {
      {"mode 1, stem at v = 1 on top", 0, 1, 1, true, 4},
      {"mode 1, mapped 0 to 0.9: no pivot", 0, 0.9f, 1, false, 0},
      {"mode 1, tiled v 3 to 4", 3, 4, 1, true, 4},
      {"mode 2, group-local height", 0.3f, 0.2f, 2, true, 4},
      {"mode 3, corner centroid", 0, 0, 3, true, 2},
      {"mode 0, vertex centroid", 0, 0, 0, true, 2},
  };
  for (const Case& c : cases) {
    Parts parts;
    fan_card(parts, {0, 0, 0}, 2, 4, c.v0, c.v1);
    fan_card(parts, {10, 0, 0}, 2, 4, c.v0, c.v1);
    CObject3D* o = parts.build();
    BasicScaleInsideObjects(o, 0.5f, c.mode);
    for (int v = 0; v < o->nVertices; v++) {
      const CVector& was = parts.p[size_t(v)];
      const CVector& now = o->Vertices[v].Stok;
      if (!c.moves) {
        EXPECT_NEAR((now - was).Norme(), 0, 1e-6) << c.what;
        continue;
      }
      // Halved about (card centre x, fixedY).
      const float cx = v < 5 ? 0 : 10;
      EXPECT_NEAR(now.x, (was.x - cx) * 0.5f + cx, 1e-5) << c.what << " " << v;
      EXPECT_NEAR(now.y, (was.y - c.fixedY) * 0.5f + c.fixedY, 1e-5) << c.what << " " << v;
    }
    dispose(o);
  }
}

TEST(ScaleInsideGroups, RandomFactorsVerticalEndsAndPartialSelection) {
  // 40 separate triangles: each one's factor, measured on an edge, lies in
  // 0.5 s .. 0.9995 s.
  Parts parts;
  for (int i = 0; i < 40; i++) parts.add({{float(3 * i), 0, 0}, {float(3 * i + 1), 0, 0}, {float(3 * i), 1, 0}}, {0, 1, 2});
  CObject3D* o = parts.build();
  pos_RAND = 0;
  BasicScaleInsideObjectsRandom(o, 2, 0);
  float lo = 10, hi = 0;
  for (int i = 0; i < 40; i++) {
    const float f = (o->Vertices[3 * i + 1].Stok - o->Vertices[3 * i].Stok).Norme();
    lo = std::min(lo, f), hi = std::max(hi, f);
  }
  EXPECT_GE(lo, 1 - 1e-5f);
  EXPECT_LE(hi, 1.999f + 1e-5f);
  EXPECT_GT(hi - lo, 0.1f) << "the factors differ";
  dispose(o);

  // Vertical: about the lowest (end 1) or highest (end 0) point.
  for (int end : {0, 1}) {
    Parts c;
    card(c, {0, 0, 0}, 2, 4, 0, 1);
    CObject3D* k = c.build();
    BasicScaleInsideObjectsVertical(k, 2, end);
    const float pivot = end ? 0.0f : 4.0f;
    for (int v = 0; v < 4; v++) EXPECT_NEAR(k->Vertices[v].Stok.y, (c.p[size_t(v)].y - pivot) * 2 + pivot, 1e-5) << end;
    dispose(k);
  }

  // A partial selection: the unselected card stays and comes first.
  Parts two;
  card(two, {0, 0, 0}, 2, 4, 0, 1);
  card(two, {10, 0, 0}, 2, 4, 0, 1);
  CObject3D* s = two.build();
  s->Faces[2].tag2 = s->Faces[3].tag2 = 1;
  BasicScaleInsideObjects(s, 2, 0);
  ASSERT_EQ(s->nFaces, 4);
  for (int v = 0; v < 4; v++) EXPECT_NEAR((s->Vertices[v].Stok - two.p[size_t(v)]).Norme(), 0, 1e-6);
  float width = 0;
  for (int v = 4; v < s->nVertices; v++) width = std::max(width, s->Vertices[v].Stok.x - 10);
  EXPECT_NEAR(width, 2, 1e-5);
  for (int f = 0; f < s->nFaces; f++) EXPECT_EQ(s->Faces[f].tag2, 0);
  dispose(s);
}

TEST(ScaleInsideGroups, KeepingMovesGroupsWithTheStretch) {
  // Farthest vertex at x = 2; the selected card around x = 1 moves by 0.5
  // with dx = 1 and keeps its size; the unselected one stays.
  Parts parts;
  card(parts, {-1.5f, 0, 0}, 1, 1, 0, 1);
  card(parts, {1, 0, 0}, 2, 1, 0, 1);
  CObject3D* o = parts.build();
  o->Faces[2].tag2 = o->Faces[3].tag2 = 1;
  ScaleKeepingInsideObjectsBasic(o, 1, 0, 0, 0);
  for (int v = 0; v < 4; v++) EXPECT_NEAR((o->Vertices[v].Stok - parts.p[size_t(v)]).Norme(), 0, 1e-6);
  for (int v = 4; v < 8; v++) {
    EXPECT_NEAR(o->Vertices[v].Stok.x, parts.p[size_t(v)].x + 0.5f, 1e-5) << v;
    EXPECT_NEAR(o->Vertices[v].Stok.y, parts.p[size_t(v)].y, 1e-5) << v;
  }
  EXPECT_EQ(o->Faces[2].tag2, 1) << "face selection stays";
  dispose(o);
  // Nothing selected: unchanged.
  Parts one;
  card(one, {1, 0, 0}, 2, 1, 0, 1);
  CObject3D* k = one.build();
  ScaleKeepingInsideObjectsBasic(k, 1, 0, 0, 0);
  EXPECT_EQ(k->Vertices[1].Stok.x, 2);
  dispose(k);
}

TEST(GroupMapping, StandingQuadsGetTheirOwnUnitRange) {
  Parts parts;
  fan_card(parts, {0, 0, 0}, 2, 4, 0, 0);
  fan_card(parts, {10, 0, 0}, 2, 4, 0, 0);
  parts.p.push_back({50, 50, 50}), parts.map.push_back({0.25f, 0.75f});  // in no face
  CObject3D* o = parts.build();
  EXPECT_EQ(MappingInsideGroups(o, 0), 3);
  for (int v = 0; v < 10; v++) {
    const CVector2 m = o->Vertices[v].Map;
    EXPECT_NEAR(m.y, parts.p[size_t(v)].y / 4, 1e-5) << "v = 0 at the bottom, vertex " << v;
    const float across = parts.p[size_t(v)].x - (v < 5 ? 0 : 10);
    EXPECT_NEAR(std::fabs(m.x - 0.5f), std::fabs(across) / 2, 1e-5) << v;
  }
  EXPECT_NE(o->Vertices[0].Map.x, o->Vertices[1].Map.x);
  EXPECT_EQ(o->Vertices[10].Map.x, 0.25f) << "a vertex in no group keeps its mapping";
  // Two triangles count the diagonal's corners twice, which tilts the
  // box: the mapping still spans 0..1 with the bottom lowest.
  Parts two;
  card(two, {0, 0, 0}, 2, 4, 0, 0);
  CObject3D* q = two.build();
  MappingInsideGroups(q, 0);
  float lo = 1, hi = 0;
  for (int v = 0; v < 4; v++) {
    const CVector2 m = q->Vertices[v].Map;
    EXPECT_TRUE(m.x >= -1e-6f && m.x <= 1 + 1e-6f && m.y >= -1e-6f && m.y <= 1 + 1e-6f) << v;
    lo = std::min(lo, m.y), hi = std::max(hi, m.y);
  }
  EXPECT_NEAR(std::min(q->Vertices[0].Map.y, q->Vertices[1].Map.y), 0, 1e-6);
  EXPECT_LT(std::max(q->Vertices[0].Map.y, q->Vertices[1].Map.y), std::min(q->Vertices[2].Map.y, q->Vertices[3].Map.y));
  EXPECT_NEAR(hi - lo, 1, 1e-6);
  dispose(q);
  // The other modes write the second position.
  MappingInsideGroups(o, 1);
  EXPECT_NEAR(o->Vertices[2].Calc2.y, 1, 1e-5);
  // A flat line of faces has no extent across: 0 there, no NaN.
  CObject3D* line = make({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0, 1, 2});
  line->CalculateNormals(-1);
  MappingInsideGroups(line, 0);
  for (int v = 0; v < 3; v++) EXPECT_FALSE(std::isnan(line->Vertices[v].Map.x) || std::isnan(line->Vertices[v].Map.y));
  dispose(line);
  // The clamp margin.
  AdaptToClamp2(o);
  EXPECT_NEAR(o->Vertices[0].Map.y, 0.0005f, 1e-6);
  EXPECT_NEAR(o->Vertices[2].Map.y, 0.9995f, 1e-6);
  EXPECT_NEAR(o->Vertices[4].Map.y, 0.5f, 1e-6);
  dispose(o);
}

// numpy's tilt of the groups of o (horizontal_peer.py) from o as it is now.
std::vector<CVector> numpy_horizontal(const CObject3D* o, int topOnly) {
  std::ostringstream text;
  text.precision(9);
  text << topOnly << '\n';
  for (int v = 0; v < o->nVertices; v++) {
    const CVertex& q = o->Vertices[v];
    text << "v " << q.Stok.x << ' ' << q.Stok.y << ' ' << q.Stok.z << ' ' << q.Map.y << '\n';
  }
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    text << "f " << F.n0 << ' ' << F.n1 << ' ' << F.n2 << ' ' << (F.tag2 ? 1 : 0) << '\n';
  }
  const auto x = toolbox_test::numbers<float>(qor_peer::Output(
      toolbox_test::python() + " " QOR_SOURCE_DIR "/tests/mesh/toolbox/horizontal_peer.py " +
      toolbox_test::temp_file("horizontal_groups.txt", text.str())));
  std::vector<CVector> out;
  for (size_t i = 0; i + 2 < x.size(); i += 3) out.push_back({x[i], x[i + 1], x[i + 2]});
  return out;
}

// A card (fan_card) turned by the Euler angles `turn` about its foot.
void turned_card(Parts& parts, CVector at, CVector turn, float v0, float v1) {
  Parts one;
  fan_card(one, {0, 0, 0}, 2, 4, v0, v1);
  CMatrix R;
  R.Id();
  R.RotationDegre(turn.x, turn.y, turn.z);
  for (CVector& q : one.p) q = q * R + at;
  parts.add(one.p, one.idx, one.map);
}

TEST(TurnInsideGroups, HorizontalTiltEqualsNumpy) {
  Parts parts;
  turned_card(parts, {0, 0, 0}, {0, 0, 0}, 0, 1);            // upright, stem on top
  turned_card(parts, {10, 0, 0}, {20, 35, -10}, 0, 1);       // leaning
  turned_card(parts, {20, 3, 0}, {-60, 120, 30}, 1, 0);      // upside down mapping
  turned_card(parts, {30, 0, 5}, {10, 0, 70}, 0.3f, 0.8f);   // no low or top end
  turned_card(parts, {40, 0, 0}, {0, -45, 15}, 0, 1);        // half selected (below)
  turned_card(parts, {50, 0, 0}, {5, 5, 5}, 0, 1);           // unselected
  // Upright cards whose last face lies across them: a top cap facing up
  // (normal exactly opposite the group's direction: no cross axis) or
  // down, and foot
  // flaps tilted either way (normal near the group's direction or not).
  auto with_last = [&](CVector at, std::vector<CVector> extra, std::vector<int> face, float v) {
    Parts one;
    fan_card(one, {0, 0, 0}, 2, 4, 0, 1);
    for (CVector& q : extra) one.p.push_back(q), one.map.push_back({0.5f, v});
    one.idx.insert(one.idx.end(), face.begin(), face.end());
    for (CVector& q : one.p) q += at;
    parts.add(one.p, one.idx, one.map);
  };
  with_last({60, 0, 0}, {{0, 4, 1}}, {3, 2, 5}, 0.5f);
  with_last({70, 0, 0}, {{0, 4, 1}}, {2, 3, 5}, 1);  // a top end off the tilt axis
  with_last({80, 0, 0}, {{0, -0.3f, 1}}, {0, 1, 5}, 0);
  with_last({90, 0, 0}, {{0, -0.3f, 1}}, {1, 0, 5}, 0);
  CObject3D* built = parts.build();
  const int faces = built->nFaces;
  dispose(built);
  for (int topOnly : {0, 1}) {
    CObject3D* o = parts.build();
    for (int f = 0; f < faces; f++) o->Faces[f].tag2 = 1;
    for (int f = 16; f < 20; f++) o->Faces[f].tag2 = f < 18;  // two of the fifth card's faces
    for (int f = 20; f < 24; f++) o->Faces[f].tag2 = 0;       // the sixth card
    const std::vector<CVector> want = numpy_horizontal(o, topOnly);
    ASSERT_EQ(int(want.size()), o->nVertices) << "numpy peer output";
    o->Modified = 0;
    HorizontalInsideGroups(o, topOnly);
    int moved = 0;
    for (int v = 0; v < o->nVertices; v++) {
      EXPECT_NEAR((o->Vertices[v].Stok - want[size_t(v)]).Norme(), 0, 1e-5) << "top only " << topOnly << ", vertex " << v;
      moved += (o->Vertices[v].Stok - parts.p[size_t(v)]).Norme() > 1e-3f;
      EXPECT_FALSE(o->Vertices[v].Stok.nanish()) << v;
    }
    EXPECT_GT(moved, topOnly ? 0 : 20) << "the tilt moves vertices";
    // The unselected card stays; the tilt keeps each top end in place.
    for (int v = 25; v < 30; v++) EXPECT_EQ((o->Vertices[v].Stok - parts.p[size_t(v)]).Norme(), 0) << v;
    EXPECT_NEAR((o->Vertices[2].Stok - parts.p[2]).Norme(), 0, 1e-5);
    EXPECT_TRUE(o->Modified);
    dispose(o);
  }
}

TEST(TurnInsideGroups, RandomTurnKeepsShapesAndHorizontalNeedsASelection) {
  Parts parts;
  card(parts, {0, 0, 0}, 2, 4, 0, 1);
  card(parts, {10, 0, 0}, 2, 4, 0, 1);
  CObject3D* o = parts.build();
  BasicRotationInsideObjectsRandom(o, 90, 0);
  ASSERT_EQ(o->nVertices, 8);
  // Each card turns about its own vertical: centroid and sizes kept.
  for (int c = 0; c < 2; c++) {
    CVector m{0, 0, 0};
    for (int v = 4 * c; v < 4 * c + 4; v++) m += o->Vertices[v].Stok * 0.25f;
    EXPECT_NEAR(m.x, 10.0f * float(c), 1e-4) << c;
    EXPECT_NEAR(m.y, 2, 1e-4) << c;
    EXPECT_NEAR((o->Vertices[4 * c + 1].Stok - o->Vertices[4 * c].Stok).Norme(), 2, 1e-4) << c;
  }
  dispose(o);
  CObject3D* h = parts.build();
  for (int v = 0; v < h->nVertices; v++) h->Vertices[v].mark = 5;
  h->Modified = 0;
  HorizontalInsideGroups(h, 0);
  for (int v = 0; v < h->nVertices; v++) {
    EXPECT_EQ((h->Vertices[v].Stok - parts.p[size_t(v)]).Norme(), 0);
    EXPECT_NE(h->Vertices[v].mark, 5);
  }
  EXPECT_TRUE(h->Modified);
  dispose(h);
}

}  // namespace
