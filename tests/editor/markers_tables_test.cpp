// The markers' segment tables and label, the texture queries, the gizmos'
// tolerances, hits and orientation, and the skinned shadow volume's capping
// plane and palette count. These read the render API's matrices only.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "animation/tree.h"
#include "editor/editor_input.h"
#include "editor/gizmos.h"
#include "editor/markers.h"
#include "editor/texture_queries.h"
#include "editor/tree_shadow_volume.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/anim_paths.h"
#include "scene/anim_play.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"

namespace {

int markers_mx = 0, markers_my = 0, markers_wheel = 0;

void markers_camera() {
  Render.SetViewport(0, 0, 256, 256);
  Render.SetProjection(256, 256);
  CMatrix v;
  v.Id();
  v.View(CVector{6, 5, -12}, CVector{-6, -5, 12}, 0);
  Render.LoadViewMatrix(v);
  Render.LoadWorldMatrixId();
}

CObject3D* faces_with(const std::vector<int>& slots) {
  auto* o = new CObject3D();
  o->Init(3, int(slots.size()));
  for (size_t i = 0; i < slots.size(); i++) {
    o->Faces[i].Init(0, 1, 2);
    o->Faces[i].nT = short(slots[i]);
  }
  return o;
}

void drop(CObject3D* o) {
  o->Free();
  delete o;
}

// Saves and restores the primary scene's tables the tests fill.
struct MarkersScene {
  int nw = Scene.nbWorldObjects, na = Scene.nbAddedObjects, sel = Scene.SelectedObject, toggle = TOGGLE_ADDED;
  CVector target = Target;
  float orbit = Scene.OrbitDistance;
  CObject3D* w[4];
  CObject3D* a[4];
  CTree* t[4];
  MarkersScene() {
    for (int i = 0; i < 4; i++) {
      w[i] = Scene.WorldObjects[i], a[i] = Scene.AddedObjects[i], t[i] = Scene.WorldTrees[i];
      Scene.WorldObjects[i] = Scene.AddedObjects[i] = nullptr;
      Scene.WorldTrees[i] = nullptr;
    }
  }
  ~MarkersScene() {
    for (int i = 0; i < 4; i++) {
      if (Scene.WorldObjects[i]) drop(Scene.WorldObjects[i]);
      if (Scene.AddedObjects[i]) drop(Scene.AddedObjects[i]);
      Scene.WorldObjects[i] = w[i], Scene.AddedObjects[i] = a[i], Scene.WorldTrees[i] = t[i];
    }
    Scene.nbWorldObjects = nw, Scene.nbAddedObjects = na, Scene.SelectedObject = sel;
    TOGGLE_ADDED = toggle;
    Target = target;
    Scene.OrbitDistance = orbit;
  }
};

}  // namespace

TEST(MarkersTables, ThickAndRedLinesOnAVerticalLine) {
  float s[4][4];
  ThickLineSegments(10, 20, 10, 80, s);
  const float want[4][4] = {{11, 20, 9, 80}, {10, 19, 10, 79}, {10, 21, 10, 81}, {10, 20, 10, 80}};
  for (int i = 0; i < 4; i++)
    for (int k = 0; k < 4; k++) EXPECT_EQ(s[i][k], want[i][k]) << i << " " << k;
  float r[5][7];
  RedLineSegments(10, 20, 10, 80, r);
  const float red[5][7] = {{12, 18, 8, 78, 1, 0, 0},
                           {12, 22, 8, 82, 1, 0, 0},
                           {11, 19, 9, 79, 1, 0, 1},
                           {11, 21, 9, 81, 1, 0, 1},
                           {10, 20, 10, 80, 1, 1, 1}};
  for (int i = 0; i < 5; i++)
    for (int k = 0; k < 7; k++) EXPECT_EQ(r[i][k], red[i][k]) << i << " " << k;
}

TEST(MarkersTables, LabelIsCsFormatOfThePoint) {
  char label[64], want[64];
  MarkerLabel({1, 2.5f, -3}, label, sizeof label);
  std::snprintf(want, sizeof want, "%3.3f %3.3f %3.3f", 1.0, 2.5, -3.0);
  EXPECT_STREQ(label, want);
  EXPECT_STREQ(label, "1.000 2.500 -3.000");
  char small[6];
  MarkerLabel({1e30f, 0, 0}, small, sizeof small);
  EXPECT_EQ(std::strlen(small), 5u) << "cut to the buffer";
}

TEST(MarkersTables, PointBehindTheCameraIsNotInFront) {
  markers_camera();
  EXPECT_TRUE(MarkerProject({0, 0, 0}).front);
  EXPECT_FALSE(MarkerProject({12, 10, -24}).front);
  // The sprite is lifted towards the viewer.
  EXPECT_LT(MarkerProject({0, 0, 0}, 0.2f).z, MarkerProject({0, 0, 0}).z);
}

