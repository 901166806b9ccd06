#pragma once
// The player's engine on an EGL context without a window, made once for
// every test of the suite that draws.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/png.h"
#include "platform/gl/glcontext.h"
#include "platform/gl/mtl_bridge.h"
#include "platform/linux/app.h"
#include "player/background.h"
#include "player/init.h"
#include "player/prog.h"
#include "render/api/api.h"
#include "scene/scene_run.h"
#include "tests/player/test_package.h"

namespace player_test {

constexpr int kW = 64, kH = 48;

inline bool engine_ready() {
  static bool ready = [] {
    GLContext* c = gl_create_egl_context(kW, kH, false);
    if (!c || !MTLCreateRenderer(c)) return false;
    WX = kW;
    WY = kH;
    return MAIN_INIT();
  }();
  return ready;
}

// Writes the package and plays it as the player starts a scene: loaded
// into the primary scene, its start block run and its script started.
// False when it was not written or did not load.
inline bool play_package(const std::string& path, const TestPackageOptions& options) {
  if (!WriteTestPackage(path, options)) return false;
  LOAD_QOR(path.c_str());
  if (qor_load_failed) return false;
  SceneStartBlock();
  StartScriptAnim();
  return true;
}

// The presented frame as RGBA rows; empty when it cannot be read.
inline std::vector<uint8_t> read_frame() {
  IMAGE_DATAS f;
  if (!PlayerReadFrame(&f)) return {};
  std::vector<uint8_t> px(f.data, f.data + size_t(f.width) * f.height * 4);
  std::free(f.data);
  return px;
}

// A kW x kH frame saved as a PNG in the build folder, to look at.
inline void save_frame(const std::vector<uint8_t>& px, const char* name) {
  IMAGE_DATAS img;
  img.data = const_cast<uint8_t*>(px.data());
  img.width = kW;
  img.height = kH;
  img.alpha = 1;
  SAVE_PNG((std::string(QOR_BINARY_DIR) + "/" + name).c_str(), &img, 0);
}

// Starts a frame drawn straight through the render API, beside the one the
// player drew: the screen cleared, the player's depth range, projection and
// view.
inline void begin_direct_frame() {
  Render.BEGIN();
  Render.SetParams(PARAM_TARGET, API_SCREEN_TARGET);
  Render.SetViewport(0, 0, kW, kH);
  Render.ClearVideoAndZBuffer();
  Render.ZNear = FRONT;
  Render.ZFar = BACK;
  Render.SetProjection(kW, kH);
  Render.LoadViewMatrix(MVIEW);
}

// The background drawn alone over a w x h screen surface, presented and
// read back into img (the caller frees img.data); false when the frame does
// not begin or nothing is read.
inline bool draw_back_alone(int w, int h, IMAGE_DATAS& img) {
  if (!Render.BEGIN()) return false;
  Render.SetParams(PARAM_TARGET, API_SCREEN_TARGET);
  Render.SetViewport(0, 0, w, h);
  Render.ClearVideoAndZBuffer();
  DrawBack();
  Render.END();
  Render.FlipDoubleBuffer();
  Render.GetScreenRAW(&img);
  return img.data != nullptr;
}

}  // namespace player_test
