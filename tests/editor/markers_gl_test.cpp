// The markers, the gizmo arcs, the face highlight and the frustum lines on
// Mesa through EGL, read back: they lie where numpy projects the points
// through the render API's matrices (within a pixel). Also the skinned
// shadow-volume effect's translation.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/editor/editor_gl_env.h"
#include "animation/skinning.h"
#include "animation/tree.h"
#include "editor/face_highlight.h"
#include "editor/gizmos.h"
#include "editor/markers.h"
#include "editor/tree_shadow_volume.h"
#include "mesh/object3d.h"
#include "platform/gl/gl.h"
#include "mesh/toolbox/volumes.h"
#include "render/api/api.h"
#include "render/api/thick_line.h"
#include "render/api/vertexbuffer.h"
#include "scene/anim_paths.h"
#include "scene/buffers.h"
#include "scene/classQOR.h"
#include "scene/draw/draw_phases.h"
#include "scene/effect_slots.h"
#include "foundation/reserved.h"
#include "tests/support/gl_frame.h"
#include "tests/support/peer_server.h"
#include "tests/support/support.h"

namespace {

using editor_gl::kH;
using editor_gl::kW;

// The pixel nearest (x, y), or one of its neighbours, passes `ok`.
template <class Ok>
bool near_px(const std::vector<uint8_t>& px, double x, double y, Ok ok) {
  for (int dy = -1; dy <= 1; dy++)
    for (int dx = -1; dx <= 1; dx++) {
      const int X = int(std::floor(x)) + dx, Y = int(std::floor(y)) + dy;
      if (X < 0 || Y < 0 || X >= kW || Y >= kH) continue;
      if (ok(&px[size_t(Y * kW + X) * 4])) return true;
    }
  return false;
}

// The pixel's channels, for the messages.
std::string px_at(const std::vector<uint8_t>& px, double x, double y) {
  const int X = int(std::floor(x)), Y = int(std::floor(y));
  if (X < 0 || Y < 0 || X >= kW || Y >= kH) return "outside";
  const uint8_t* c = &px[size_t(Y * kW + X) * 4];
  return std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]);
}

auto colour(int r, int g, int b) {
  return [=](const uint8_t* c) {
    auto is = [](int v, int want) { return want ? v > 150 : v < 80; };
    return is(c[0], r) && is(c[1], g) && is(c[2], b);
  };
}

struct EditorGLMarkers : ::testing::Test {
  static void SetUpTestSuite() { editor_gl::begin_suite(); }
  void SetUp() override {
    if (!editor_gl::resume()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
  }
};

}  // namespace

TEST_F(EditorGLMarkers, LinesAndCrossLieWhereNumpyProjects) {
  const CVector a{-2, 0, 0}, b{2, 1, 0}, c{0, -2, 1};
  std::vector<uint8_t> px = DrawFrame([&] {
    editor_gl::camera();
    Line(a, b, 0, 1, 0);
    Point3D(c, 1, 0, 0);
    DrawLine(20, 30, 20, 90, 0, 0, 1);
    DrawLineRed(200, 30, 240, 30);
    Render.UpdateLines();
  });
  editor_gl::camera();
  const auto at = editor_gl::numpy_project({a, b, (a + b) * 0.5f, c + CVector{0.1f, 0, 0}});
  ASSERT_EQ(at.size(), 4u) << "python3-numpy is needed";
  EXPECT_TRUE(near_px(px, at[2].first, at[2].second, colour(0, 1, 0))) << "the middle of the screen line";
  // The screen line is straight in the window: its midpoint is the middle
  // of the two projections.
  EXPECT_TRUE(near_px(px, (at[0].first + at[1].first) / 2, (at[0].second + at[1].second) / 2, colour(0, 1, 0)));
  EXPECT_TRUE(near_px(px, at[3].first, at[3].second, colour(1, 0, 0))) << "the cross's x arm";
  EXPECT_TRUE(near_px(px, 20, 60, colour(0, 0, 1)));
  EXPECT_TRUE(near_px(px, 220, 30, colour(1, 1, 1))) << "the red line's white core";
  EXPECT_TRUE(near_px(px, 220, 28, colour(1, 0, 0))) << "its red outer line";
  EXPECT_TRUE(near_px(px, 220, 31, colour(1, 0, 1))) << "its magenta inner line";
}