TEST(MarkersTextures, DistinctSlotsBelowTheTableSize) {
  CObject3D* o = faces_with({3, 3, 7, 500});
  EXPECT_EQ(NumberOfTextures(o), 2);
  drop(o);
  o = faces_with({-1, 0, 447, 448});
  EXPECT_EQ(NumberOfTextures(o), 2) << "-1 reads as 65535";
  drop(o);
  EXPECT_EQ(NumberOfTextures(nullptr), 0);
}

TEST(MarkersTextures, WindowEntryIsBoundedByTheTable) {
  const int kept = NBRE_TEXTURES_TRENDER, sel = SELECTED_TEXTURE_MODULE;
  for (int i = 0; i < TEXTURE_WINDOW_ENTRIES; i++) CORRESPONDACE_TEXTURE[i] = 1000 + i;
  const struct {
    int count, selected, want;
  } cases[] = {{0, 0, 0}, {3, -1, 0}, {3, 2, 1002}, {3, 3, 0}, {100000, 447, 1447}, {100000, 448, 0}, {-5, 0, 0}};
  for (const auto& c : cases) {
    NBRE_TEXTURES_TRENDER = c.count;
    SELECTED_TEXTURE_MODULE = c.selected;
    EXPECT_EQ(TextureFromWindowTexture(), c.want) << c.count << " " << c.selected;
  }
  NBRE_TEXTURES_TRENDER = kept;
  SELECTED_TEXTURE_MODULE = sel;
}

TEST(MarkersTextures, SelectsTheNearestUserOfTheSlot) {
  MarkersScene keep;
  Scene.nbWorldObjects = 2;
  Scene.nbAddedObjects = 2;
  Target = {0, 0, 0};
  Scene.WorldObjects[0] = faces_with({5});
  Scene.WorldObjects[0]->Coo = {3, 0, 0};
  Scene.WorldObjects[1] = faces_with({-1});
  Scene.WorldObjects[1]->Coo = {9, 0, 0};
  Scene.AddedObjects[0] = faces_with({5});
  Scene.AddedObjects[0]->Coo = {0, -3, 0};  // a tie with world object 0
  Scene.AddedObjects[1] = faces_with({});
  Scene.AddedObjects[1]->Coo = {0, 0, 0};  // no faces: never a candidate
  Scene.SelectedObject = 1, TOGGLE_ADDED = 1;
  SelectObjectwithTexture(Scene, 5);
  EXPECT_EQ(Scene.SelectedObject, 0);
  EXPECT_EQ(TOGGLE_ADDED, 0) << "a world object wins the tie";
  SelectObjectwithTexture(Scene, -1);
  EXPECT_EQ(Scene.SelectedObject, 1);
  EXPECT_EQ(TOGGLE_ADDED, 0);
  Scene.SelectedObject = 1, TOGGLE_ADDED = 1;
  SelectObjectwithTexture(Scene, 77);
  EXPECT_EQ(Scene.SelectedObject, 1) << "no user: the selection stays";
  EXPECT_EQ(TOGGLE_ADDED, 1);
  // A user at 1,000,000 or more from the target is never taken.
  Scene.WorldObjects[0]->Coo = {1000000, 0, 0};
  Scene.AddedObjects[0]->Coo = {0, 2000000, 0};
  SelectObjectwithTexture(Scene, 5);
  EXPECT_EQ(Scene.SelectedObject, 1);
  EXPECT_EQ(TOGGLE_ADDED, 1);
  Scene.AddedObjects[0]->Coo = {0, 999000, 0};
  SelectObjectwithTexture(Scene, 5);
  EXPECT_EQ(Scene.SelectedObject, 0);
  EXPECT_EQ(TOGGLE_ADDED, 1);
}

struct MarkersGizmo : ::testing::Test {
  MarkersScene keep;
  void SetUp() override {
    EditorInput = {&markers_mx, &markers_my, &markers_wheel};
    markers_camera();
    Scene.OrbitDistance = 8;
    SizePrimitive3D = 1;
    SDD = 16 * 0.00052083336f * 1024;
    CircleOrientation = -1;
    CircleOrientationSign = 1;
  }
  void mouse(float x, float y) { markers_mx = int(std::lround(x)), markers_my = int(std::lround(y)); }
  // The mouse d pixels from the midpoint of piece k, away from the arc's
  // centre c (the piece's ends and the other pieces lie farther).
  void off_piece(const CVector2* s, int k, const CVector2& c, float d) {
    const CVector2 m{(s[k].x + s[k + 1].x) / 2, (s[k].y + s[k + 1].y) / 2};
    float nx = -(s[k + 1].y - s[k].y), ny = s[k + 1].x - s[k].x;
    const float l = std::hypot(nx, ny);
    nx /= l, ny /= l;
    if ((m.x - c.x) * nx + (m.y - c.y) * ny < 0) nx = -nx, ny = -ny;
    // Whole pixels: place the mouse, then check the distance it has.
    mouse(m.x + nx * d, m.y + ny * d);
  }
};

