#pragma once
// The render API on a real back end: an EGL context without a window, video
// initialised at 32 x 32, so tests read back real pixels and the back end's
// recorded state.
#include <gtest/gtest.h>

#include "platform/gl/glcontext.h"
#include "platform/gl/metal_renderer.h"
#include "platform/gl/mtl_bridge.h"
#include "render/api/api.h"

constexpr int kApiW = 32, kApiH = 32;

inline bool api_ready() {
  static bool ready = [] {
    GLContext* c = gl_create_egl_context(kApiW, kApiH, false);
    if (!c || !MTLCreateRenderer(c)) return false;
    Render.InitVideoWindowed(kApiW, kApiH, 0);
    return true;
  }();
  return ready;
}

class ApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!api_ready()) GTEST_SKIP() << "no GL 4.5 context";
  }
};