TEST_F(EditorGLMarkers, LineFromBehindTheCameraAndLabelsAtTheirPoints) {
  const CVector behind{12, 10, -24}, front{0, 0, 0};
  static std::string text;
  static float tx, ty, scale;
  const EditorDrawCalls kept = EditorDraw;
  EditorDraw.text = [](float x, float y, const char* s, float k, float, float, float) {
    text = s, tx = x, ty = y, scale = k;
  };
  std::vector<uint8_t> px = DrawFrame([&] {
    editor_gl::camera();
    Line(behind, front, 1, 1, 1);
    text.clear();
    TextPoint(behind);
    EXPECT_TRUE(text.empty()) << "no label behind the camera";
    TextPoint({1, 2.5f, -3});
    Render.UpdateLines();
  });
  EditorDraw = kept;
  int lit = 0;
  for (size_t i = 0; i < px.size(); i += 4) lit += px[i] > 100;
  EXPECT_EQ(lit, 0) << "a line whose first end is behind the camera draws nothing";
  editor_gl::camera();
  const auto at = editor_gl::numpy_project({{1, 2.5f, -3}});
  ASSERT_EQ(at.size(), 1u);
  EXPECT_EQ(text, "1.000 2.500 -3.000");
  EXPECT_NEAR(tx, at[0].first, 1.0);
  EXPECT_NEAR(ty, at[0].second, 1.0);
  EXPECT_FLOAT_EQ(scale, 0.75f);
}

namespace {

// The bounding box of the pixels that pass `ok`: x0, y0, x1, y1 with x1 and
// y1 one past the last pixel; all -1 when none does.
template <class Ok>
std::array<int, 4> lit_box(const std::vector<uint8_t>& px, Ok ok) {
  std::array<int, 4> b{-1, -1, -1, -1};
  for (int y = 0; y < kH; y++)
    for (int x = 0; x < kW; x++) {
      if (!ok(&px[size_t(y * kW + x) * 4])) continue;
      if (b[0] < 0) b = {x, y, x + 1, y + 1};
      b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x + 1), std::max(b[3], y + 1)};
    }
  return b;
}

struct SpriteTexture {
  SpriteTexture() {
    std::vector<uint8_t> white(4 * 4 * 4, 255);
    Render.CreateTexture(TEXTURE_LIGHT, 4, 4, white.data(), 4, 4, 0);
  }
  ~SpriteTexture() { Render.FreeTexture(TEXTURE_LIGHT); }
};

}  // namespace

// The sprites are squares of 16 pixels and of 0.032 x the window height
// centred where numpy projects their points; behind the camera nothing.
TEST_F(EditorGLMarkers, PointSpritesCoverTheSquaresNumpyProjects) {
  const SpriteTexture texture;
  const CVector a{-1.5f, 0.5f, 0}, b{1.5f, -0.5f, 1}, behind{12, 10, -24};
  std::vector<uint8_t> px = DrawFrame([&] {
    editor_gl::camera();
    Point(a, 1, 0, 0);
    Point2x(b, 0, 1, 0);
    Point(behind, 0, 0, 1);
    Point2x(behind, 0, 0, 1);
    Render.Flush();
  });
  editor_gl::camera();
  const auto at = editor_gl::numpy_window({a, b});
  ASSERT_EQ(at.size(), 2u) << "python3-numpy is needed";
  const double half[2] = {8.0, 0.016 * kH};
  const std::array<int, 4> boxes[2] = {lit_box(px, colour(1, 0, 0)), lit_box(px, colour(0, 1, 0))};
  for (int i = 0; i < 2; i++) {
    EXPECT_NEAR(boxes[i][0], at[i].x - half[i], 1.0) << (i ? "Point2x" : "Point");
    EXPECT_NEAR(boxes[i][1], at[i].y - half[i], 1.0) << (i ? "Point2x" : "Point");
    EXPECT_NEAR(boxes[i][2], at[i].x + half[i], 1.0) << (i ? "Point2x" : "Point");
    EXPECT_NEAR(boxes[i][3], at[i].y + half[i], 1.0) << (i ? "Point2x" : "Point");
  }
  EXPECT_EQ(lit_box(px, colour(0, 0, 1))[0], -1) << "no sprite behind the camera";
}