float nearest_of_piece(const CVector2* s, int k, float mx, float my) {
  const CVector2 m{(s[k].x + s[k + 1].x) / 2, (s[k].y + s[k + 1].y) / 2};
  float d = 1e30f;
  for (const CVector2& p : {m, s[k], s[k + 1]}) d = std::fmin(d, std::hypot(mx - p.x, my - p.y));
  return d;
}

TEST_F(MarkersGizmo, ArcTolerancesGrowFromFirstToLastPiece) {
  EXPECT_NEAR(SDD, 8.533f, 1e-3);
  EXPECT_NEAR(SDD * 3, 25.6f, 0.01f);
  EXPECT_NEAR(SDD * 4, 34.13f, 0.01f);
  const CVector centre{0, 0, 0}, axis{0, 0, 1};
  CVector2 s[GIZMO_POINTS];
  GizmoArcScreen(centre, axis, GizmoTestRadius(Scene), s);
  const MarkerPoint c = MarkerProject(centre);
  ASSERT_GT(std::hypot(s[1].x - s[0].x, s[1].y - s[0].y), 3.0f) << "the arc is large on the screen";
  off_piece(s, 0, {c.x, c.y}, 30);
  const float d0 = nearest_of_piece(s, 0, float(markers_mx), float(markers_my));
  EXPECT_GT(d0, 25.6f);
  EXPECT_FALSE(TestDrawCircle3D(Scene, centre, axis)) << d0;
  EXPECT_EQ(CircleOrientation, -1) << "a miss leaves the orientation";
  EXPECT_EQ(CircleOrientationSign, 1);
  off_piece(s, 31, {c.x, c.y}, 30);
  const float d31 = nearest_of_piece(s, 31, float(markers_mx), float(markers_my));
  EXPECT_LT(d31, 34.1f);
  EXPECT_TRUE(TestDrawCircle3D(Scene, centre, axis)) << d31;
  float x0 = s[0].x, x1 = s[0].x, y0 = s[0].y, y1 = s[0].y;
  for (int k = 0; k < 32; k++)
    x0 = std::fmin(x0, s[k].x), x1 = std::fmax(x1, s[k].x), y0 = std::fmin(y0, s[k].y), y1 = std::fmax(y1, s[k].y);
  EXPECT_EQ(CircleOrientation, (x1 - x0) <= (y1 - y0) ? 1 : 0);
  EXPECT_EQ(CircleOrientationSign, 1) << "only a segment sets the sign";
}

TEST_F(MarkersGizmo, ArcWiderThanTallGivesOrientationZero) {
  // An arc about the view's up axis lies flat on the screen.
  CMatrix inv;
  inv.Inverse4x4(Render.ViewMatrix);
  const CVector up{inv.m[4], inv.m[5], inv.m[6]};
  CVector2 s[GIZMO_POINTS];
  GizmoArcScreen({0, 0, 0}, up, GizmoTestRadius(Scene), s);
  mouse(s[16].x, s[16].y);
  EXPECT_TRUE(TestDrawCircle3D(Scene, {0, 0, 0}, up));
  EXPECT_EQ(CircleOrientation, 0);
}

TEST_F(MarkersGizmo, SegmentFirstPointMissesAndItsArrowEndHits) {
  // A segment along the view's right axis runs left to right on the screen.
  CMatrix inv;
  inv.Inverse4x4(Render.ViewMatrix);
  CVector right{inv.m[0], inv.m[1], inv.m[2]};
  CVector2 s[GIZMO_POINTS];
  GizmoSegmentScreen({0, 0, 0}, right, GizmoSegmentLength(Scene), s);
  if (s[32].x < s[0].x) {
    right = right * -1.0f;
    GizmoSegmentScreen({0, 0, 0}, right, GizmoSegmentLength(Scene), s);
  }
  ASSERT_GT(s[1].x - s[0].x, 1.0f);
  // The mouse on the first point: the first piece takes no tolerance and
  // the second's (0.28 pixels) does not reach it.
  mouse(s[0].x, s[0].y);
  EXPECT_FALSE(TestDrawSegment3D(Scene, {0, 0, 0}, right));
  // Nearer the start than the second piece's tolerance reaches: still a miss.
  markers_mx = int(std::floor(s[0].x)) - 2, markers_my = int(std::lround(s[0].y));
  EXPECT_FALSE(TestDrawSegment3D(Scene, {0, 0, 0}, right));
  EXPECT_EQ(CircleOrientation, -1);
  mouse(s[32].x, s[32].y);
  EXPECT_TRUE(TestDrawSegment3D(Scene, {0, 0, 0}, right));
  EXPECT_EQ(CircleOrientationSign, -1) << "left to right";
  EXPECT_EQ(CircleOrientation, 0);
  GizmoSegmentScreen({0, 0, 0}, right * -1.0f, GizmoSegmentLength(Scene), s);
  mouse(s[32].x, s[32].y);
  EXPECT_TRUE(TestDrawSegment3D(Scene, {0, 0, 0}, right * -1.0f));
  EXPECT_EQ(CircleOrientationSign, 1);
}

