// The markers, the gizmo arcs, the face highlight and the frustum lines on
// Mesa through EGL, read back: they lie where numpy projects the points
// through the render API's matrices (within a pixel). Also the skinned
// shadow-volume effect's translation.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "tests/editor/editor_gl_env.h"
#include "editor/face_highlight.h"
#include "editor/gizmos.h"
#include "editor/markers.h"
#include "editor/tree_shadow_volume.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/volumes.h"
#include "render/api/api.h"
#include "render/api/thick_line.h"
#include "render/api/vertexbuffer.h"
#include "scene/anim_paths.h"
#include "scene/classQOR.h"
#include "foundation/reserved.h"
#include "tests/support/gl_frame.h"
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
  void SetUp() override {
    if (!editor_gl::ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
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
    Render.CreateTexture(MARKER_SPRITE_TEXTURE, 4, 4, white.data(), 4, 4, 0);
  }
  ~SpriteTexture() { Render.FreeTexture(MARKER_SPRITE_TEXTURE); }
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
    DrawRotation();
    EXPECT_EQ(GizmoStrokesDrawn(), 38) << "the last arc: 31 pieces and the head";
    Render.Flush();
  });
  editor_gl::camera();
  CVector2 s[GIZMO_POINTS];
  GizmoArcScreen(o.Coo, {-1, 0, 0}, GizmoDrawRadius(), s);
  // The red arc's thick end, and an arc point numpy projects the same.
  CVector b0, b1;
  b0.Base({-1, 0, 0}, 0);
  b1.Base({-1, 0, 0}, 1);
  const float t = 28 * float(M_PI) / 32 - float(M_PI) / 3, rho = GizmoDrawRadius();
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
    DrawRotation();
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
  EXPECT_FALSE(DrawObjTreeShadowVolume(0, {0, 10, 0}, 50));
  EXPECT_FALSE(DrawObjTreeShadowVolume(-1, {0, 10, 0}, 50));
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
    DrawCircle3D({0, 0, 0}, {0, 1, 0}, 1, 0, 0, c.emphasis, 1);
    EXPECT_EQ(GizmoStrokesDrawn(), c.strokes) << c.emphasis;
    DrawSegment3D({0, 0, 0}, {0, 1, 0}, 1, 0, 0, c.emphasis, 2);
    EXPECT_EQ(GizmoStrokesDrawn(), c.strokes) << c.emphasis;
  }
}