// A sprite lies 0.2 nearer in normalised depth than its point: it shows over
// a depth quad at 0.15 nearer than the point and hides behind one at 0.25.
TEST_F(EditorGLMarkers, PointSpritesLieTwoTenthsNearerThanTheirPoint) {
  const SpriteTexture texture;
  const CVector a{-1.5f, 0.5f, 0};
  editor_gl::camera();
  const auto near15 = editor_gl::numpy_window({a}, 0.15), near25 = editor_gl::numpy_window({a}, 0.25);
  ASSERT_EQ(near15.size(), 1u) << "python3-numpy is needed";
  ASSERT_EQ(near25.size(), 1u);
  const struct {
    double z;
    bool shows;
  } cases[] = {{near15[0].z, true}, {near25[0].z, false}};
  for (const auto& c : cases) {
    std::vector<uint8_t> px = DrawFrame([&] {
      editor_gl::camera();
      Render.SetParams(PARAM_DEPTH, 1);
      Render.SetTexture(TEXTURE_WHITE);
      Render.QuadZ(float(c.z), 1, float(near15[0].x) - 20, float(near15[0].y) - 20, 40, 40, 0, 0, 1, 1, 0, 0, 1);
      Point(a, 1, 0, 0);
      Render.Flush();
      Render.SetParams(PARAM_DEPTH, 0);
    });
    const bool red = near_px(px, near15[0].x, near15[0].y, colour(1, 0, 0));
    EXPECT_EQ(red, c.shows) << "depth quad at " << c.z << ": " << px_at(px, near15[0].x, near15[0].y);
    EXPECT_TRUE(near_px(px, near15[0].x + 15, near15[0].y, colour(0, 0, 1))) << "the depth quad itself";
  }
}

TEST_F(EditorGLMarkers, SphereCoversItsCentreAndRadiusZeroDraws) {
  std::vector<uint8_t> px = DrawFrame([&] {
    editor_gl::camera();
    Render.SetParams(PARAM_CULL, 0);
    DrawBoule({1, 0, 0}, 1.0f, 0, 1, 0, 1);
    DrawBoule({-1, 0, 0}, 0.0f, 1, 0, 0, 1);
  });
  editor_gl::camera();
  CMatrix inv;
  inv.Inverse4x4(Render.ViewMatrix);
  const CVector right{inv.m[0], inv.m[1], inv.m[2]};
  const auto at = editor_gl::numpy_project({{1, 0, 0}, CVector{1, 0, 0} + right * 0.8f, CVector{1, 0, 0} + right * 1.3f});
  ASSERT_EQ(at.size(), 3u);
  EXPECT_TRUE(near_px(px, at[0].first, at[0].second, colour(0, 1, 0)));
  EXPECT_TRUE(near_px(px, at[1].first, at[1].second, colour(0, 1, 0))) << "within the radius";
  EXPECT_FALSE(near_px(px, at[2].first, at[2].second, colour(0, 1, 0))) << "beyond it";
}

namespace {

// n faces of a strip in the z = 0 plane, the first `marked` of them marked.
CObject3D* markers_strip(int n, int marked) {
  auto* o = new CObject3D();
  o->Init(3 * n, n);
  for (int f = 0; f < n; f++) {
    const float x = float(f) * 1.2f - 2;
    o->Vertices[3 * f].Stok = {x, -1, 0};
    o->Vertices[3 * f + 1].Stok = {x + 1, -1, 0};
    o->Vertices[3 * f + 2].Stok = {x, 1, 0};
    for (int c = 0; c < 3; c++) o->Vertices[3 * f + c].Calc = o->Vertices[3 * f + c].Stok;
    o->Faces[f].Init(3 * f, 3 * f + 1, 3 * f + 2);
    o->Faces[f].tagSel = f < marked ? 1 : 0;
    o->Faces[f].SetDiffuse(0, 0, 1, 1);
  }
  o->SetFaces();
  return o;
}

}  // namespace

