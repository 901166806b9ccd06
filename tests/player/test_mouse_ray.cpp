// The mouse ray of the picking rows under Xvfb: the pointer moved by
// xdotool reaches the window as SDL mouse events, and getPickVector's
// direction for that pixel equals numpy's unprojection of it through the
// inverse of the view times the projection (1e-5); testSphereMouseIntersect
// meets a small sphere on that ray and misses one beside it.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/linux/app.h"
#include "platform/linux/events.h"
#include "render/api/api.h"
#include "scene/builtins/builtins.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "script/runtime/hooks.h"
#include "tests/platform/linux/xserver.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/support/peer_server.h"

namespace {

using builtin_test::Args;
using builtin_test::call;

// A left-handed perspective with depth 0 to 1, for points as row vectors.
CMatrix perspective(float fovy, float aspect, float zn, float zf) {
  const float f = 1.0f / std::tan(fovy / 2);
  CMatrix P;
  P.Id();
  P.m[0] = f / aspect;
  P.m[5] = f;
  P.m[10] = zf / (zf - zn);
  P.m[11] = 1;
  P.m[14] = -zn * zf / (zf - zn);
  P.m[15] = 0;
  return P;
}

std::string matrix_text(const CMatrix& m) {
  std::ostringstream s;
  s.precision(9);
  for (float v : m.m) s << v << ' ';
  return s.str();
}

struct MouseRay : XTest {
  SDL_Rect r{};
  QOR* saved_scene = nullptr;
  C3DAPIBASE* saved_api = nullptr;
  EngineHooks saved_hooks;
  CMatrix saved_view, saved_proj;
  CVector saved_camera;
  int saved_w = 0, saved_h = 0;
  void SetUp() override {
    // An X server of the test's own: its pointer and its window are no other test's.
    setenv("QOR_OWN_DISPLAY", "1", 1);
    XTest::SetUp();
    ScriptBuiltinsInstall();
    saved_scene = ActualScene;
    saved_api = Scene.RenderApi;
    saved_hooks = engine_hooks;
    saved_view = Render.EffectView, saved_proj = Render.EffectProj;
    saved_camera = Camera;
    saved_w = RENDERX, saved_h = RENDERY;
    ActualScene = &Scene;
    Scene.RenderApi = &Render;
    engine_hooks.x_mouse = &xMouse;
    engine_hooks.y_mouse = &yMouse;
  }
  void TearDown() override {
    ActualScene = saved_scene;
    Scene.RenderApi = saved_api;
    engine_hooks = saved_hooks;
    Render.EffectView = saved_view, Render.EffectProj = saved_proj;
    Camera = saved_camera;
    RENDERX = saved_w, RENDERY = saved_h;
    XTest::TearDown();
  }
  bool move_to(int vx, int vy) {
    run_status("xdotool mousemove " + std::to_string(r.x + vx) + " " + std::to_string(r.y + vy));
    return pump_until([vx, vy] { return xMouse == vx && yMouse == vy; });
  }
};

TEST_F(MouseRay, PickDirectionMatchesNumpyUnprojection) {
  REQUIRE_X();
  open_window(true);
  SDL_GetWindowPosition(GetSDLWindowC(), &r.x, &r.y);
  SDL_GetWindowSize(GetSDLWindowC(), &r.w, &r.h);
  RENDERX = r.w, RENDERY = r.h;
  Camera = {3, 4, -12};
  const CVector target{0.5f, 0, 1};
  Render.EffectView.Id();
  Render.EffectView.View(Camera, target - Camera, 0);
  Render.EffectProj = perspective(0.9f, (float)r.w / (float)r.h, 0.1f, 1000.0f);

  const int pixels[][2] = {{r.w / 2, r.h / 2}, {10, 12}, {r.w - 3, r.h - 5}, {r.w / 5, r.h * 3 / 4}, {r.w * 2 / 3, 7}};
  std::string cmd = "/usr/bin/python3 " QOR_SOURCE_DIR "/tests/player/mouse_ray_reference.py '" +
                    matrix_text(Render.EffectView) + "' '" + matrix_text(Render.EffectProj) + "' " +
                    std::to_string(r.w) + " " + std::to_string(r.h);
  for (const auto& p : pixels) cmd += " " + std::to_string(p[0]) + " " + std::to_string(p[1]);
  const std::string out = qor_peer::Output(cmd);
  if (out.empty()) QOR_SKIP_OR_FAIL("python3-numpy missing");
  std::istringstream in(out);
  for (const auto& p : pixels) {
    float want[3];
    ASSERT_TRUE(in >> want[0] >> want[1] >> want[2]);
    ASSERT_TRUE(move_to(p[0], p[1])) << p[0] << "," << p[1];
    float got[3] = {0, 0, 0};
    ASSERT_EQ(call("getPickVector", Args().s(got, 3)), 0);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(got[k], want[k], 1e-5f) << p[0] << "," << p[1] << " axis " << k;
    // A sphere of radius 0.05 on numpy's ray 30 units out is met; one
    // beside it by 0.2 is not.
    float on[3], off[3];
    const CVector side = cross({want[0], want[1], want[2]}, {0, 1, 0});
    const float s = 0.2f / std::sqrt(side.dot(side));
    for (int k = 0; k < 3; k++) on[k] = (&Camera.x)[k] + want[k] * 30;
    off[0] = on[0] + side.x * s, off[1] = on[1] + side.y * s, off[2] = on[2] + side.z * s;
    EXPECT_EQ(call("testSphereMouseIntersect", Args().s(on, 3).f(0.05f)), 1) << p[0] << "," << p[1];
    EXPECT_EQ(call("testSphereMouseIntersect", Args().s(off, 3).f(0.05f)), 0) << p[0] << "," << p[1];
  }
}

}  // namespace
