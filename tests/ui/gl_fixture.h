#pragma once
// The render API on an EGL context without a window, video initialised at
// kSurfaceW x kSurfaceH, with 2D drawing state, and read-back frames.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "formats/image.h"
#include "platform/gl/glcontext.h"
#include "platform/gl/mtl_bridge.h"
#include "render/api/api.h"
#include "tests/support/support.h"

constexpr int kSurfaceW = 256, kSurfaceH = 128;

inline bool surface_ready() {
  static bool ready = [] {
    GLContext* c = gl_create_egl_context(kSurfaceW, kSurfaceH, false);
    if (!c || !MTLCreateRenderer(c)) return false;
    Render.InitVideoWindowed(kSurfaceW, kSurfaceH, 0);
    return true;
  }();
  return ready;
}

struct Frame {
  std::vector<uint8_t> px;  // RGBA rows top-down
  int w = 0, h = 0;
  const uint8_t* at(int x, int y) const { return &px[(size_t(y) * size_t(w) + size_t(x)) * 4]; }
};

class SurfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!surface_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
  }
  void TearDown() override {
    if (IsSkipped()) return;
    Render.FreeAllTextures();
  }
  // Begins a frame cleared to black, set up for blended 2D quads.
  static void begin() {
    Render.BEGIN();
    Render.ClearVideoAndZBuffer(0, 0, 0, 1);
    Render.SetViewport(0, 0, kSurfaceW, kSurfaceH);
    for (int s = 0; s < API_STAGES; s++) Render.SetTexture(s, RS_NO_TEXTURE);
    Render.SetParams(PARAM_DEPTH, 0);
    Render.SetParams(PARAM_CULL, 5);
    Render.SetParams(PARAM_BLEND, 1);
    CMatrix id;
    id.Id();
    Render.LoadWorldMatrix(id);
    Render.LoadViewMatrix(id);
    Render.LoadProjMatrix(id);
  }
  static Frame end() {
    Render.Flush();
    IMAGE_DATAS img;
    Render.GetScreenRAW(&img);
    Frame f;
    f.w = img.width;
    f.h = img.height;
    f.px.assign(img.data, img.data + size_t(img.width) * size_t(img.height) * 4);
    free(img.data);
    Render.END();
    Render.FlipDoubleBuffer();
    Render.SetParams(PARAM_BLEND, 0);
    Render.SetParams(PARAM_DEPTH, 1);
    return f;
  }
};