TEST_F(EditorGLMarkers, HighlightBuffersHoldTheMarkedFacesInOrder) {
  CObject3D* none = markers_strip(3, 0);
  EXPECT_EQ(HighlightBuffer(none, false, 1), nullptr);
  none->Free();
  delete none;
  CObject3D* o = markers_strip(4, 3);
  o->Faces[1].tagSel = 0, o->Faces[3].tagSel = -2;  // marked: faces 0, 2, 3
  for (int mode = 0; mode < 3; mode++) {
    CVertexBuffer* vb = HighlightBuffer(o, mode == 2, mode == 1 ? -1.0f : 1.0f);
    ASSERT_NE(vb, nullptr);
    EXPECT_EQ(vb->nVerticesMax, 9);
    EXPECT_EQ(vb->nIndicesMax, 9);
    for (int t = 0; t < 3; t++) {
      const int j = 3 * t;
      EXPECT_EQ(vb->Indices[j], uint32_t(j));
      EXPECT_EQ(vb->Indices[j + 1], uint32_t(mode == 2 ? j + 2 : j + 1)) << mode;
      EXPECT_EQ(vb->Indices[j + 2], uint32_t(mode == 2 ? j + 1 : j + 2)) << mode;
    }
    vb->Release();
    delete vb;
  }
  o->Free();
  delete o;
}

TEST_F(EditorGLMarkers, HighlightIsYellowAtThreeTenthsOverTheFace) {
  CObject3D* o = markers_strip(3, 2);
  const CVector mid0 = (o->Vertices[0].Stok + o->Vertices[1].Stok + o->Vertices[2].Stok) * (1.0f / 3);
  const CVector mid2 = (o->Vertices[6].Stok + o->Vertices[7].Stok + o->Vertices[8].Stok) * (1.0f / 3);
  auto frame = [&](float side, int cull) {
    return DrawFrame([&] {
      editor_gl::camera();
      Render.SetParams(PARAM_CULL, 0);
      Render.SetParams(PARAM_DEPTH, 1);
      Render.SetTexture(TEXTURE_WHITE);
      for (int f = 0; f < 3; f++) {
        Render.Tri_MappingStok(&o->Faces[f]);
        Render.Flush();
      }
      Render.SetParams(PARAM_CULL, cull);
      drawSelectedFaces4(o, side);
      Render.SetParams(PARAM_CULL, 0);
    });
  };
  editor_gl::camera();
  const auto at = editor_gl::numpy_project({mid0, mid2});
  ASSERT_EQ(at.size(), 2u);
  auto blended = [](const uint8_t* c) {
    return std::abs(c[0] - 77) <= 12 && std::abs(c[1] - 77) <= 12 && std::abs(c[2] - 179) <= 12;
  };
  auto unlit = [](const uint8_t* c) { return c[0] < 20 && c[1] < 20; };
  std::vector<uint8_t> px = frame(1, 0);
  EXPECT_TRUE(near_px(px, at[0].first, at[0].second, blended)) << "0.3 yellow over the blue face";
  EXPECT_TRUE(near_px(px, at[1].first, at[1].second, unlit))
      << "an unmarked face takes no yellow: " << px_at(px, at[1].first, at[1].second);
  // With culling on, a side above 0 and one at or below 0 show opposite
  // sides of the faces: exactly one of them draws.
  int shown = 0;
  for (float side : {1.0f, 0.0f, -1.0f}) {
    px = frame(side, 4);
    const bool drawn = near_px(px, at[0].first, at[0].second, blended);
    if (side > 0) shown = drawn ? 1 : -1;
    else EXPECT_EQ(drawn, shown < 0) << side;
  }
  o->Free();
  delete o;
}

namespace {

void markers_fake_frustum(CObject3D*, CVector p[5], float k) {
  p[0] = {0, 0, -2 * k};
  p[1] = {-1, -1, 1};
  p[2] = {1, -1, 1};
  p[3] = {1, 1, 1};
  p[4] = {-1, 1, 1};
}

}  // namespace

TEST_F(EditorGLMarkers, FrustumLinesNeedTheFrustumComputation) {
  CObject3D o;
  auto* kept = EditorFrustumOfInterest;
  EXPECT_EQ(kept, &FrustumOfInterest) << "the toolbox's computation is the default";
  EditorFrustumOfInterest = nullptr;
  EXPECT_FALSE(ShowFrustumOfInterest(&o)) << "refused without the computation";
  EditorFrustumOfInterest = markers_fake_frustum;
  CVector p[5];
  markers_fake_frustum(nullptr, p, 1);
  std::vector<uint8_t> px = DrawFrame([&] {
    editor_gl::camera();
    EXPECT_TRUE(ShowFrustumOfInterest(&o));
    Render.UpdateLines();
  });
  EditorFrustumOfInterest = kept;
  editor_gl::camera();
  const auto at = editor_gl::numpy_project({(p[0] + p[1]) * 0.5f, (p[2] + p[3]) * 0.5f, (p[4] + p[1]) * 0.5f});
  ASSERT_EQ(at.size(), 3u);
  auto teal = [](const uint8_t* c) { return c[0] < 40 && c[1] > 100 && c[1] < 160 && c[2] > 180; };
  for (const auto& q : at) EXPECT_TRUE(near_px(px, q.first, q.second, teal)) << q.first << " " << q.second << ": " << px_at(px, q.first, q.second);
}

