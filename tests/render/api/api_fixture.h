#pragma once
// The render API on a real back end: an EGL context without a window, video
// initialised at 32 x 32, so tests read back real pixels and the back end's
// recorded state.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "platform/gl/glcontext.h"
#include "platform/gl/mtl_bridge.h"
#include "render/api/api.h"
#include "tests/support/support.h"

constexpr int kApiW = 32, kApiH = 32;

// What the video initialisation left in the API and in the back end, taken
// at once, so tests can check it whatever the tests before them changed.
struct VideoInitialised {
  CStatement states;
  int cull = 0;
  uint8_t stencil = 0;
};

inline VideoInitialised& video_initialised() {
  static VideoInitialised v;
  return v;
}

inline bool api_ready() {
  static bool ready = [] {
    GLContext* c = gl_create_egl_context(kApiW, kApiH, false);
    if (!c || !MTLCreateRenderer(c)) return false;
    Render.InitVideoWindowed(kApiW, kApiH, 0);
    VideoInitialised& v = video_initialised();
    v.states = Render;
    MTLDrawingState d;
    MTLGetDrawingState(&d);
    v.cull = d.cull;
    v.stencil = Render.StencilAvailable;
    return true;
  }();
  return ready;
}

// The API's record of the secondary surfaces outlives cleanRenderTexture, so
// every test gets back the record it started with, whatever its fixture's
// own TearDown does.
class ApiTest : public ::testing::Test {
 protected:
  ApiTest() {
    if (!api_ready()) return;
    std::copy(std::begin(Render.SecondaryWidth), std::end(Render.SecondaryWidth), kept_width);
    std::copy(std::begin(Render.SecondaryHeight), std::end(Render.SecondaryHeight), kept_height);
    std::copy(std::begin(Render.SecondaryViewport), std::end(Render.SecondaryViewport), kept_viewport);
  }
  ~ApiTest() override {
    if (!api_ready()) return;
    std::copy(std::begin(kept_width), std::end(kept_width), Render.SecondaryWidth);
    std::copy(std::begin(kept_height), std::end(kept_height), Render.SecondaryHeight);
    std::copy(std::begin(kept_viewport), std::end(kept_viewport), Render.SecondaryViewport);
  }
  void SetUp() override {
    if (!api_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
  }

 private:
  int32_t kept_width[API_SECONDARY], kept_height[API_SECONDARY];
  CViewport kept_viewport[API_SECONDARY];
};