int markers_arrows = 0;
void markers_count_arrow(const CVector&, const CVector&, float, int) { markers_arrows++; }

TEST_F(MarkersGizmo, DecalageNeedsAnOffsetAboveOneAndASelection) {
  const CVector keptOffset = Decalage;
  const EditorDrawCalls keptCalls = EditorDraw;
  EditorDraw.arrow = EditorDraw.arrowAA = markers_count_arrow;
  Scene.nbWorldObjects = 1;
  Scene.WorldObjects[0] = faces_with({0});
  TOGGLE_ADDED = 0;
  const struct {
    CVector offset;
    int selected, arrows;
  } cases[] = {{{1, 0, 0}, 0, 0}, {{0, 0.6f, 0.8f}, 0, 0}, {{2, 0, 0}, 0, 6}, {{2, 0, 0}, -1, 0}, {{2, 0, 0}, 1, 0}};
  for (const auto& c : cases) {
    markers_arrows = 0;
    Decalage = c.offset;
    Scene.SelectedObject = c.selected;
    DrawDecalage(Scene);
    EXPECT_EQ(markers_arrows, c.arrows) << c.offset.x << " " << c.selected;
  }
  Decalage = keptOffset;
  EditorDraw = keptCalls;
}

namespace {

// A chain of n nodes, ids 0 .. n - 1, with n matrices.
CTree* markers_chain(int n, int matrices) {
  auto* t = new CTree();
  t->root = new CNode(nullptr, 0);
  CNode* last = t->root;
  for (int i = 1; i < n; i++) {
    CNode* c = new CNode(last, i);
    last->Add(c);
    last = c;
  }
  t->AllocMatrices(matrices);
  return t;
}

}  // namespace

TEST(MarkersShadowVolume, PaletteCountIsTheIdCountWithinTheEffect) {
  const struct {
    int ids, matrices, count;
  } cases[] = {{10, 10, 10}, {192, 192, 192}, {193, 193, 0}, {10, 5, 0}};
  for (const auto& c : cases) {
    CTree* t = markers_chain(c.ids, c.matrices);
    EXPECT_EQ(TreeShadowPaletteCount(t), c.count) << c.ids;
    delete t;
  }
  // A tree whose highest id is 9 with holes takes ten elements.
  CTree* t = markers_chain(2, 10);
  t->root->children[0]->SetId(9);
  EXPECT_EQ(TreeShadowPaletteCount(t), 10);
  delete t;
  EXPECT_EQ(TreeShadowPaletteCount(nullptr), 0);
}

TEST(MarkersShadowVolume, CappingPlaneFlipsForALightOnTheCameraSide) {
  markers_camera();
  CMatrix inv;
  inv.Inverse4x4(Render.ViewMatrix);
  const CVector eye{inv.m[12], inv.m[13], inv.m[14]};
  CVector fwd{inv.m[8], inv.m[9], inv.m[10]};
  fwd.Normalise();
  const CVector on = eye + fwd * (Render.ZNear + 0.5f);
  const CPlane ahead = TreeShadowCappingPlane(eye + fwd * 10.0f);
  EXPECT_NEAR(ahead.Distance(on), 0, 1e-4);
  EXPECT_NEAR(ahead.a, fwd.x, 1e-5);
  EXPECT_GT(ahead.Distance(eye + fwd * 10.0f), 0);
  const CVector behind = eye - fwd * 3.0f;
  const CPlane flipped = TreeShadowCappingPlane(behind);
  EXPECT_NEAR(flipped.a, -fwd.x, 1e-5);
  EXPECT_NEAR(flipped.Distance(on), 0, 1e-4);
  EXPECT_GT(flipped.Distance(behind), 0) << "the light is on the positive side";
  // The projection lands points on the flipped plane.
  CMatrix P;
  P.Id();
  P.ShadowProjection(CVector4{behind.x, behind.y, behind.z, 1}, flipped);
  const CVector4 q = CVector4{1, 2, 3, 1} * P;
  EXPECT_NEAR(flipped.Distance({q.x, q.y, q.z}), 0, 1e-3);
}