TEST_F(EditorGLMarkers, RotationArcsFollowTheSelectedObject) {
  const int nw = Scene.nbWorldObjects, sel = Scene.SelectedObject, toggle = TOGGLE_ADDED;
  CObject3D* kept = Scene.WorldObjects[0];
  CTree* keptTree = Scene.WorldTrees[0];
  const float orbit = Scene.OrbitDistance;
  CObject3D o;
  o.Coo = {0.5f, 0, 0};
  o.Rot = {0, 0, 0};
  Scene.WorldObjects[0] = &o;
  Scene.WorldTrees[0] = nullptr;
  Scene.nbWorldObjects = 1, Scene.SelectedObject = 0, TOGGLE_ADDED = 0;
  Scene.OrbitDistance = 12;
  std::vector<uint8_t> px = DrawFrame([&] {
    editor_gl::camera();
    DrawRotation(Scene);
    EXPECT_EQ(GizmoStrokesDrawn(), 38) << "the last arc: 31 pieces and the head";
    Render.Flush();
  });
  editor_gl::camera();
  CVector2 s[GIZMO_POINTS];
  GizmoArcScreen(o.Coo, {-1, 0, 0}, GizmoDrawRadius(Scene), s);
  // The red arc's thick end, and an arc point numpy projects the same.
  CVector b0, b1;
  b0.Base({-1, 0, 0}, 0);
  b1.Base({-1, 0, 0}, 1);
  const float t = 28 * float(M_PI) / 32 - float(M_PI) / 3, rho = GizmoDrawRadius(Scene);
  const auto at = editor_gl::numpy_project({o.Coo + (b0 * std::cos(t) + b1 * std::sin(t)) * rho});
  ASSERT_EQ(at.size(), 1u);
  EXPECT_NEAR(s[28].x, at[0].first, 0.05);
  EXPECT_NEAR(s[28].y, at[0].second, 0.05);
  auto reddish = [](const uint8_t* c) { return c[0] > 100 && c[1] < 60 && c[2] < 60; };
  int counts[3] = {0, 0, 0};
  for (size_t i = 0; i < px.size(); i += 4)
    for (int k = 0; k < 3; k++) counts[k] += px[i + size_t(k)] > 100;
  EXPECT_TRUE(near_px(px, at[0].first, at[0].second, reddish))
      << px_at(px, at[0].first, at[0].second) << " lit " << counts[0] << " " << counts[1] << " " << counts[2];
  Scene.SelectedObject = 3;
  px = DrawFrame([&] {
    editor_gl::camera();
    DrawRotation(Scene);
  });
  int lit = 0;
  for (size_t i = 0; i < px.size(); i += 4) lit += px[i] > 60 || px[i + 1] > 60 || px[i + 2] > 60;
  EXPECT_EQ(lit, 0) << "no selection draws nothing";
  Scene.WorldObjects[0] = kept, Scene.WorldTrees[0] = keptTree;
  Scene.nbWorldObjects = nw, Scene.SelectedObject = sel, TOGGLE_ADDED = toggle;
  Scene.OrbitDistance = orbit;
}

TEST_F(EditorGLMarkers, SkinnedShadowEffectTranslates) {
  EXPECT_NE(TreeShadowEffect(), nullptr);
  const int nw = Scene.nbWorldObjects;
  Scene.nbWorldObjects = 0;
  EXPECT_FALSE(DrawObjTreeShadowVolume(Scene, 0, {0, 10, 0}, 50));
  EXPECT_FALSE(DrawObjTreeShadowVolume(Scene, -1, {0, 10, 0}, 50));
  Scene.nbWorldObjects = nw;
}

