#pragma once
// The render API on an EGL context without a window, for scene tests that
// read their textures and lightmaps back from the GPU.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "formats/image.h"
#include "platform/gl/glcontext.h"
#include "platform/gl/mtl_bridge.h"
#include "render/api/api.h"
#include "render/api/vertexbuffer.h"
#include "scene/classQOR.h"
#include "tests/support/gl_frame.h"
#include "tests/support/support.h"

namespace scenetest {

using ::DrawFrame;

inline bool gl_ready() {
  static bool ready = [] {
    GLContext* c = gl_create_egl_context(32, 32, false);
    if (!c || !MTLCreateRenderer(c)) return false;
    Render.InitVideoWindowed(32, 32, 0);
    return true;
  }();
  return ready;
}

// RGBA texels of a texture of the container, top row first; empty when the
// slot has none.
inline std::vector<uint8_t> gpu_texture(CTextureAPIContainer* c, int n, int* w = nullptr, int* h = nullptr) {
  std::vector<uint8_t> out;
  const CTextureAPI* t = c ? c->get(n) : nullptr;
  if (!t || t->Id < 0) return out;
  int gw = 0, gh = 0;
  uint8_t* p = MTLGetRawTexture(t->Id, 0, &gw, &gh);
  if (p) out.assign(p, p + size_t(gw) * size_t(gh) * 4);
  free(p);
  if (w) *w = gw;
  if (h) *h = gh;
  return out;
}


// What the scene's drawing gives a buffer drawn through its own effect:
// matrices, the render API's first light and the ambient colour.
inline void BindLit(CVertexBuffer* vb) {
  static const char* const kLight[8] = {"LIGHT1", "LIGHT2", "LIGHT3", "LIGHT4",
                                        "LIGHT5", "LIGHT6", "LIGHT7", "LIGHT8"};
  static const char* const kColour[8] = {"COUL1", "COUL2", "COUL3", "COUL4",
                                         "COUL5", "COUL6", "COUL7", "COUL8"};
  vb->setMatrixWorld("WORLD");
  vb->setMatrixViewProj("VIEWPROJ");
  const LightRecord& l = Render.Lights[0];
  for (int i = 0; i < 8; i++) {
    vb->setPoint(kLight[i], i == 0 ? l.Position : CVector{0, 0, 0});
    vb->setPoint(kColour[i], i == 0 ? CVector{l.Diffuse.r, l.Diffuse.g, l.Diffuse.b} : CVector{0, 0, 0});
  }
  vb->setRGB("AMBIENT", Render.Ambient[0], Render.Ambient[1], Render.Ambient[2]);
}

// A scene whose textures go to the GPU: skips without GL, and leaves no
// texture of its own behind.
class GpuScene : public ::testing::Test {
 protected:
  std::unique_ptr<QOR> q = std::make_unique<QOR>();
  void SetUp() override {
    if (!gl_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
    Render.FreeAllTextures();
  }
  void TearDown() override {
    q->Clean();
    Render.FreeAllTextures();
  }
};

}  // namespace scenetest
