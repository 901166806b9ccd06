#pragma once
// The player's engine on an EGL context without a window, made once for
// every test of the suite that draws.
#include "platform/gl/glcontext.h"
#include "platform/gl/mtl_bridge.h"
#include "platform/linux/app.h"
#include "player/init.h"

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

}  // namespace player_test