// The head's strokes by emphasis; only the counts are read.
TEST_F(EditorGLMarkers, ArrowHeadAboveEmphasisNineTenths) {
  SizePrimitive3D = 1;
  Scene.OrbitDistance = 8;
  editor_gl::camera();
  const struct {
    float emphasis;
    int strokes;
  } cases[] = {{0.9f, 31}, {0.91f, 38}, {1.0f, 38}, {0.0f, 31}};
  for (const auto& c : cases) {
    DrawCircle3D(Scene, {0, 0, 0}, {0, 1, 0}, 1, 0, 0, c.emphasis, 1);
    EXPECT_EQ(GizmoStrokesDrawn(), c.strokes) << c.emphasis;
    DrawSegment3D(Scene, {0, 0, 0}, {0, 1, 0}, 1, 0, 0, c.emphasis, 2);
    EXPECT_EQ(GizmoStrokesDrawn(), c.strokes) << c.emphasis;
  }
}


namespace {

// A skinned box (one bone, posed), a light above it and a ground plane below.
struct TreeShadowFixture {
  CObject3D box;
  CTree tree;
  const CVector light{1.5f, 7, 1};
  const float ground = -1.2f;
  TreeShadowFixture() {
    box.Cube(1.2f, 0.8f, 1.0f);
    box.CalculateNormals(-1);
    box.M.Id();
    for (int i = 0; i < box.nVertices; i++) {
      const uint16_t bones[4] = {0, 0, 0, 0};
      PackBones(box.Vertices[i].Map2, bones);
      box.Vertices[i].Diffuse = {1, 0, 0, 0};
    }
    tree.root = new CNode(nullptr, 0);
    tree.AllocMatrices(1);
    tree.active = 1;
    tree.root->SetEuler(15, 30, -10);
    tree.root->SetTranslate(0.3f, 0.6f, 0.2f);
    tree.MatrixPalette();
  }
  ~TreeShadowFixture() { box.Free(); }

  // The stencil after the ground is drawn in depth and `volume` draws into
  // the stencil; rows from the top.
  std::vector<uint8_t> stencil_of(const std::function<void()>& volume) const {
    CVertexBuffer plane;
    plane.Type = 3;
    plane.Init(4, 6);
    const float g = 40;
    plane.SetVertex(0, -g, ground, -g), plane.SetVertex(1, g, ground, -g);
    plane.SetVertex(2, g, ground, g), plane.SetVertex(3, -g, ground, g);
    for (int i = 0; i < 4; i++) plane.SetColor(i, 1, 1, 1, 1);
    plane.SetIndices(0, 0, 1, 2);
    plane.SetIndices(1, 0, 2, 3);
    plane.UnlockVertices();
    plane.UnlockIndices();
    Render.SetParams(PARAM_CULL, 0);
    Render.SetParams(PARAM_TARGET, 21);
    Render.BEGIN();
    Render.ClearVideoAndZBuffer(0, 0, 0, 1);
    Render.ClearStencilBuffer();
    editor_gl::camera();
    Render.SetParams(PARAM_DEPTH, 1);
    Render.SetVertexBuffer(&plane);
    Render.DrawVertexBuffer();
    Render.SetParams(PARAM_DEPTH, 17);
    Render.LoadWorldMatrixId();
    volume();
    Render.Flush();
    glFinish();
    std::vector<uint8_t> stencil(size_t(kW * kH));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kW, kH, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
    Render.SetParams(PARAM_TARGET, 21);
    Render.SetParams(PARAM_DEPTH, 0);
    Render.END();
    Render.FlipDoubleBuffer();
    plane.Release();
    return stencil;
  }

