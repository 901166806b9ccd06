// The overlay primitives, the selection ticks and the shape's markers on
// Mesa through EGL, read back: the pixels lie where numpy projects the same
// points through the render API's matrices (within a pixel). Also the
// circle's segment counts and mouse answer, the tick lengths and the shape's
// picks, which need the matrices only.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "editor/editor_input.h"
#include "editor/overlay_lines.h"
#include "editor/overlay_project.h"
#include "editor/selection_boxes.h"
#include "editor/shaping_draw.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/classQOR.h"
#include "scene/shaping.h"
#include "tests/editor/editor_gl_env.h"
#include "tests/support/gl_frame.h"
#include "tests/support/peer_server.h"
#include "tests/support/support.h"

namespace {

using editor_gl::kH;
using editor_gl::kW;
int mouse_x = 0, mouse_y = 0, wheel = 0;

void camera(float away = 1) {
  Render.SetViewport(0, 0, kW, kH);
  Render.SetProjection(kW, kH);
  CMatrix v;
  v.Id();
  v.View(CVector{6, 5, -12} * away, CVector{-6, -5, 12}, 0);
  Render.LoadViewMatrix(v);
  Render.LoadWorldMatrixId();
}

std::string matrix(const CMatrix& m) {
  std::ostringstream s;
  s << "np.array([";
  for (int i = 0; i < 16; i++) s << m.m[i] << ",";
  s << "]).reshape(4,4)";
  return s.str();
}

// Window positions of the points by numpy, each step divided by its w.
std::vector<std::pair<float, float>> numpy_project(const std::vector<CVector>& pts) {
  std::ostringstream py;
  py.precision(9);
  py << "import numpy as np\nMs=[" << matrix(Render.WorldMatrixCopy) << "," << matrix(Render.ViewMatrix) << ","
     << matrix(Render.ProjMatrix) << "," << matrix(Render.ViewportMatrix) << "]\n";
  py << "for p in [";
  for (const CVector& p : pts) py << "(" << p.x << "," << p.y << "," << p.z << "),";
  py << "]:\n v=np.array([p[0],p[1],p[2],1.0])\n for M in Ms:\n  v=v@M; v=v/v[3]\n print('%.4f %.4f'%(v[0],v[1]))\n";
  // In the test process's own scratch folder: test runs side by side do
  // not overwrite each other's script.
  const std::string script = testing::TempDir() + "qor_editor_project.py";
  FILE* f = std::fopen(script.c_str(), "w");
  if (!f) return {};
  std::fputs(py.str().c_str(), f);
  std::fclose(f);
  const std::string text = qor_peer::Output("/usr/bin/python3 " + script);
  FILE* p = text.empty() ? nullptr : fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  std::vector<std::pair<float, float>> out;
  float x, y;
  while (p && std::fscanf(p, "%f %f", &x, &y) == 2) out.push_back({x, y});
  if (p) std::fclose(p);
  return out;
}

// True when a pixel within one of (x, y) has the colour (channels above
// 180 where the colour is 1, below 80 where it is 0).
bool lit_near(const std::vector<uint8_t>& px, float x, float y, int r, int g, int b) {
  for (int dy = -1; dy <= 1; dy++)
    for (int dx = -1; dx <= 1; dx++) {
      const int X = int(std::floor(x)) + dx, Y = int(std::floor(y)) + dy;
      if (X < 0 || Y < 0 || X >= kW || Y >= kH) continue;
      const uint8_t* c = &px[size_t(Y * kW + X) * 4];
      auto ok = [](int v, int want) { return want ? v > 180 : v < 80; };
      if (ok(c[0], r) && ok(c[1], g) && ok(c[2], b)) return true;
    }
  return false;
}

struct EditorGL : ::testing::Test {
  static void SetUpTestSuite() { editor_gl::begin_suite(); }
  void SetUp() override {
    if (!editor_gl::resume()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
    EditorInput = {&mouse_x, &mouse_y, &wheel};
  }
};

TEST_F(EditorGL, SelectionTicksLieWhereNumpyProjectsThem) {
  CObject3D box;
  box.Init(8, 0);
  for (int k = 0; k < 8; k++)
    box.Vertices[k].Stok = {k & 1 ? 5.0f : -5.0f, k & 2 ? 1.0f : -1.0f, k & 4 ? 0.5f : -0.5f};
  std::vector<uint8_t> px;
  px = DrawFrame([&] {
    camera(2.5f);
    CubeEng(&box);
    Render.UpdateLines();
    Render.SetParams(PARAM_DEPTH, 0);
  });
  EXPECT_FLOAT_EQ(box.XMax, 5.25f);
  EXPECT_FLOAT_EQ(box.ZMin, -0.525f);
  CVector ends[48];
  BoxTicks({box.XMin, box.YMin, box.ZMin}, {box.XMax, box.YMax, box.ZMax}, ends);
  std::vector<CVector> mids;
  for (int k = 0; k < 48; k += 2) mids.push_back((ends[k] + ends[k + 1]) * 0.5f);
  camera(2.5f);
  const auto at = numpy_project(mids);
  ASSERT_EQ(at.size(), mids.size()) << "python3-numpy is needed";
  int lit = 0;
  for (const auto& p : at) lit += lit_near(px, p.first, p.second, 1, 1, 0);
  EXPECT_GE(lit, 22) << "the yellow ticks (a tick hidden behind another may show its halo)";
  // The engine's projection agrees with numpy's.
  for (size_t i = 0; i < mids.size(); i++) {
    const OverlayPoint o = OverlayProject(Render, mids[i]);
    EXPECT_NEAR(o.x, at[i].first, 0.01);
    EXPECT_NEAR(o.y, at[i].second, 0.01);
  }
  box.Free();
}

TEST(SelectionTicks, LengthsAreTheUnitDiagonal) {
  CVector ends[48];
  BoxTicks({0, 0, 0}, {10, 2, 1}, ends);
  const float want[3] = {10 / std::sqrt(105.0f), 2 / std::sqrt(105.0f), 1 / std::sqrt(105.0f)};
  for (int k = 0; k < 24; k++) EXPECT_NEAR((ends[2 * k + 1] - ends[2 * k]).Norme(), want[k % 3], 1e-6) << k;
  EXPECT_NEAR(want[0], 0.976, 1e-3);
  EXPECT_FLOAT_EQ(ends[1].x, want[0]) << "from a minimum corner the tick points up";
  EXPECT_FLOAT_EQ(ends[47].z, 1 - want[2]) << "from a maximum corner it points down";
  // The empty mesh keeps the inverted box: its ticks point outwards.
  BoxTicks({100000, 100000, 100000}, {-100000, -100000, -100000}, ends);
  EXPECT_NEAR(ends[1].x - ends[0].x, -1 / std::sqrt(3.0f), 1e-2);
}

TEST(CircleSegments, ByRadiusOnTheSurface) {
  const struct {
    float R;
    int n;
  } cases[] = {{16, 20}, {256, 32}, {1024, 32}, {0, 16}, {-1, 0}, {NAN, 0}, {INFINITY, 32}};
  for (const auto& c : cases) EXPECT_EQ(OverlayCircleSegments(c.R, 1024), c.n) << c.R;
}

TEST_F(EditorGL, CircleAnswersInsideAndDrawsOnItsRadius) {
  const CVector centre{0, 0, 0};
  float R = 0, cx = 0, cy = 0, depth = 0;
  std::vector<uint8_t> px = DrawFrame([&] {
    camera();
    const OverlayPoint c = OverlayProject(Render, centre);
    cx = c.x, cy = c.y, depth = c.depth;
    R = 1.0f * Render.FocalDistance / c.depth;
    mouse_x = int(cx), mouse_y = int(cy);
    EXPECT_FLOAT_EQ(DrawCircle(centre, 1.0f, 0, 1, 0, 0.3f), depth);
    Render.UpdateLines();
  });
  ASSERT_GT(R, 4);
  EXPECT_TRUE(lit_near(px, cx + R, cy, 0, 1, 0));
  EXPECT_TRUE(lit_near(px, cx, cy - R, 0, 1, 0));
  // The answer flips between R - 0.5 and R + 0.5 pixels from the centre:
  // the mouse is a whole pixel, so a centre placed on one answers both.
  DrawFrame([&] {
    camera();
    CMatrix w;
    w.Id();
    const OverlayPoint c = OverlayProject(Render, centre);
    w.Translation(0, 0, 0);
    const float Rr = Render.FocalDistance / c.depth;
    mouse_y = int(std::lround(c.y));
    const float dy = c.y - float(mouse_y);
    for (float off : {-0.5f, 0.5f}) {
      const float target = Rr + off;  // pixels from the centre
      mouse_x = int(std::lround(c.x + std::sqrt(std::max(0.0f, target * target - dy * dy))));
      const float d = std::hypot(float(mouse_x) - c.x, dy);
      const float answer = DrawCircle(centre, 1.0f, 1, 1, 1, 0);
      if (d < Rr) EXPECT_FLOAT_EQ(answer, c.depth) << off;
      else EXPECT_FLOAT_EQ(answer, OVERLAY_NOTHING) << off;
    }
    EXPECT_EQ(DrawCircle(centre, -1, 1, 1, 1, 0), OVERLAY_NOTHING);
    EXPECT_EQ(DrawCircle(CVector{12, 10, -24}, 1, 1, 1, 1, 0), OVERLAY_NOTHING) << "behind the camera";
    Render.UpdateLines();
  });
}

TEST_F(EditorGL, StrongAndGlowLinesAndTheShapeDiamonds) {
  const CVector a{-3, 0, 0}, b{3, 0, 0};
  std::vector<CVector> pts = {{0, 0, 0}, {2, 1, 0}, {2.02f, 1, 0}};
  SHAPING.Free();
  for (const CVector& p : pts) SHAPING.Add(p);
  TOGGLE_SELECTSHAPE = 0;
  float gx = 0, gy = 0;
  std::vector<uint8_t> px = DrawFrame([&] {
    camera();
    DrawStrongLine(a, b, 1, 0, 0);
    DrawStrongLine(a, CVector{12, 10, -24}, 0, 0, 1);  // one end behind: nothing
    DrawShapingShape();
    Render.SetParams(PARAM_DEPTH, 0);
    gx = 20, gy = 200;
    DrawLine(gx, gy, gx + 60, gy);
    Render.UpdateLines();
  });
  camera();
  const auto at = numpy_project({{-1, 0, 0}, {1.5f, 0, 0}, {-0.05f, -0.05f, 0}, {2, 1, 0}, {1.95f, 0.95f, 0}});
  ASSERT_EQ(at.size(), 5u);
  EXPECT_TRUE(lit_near(px, at[0].first, at[0].second, 1, 0, 0));
  EXPECT_TRUE(lit_near(px, at[1].first, at[1].second, 1, 0, 0));
  EXPECT_TRUE(lit_near(px, at[2].first, at[2].second, 1, 0, 0)) << "point 0's diamond is red";
  EXPECT_TRUE(lit_near(px, at[4].first, at[4].second, 0, 0, 1)) << "point 1's diamond is blue";
  EXPECT_TRUE(lit_near(px, gx + 30, gy, 1, 1, 1)) << "the glow line's white centre";
  EXPECT_TRUE(lit_near(px, gx + 30, gy - 2, 0, 0, 1)) << "its blue edge";
  // Picks: the later point under the mouse wins; the rectangle's edge is out.
  mouse_x = int(at[3].first), mouse_y = int(at[3].second);
  EXPECT_TRUE(IfShaping());
  EXPECT_FLOAT_EQ(PointerShaping.x, 2.02f);
  const OverlayPoint p1 = OverlayProject(Render, pts[1]);
  DrawFrame([&] {
    camera();
    SelectVerticesShaping(int(p1.x) - 3, int(p1.y) - 3, int(p1.x) + 3, int(p1.y) + 3);
  });
  EXPECT_EQ(tags_shaping[0], 0);
  EXPECT_EQ(tags_shaping[1], 1);
  DrawFrame([&] {
    camera();
    const OverlayPoint q0 = OverlayProject(Render, CVector{1, 1, 1});
    SHAPING.Free();
    SHAPING.Add(CVector{1, 1, 1});
    // A point exactly on the edge of the rectangle is outside.
    SelectVerticesShaping(int(q0.x), 0, int(q0.x) + 20, kH);
    EXPECT_EQ(tags_shaping[0], q0.x > float(int(q0.x)) ? 1 : 0);
  });
  SHAPING.Free();
  ResetShapping();
  mouse_x = mouse_y = 0;
}

TEST_F(EditorGL, CrossesGlowColoursAndTheBiasedLine) {
  const CVector p{0, 0, 0};
  float lx = 30, ly = 40;
  std::vector<uint8_t> px = DrawFrame([&] {
    camera();
    DrawPoint22(p, 1, 0, 0);
    DrawLineSel(lx, ly, lx + 50, ly);
    Render.UpdateLines();
  });
  camera();
  // DrawPoint22's half-length 0.5 reaches x = 0.45; DrawPoint2's 0.1 not.
  const auto at = numpy_project({{0.45f, 0, 0}, {0, 0.45f, 0}});
  ASSERT_EQ(at.size(), 2u);
  EXPECT_TRUE(lit_near(px, at[0].first, at[0].second, 1, 0, 0));
  EXPECT_TRUE(lit_near(px, at[1].first, at[1].second, 1, 0, 0));
  EXPECT_TRUE(lit_near(px, lx + 25, ly - 1, 1, 0, 1)) << "DrawLineSel's inner lines are magenta";
  px = DrawFrame([&] {
    camera();
    DrawPoint2(p, 0, 1, 0);
    Render.UpdateLines();
  });
  EXPECT_FALSE(lit_near(px, at[0].first, at[0].second, 0, 1, 0));
  // A wall just in front of a line: bias 0 leaves the line behind it, a
  // bias of 0.3 units pulls it in front.
  const CVector a{-2, 0, 0}, b{2, 0, 0};
  for (float bias : {0.0f, 0.3f}) {
    SCOPED_TRACE(bias);
    float mx = 0, my = 0;
    px = DrawFrame([&] {
      camera();
      const OverlayPoint m = OverlayProject(Render, CVector{0, 0, 0}, 0.15f);
      const OverlayPoint t = OverlayProject(Render, CVector{0, 0, 0});
      mx = t.x, my = t.y;
      Render.SetParams(PARAM_DEPTH, 1);
      Render.SetTexture(1023);
      Render.QuadZ(m.biased, 1, 0, 0, float(kW), float(kH), 0, 0, 1, 1, 0, 0, 1, 1);
      Render.Flush();
      DrawLine2(a, b, 1, 0, 0, bias);
      Render.UpdateLines();
      Render.SetParams(PARAM_DEPTH, 0);
    });
    EXPECT_EQ(lit_near(px, mx, my, 1, 0, 0), bias > 0);
  }
}

TEST_F(EditorGL, TheSelectedAddedObjectCullsItsFrontFacesWhenItsLayerShows) {
  // The layer mask is put back at the end for the suites after this one.
  const int32_t mask = Scene.LayerVisibility[1];
  CObject3D o;
  Scene.AddedObjects[0] = &o;
  Scene.nbAddedObjects = 1;
  Scene.CurrentLayer = 1;
  struct Case {
    int group, mask, selectshape;
    bool culls;
  };
  const Case cases[] = {{2, 4, -1, true}, {2, 11, -1, false}, {7, 0, -1, true}, {2, 4, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.group << " " << c.mask << " " << c.selectshape);
    o.Group = c.group;
    Scene.LayerVisibility[1] = c.mask;
    SELECTSHAPE = c.selectshape;
    Render.SetParams(PARAM_CULL, 0);
    do_aff_sel_woadded2(Scene, 0, 0, 0, 0, 0);
    EXPECT_EQ(Render.getState(STATE_CULL), c.culls ? 1 : -1);
  }
  SELECTSHAPE = -1;
  Scene.LayerVisibility[1] = mask;
  Scene.CurrentLayer = 0;
  Scene.AddedObjects[0] = nullptr;
  Scene.nbAddedObjects = 0;
}

}  // namespace
