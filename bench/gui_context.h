#pragma once
// The GL context and GUI the GUI benchmarks draw with: Mesa llvmpipe
// through EGL at kW x kH, GI initialised with DejaVuSans from a bundle
// folder of its own, texts at scale 0.6, the plain-colour texture made.
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gl/gl.h"
#include "platform/gl/glcontext.h"
#include "platform/gl/mtl_bridge.h"
#include "render/api/api.h"
#include "ui/font2d.h"
#include "ui/gui.h"

namespace gui_bench {

constexpr int kW = 1280, kH = 720;

inline bool ready() {
  static const bool ok = [] {
    GLContext* c = gl_create_egl_context(kW, kH, false);
    if (!c || !MTLCreateRenderer(c)) return false;
    Render.InitVideoWindowed(kW, kH, 0);
    Render.InitViewport();
    const std::string fonts = "/tmp/qor_bench_gui/Contents/Resources/Fonts";
    if (system(("mkdir -p " + fonts + " && ln -sf /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf " + fonts +
                "/DejaVuSans.ttf").c_str()) != 0)
      return false;
    SetFontsBundle("/tmp/qor_bench_gui");
    std::vector<uint8_t> white(32 * 32 * 4, 255);
    Render.CreateTexture(TEXTURE_WHITE, 32, white.data(), 32, 0);
    GI.SetAPI(&Render);
    GI.SetEnv(0);
    GI.Init("DejaVuSans.ttf", 1, 96, 1);
    GI.lineScale = GI.textScale = 0.6f;
    return GI.guiFont.height > 0;
  }();
  return ok;
}

}  // namespace gui_bench