  // shapely's mask ('1' in, '0' out, '?' within 0.75 pixel of the outline)
  // of the posed faces projected from the light onto the ground and then to
  // the window by numpy; empty when python3 cannot give it.
  std::string shadow_mask() const {
    std::vector<CVector> onGround;
    for (int f = 0; f < box.nFaces; f++)
      for (int c : {box.Faces[f].n0, box.Faces[f].n1, box.Faces[f].n2}) {
        const CVector P = box.Vertices[c].Stok * tree.matrices[0];
        onGround.push_back(light + (P - light) * ((ground - light.y) / (P.y - light.y)));
      }
    editor_gl::camera();
    const auto at = editor_gl::numpy_window(onGround);
    if (at.size() != onGround.size()) return "";
    const std::string tris = "/tmp/qor_editor_tree_shadow_" + std::to_string(getpid()) + ".txt";
    FILE* out = std::fopen(tris.c_str(), "w");
    if (!out) return "";
    std::fprintf(out, "%d %d\n", kW, kH);
    for (size_t i = 0; i + 2 < at.size(); i += 3)
      std::fprintf(out, "%.6f %.6f %.6f %.6f %.6f %.6f\n", at[i].x, at[i].y, at[i + 1].x, at[i + 1].y, at[i + 2].x,
                   at[i + 2].y);
    std::fclose(out);
    const std::string mask =
        qor_peer::Output("/usr/bin/python3 " QOR_SOURCE_DIR "/tests/render/api/shadow_mask.py " + tris);
    std::remove(tris.c_str());
    return mask;
  }
};

// The scene's world object 0 for the length of a test.
struct WorldObjectZero {
  const int nw = Scene.nbWorldObjects;
  CObject3D* const object = Scene.WorldObjects[0];
  CTree* const tree = Scene.WorldTrees[0];
  CVertexBuffer* const edges = Scene.WorldShadowVB[0];
  WorldObjectZero(CObject3D* o, CTree* t, CVertexBuffer* e) {
    Scene.WorldObjects[0] = o, Scene.WorldTrees[0] = t, Scene.WorldShadowVB[0] = e;
    Scene.nbWorldObjects = 1;
  }
  ~WorldObjectZero() {
    Scene.WorldObjects[0] = object, Scene.WorldTrees[0] = tree, Scene.WorldShadowVB[0] = edges;
    Scene.nbWorldObjects = nw;
  }
};

}  // namespace

// The volume of the skinned box marks on the ground the region shapely
// gives as the union of the posed box's faces projected from the light onto
// the ground, away from its outline by 0.75 pixel: the editor's palette-
// skinned volume and the scene's own (its effect, posed by the scene) alike.
TEST_F(EditorGLMarkers, TreeShadowVolumesMarkTheShadowShapelyGives) {
  if (!qor_test::have_python_modules("shapely"))
    QOR_SKIP_OR_FAIL("python3-shapely is not installed");
  if (!Render.StencilAvailable) QOR_SKIP_OR_FAIL("no stencil buffer");
  ASSERT_NE(TreeShadowEffect(), nullptr);
  TreeShadowFixture fx;
  const std::string mask = fx.shadow_mask();
  ASSERT_EQ(mask.size(), size_t(kW * kH)) << "python3-numpy and python3-shapely are needed: " << mask;
  constexpr int kLight = 5;
  Render.SetLightPoint(kLight, fx.light, 1, 1, 1, 0, 100);
  const int lights = Render.LightCount;
  Render.LightCount = std::max(lights, kLight + 1);
  for (const bool scene : {false, true}) {
    CVertexBuffer* edges = nullptr;
    if (scene) {
      if (!SceneEffect(&Scene, EFFECT_SCRIPT_SHADOWOBJTREE)) MakeDrawEffects(&Scene);
      edges = SkinnedEdgeBuffer(&Scene, &fx.box);
      ASSERT_NE(edges, nullptr);
      ASSERT_NE(edges->Program, nullptr) << "the scene's skinned volume effect";
    } else {
      edges = new CVertexBuffer;
      edges->CreateDegeneratedEdgesDynamicMerged(&fx.box, FORMAT_EDGES_SKINNED);
      edges->CloneVertexProgram(TreeShadowEffect());
    }
    bool drawn = false;
    std::vector<uint8_t> stencil;
    {
      const WorldObjectZero zero(&fx.box, &fx.tree, edges);
      stencil = fx.stencil_of([&] {
        drawn = scene ? qor_draw::TreeShadowVolume(Scene, kLight, 0, {0, 0, 0}, nullptr) == 1
                      : DrawObjTreeShadowVolume(Scene, 0, fx.light, 60);
      });
    }
    DELETEVERTEXBUFFER(edges);
    EXPECT_TRUE(drawn) << (scene ? "scene" : "editor");
    int marked = 0, wrong = 0;
    for (size_t i = 0; i < mask.size(); i++) {
      if (mask[i] == '?') continue;
      marked += mask[i] == '1';
      if ((stencil[i] != 0) != (mask[i] == '1') && wrong++ < 5)
        ADD_FAILURE() << (scene ? "scene" : "editor") << " pixel " << i % kW << ", " << i / kW << ": stencil "
                      << int(stencil[i]) << ", shapely " << mask[i];
    }
    EXPECT_EQ(wrong, 0) << (scene ? "scene" : "editor");
    EXPECT_GT(marked, 2000);
  }
  Render.LightCount = lights;
}
