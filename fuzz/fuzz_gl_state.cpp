// The record of the GL state sent, on Mesa's software GL (an EGL context
// without a window): the input's bytes choose the steps of the state
// record's test scene (state changes, draws, clears, texture replacements,
// render-target switches), one byte a choice. The frame is drawn twice,
// with the record on and with every call sent; the pixels of the screen
// and of the render target must be the same, and GL must report no error.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/gl/glcontext.h"
#include "tests/platform/gl/glstate_scene.h"

namespace {

// pick(n) from the next byte; 0 once the bytes run out.
struct BytePick {
  const uint8_t* data;
  size_t size, at = 0;
  int operator()(int n) { return (at < size ? data[at++] : 0) % n; }
};

glstate_scene::GLStateScene& scene() {
  static glstate_scene::GLStateScene* made = [] {
    // Names of deleted textures and buffers come back, as on other drivers.
    setenv("force_gl_names_reuse", "true", 0);
    GLContext* context = gl_create_egl_context(kW, kH, true);
    if (!context) {
      fprintf(stderr, "fuzz_gl_state: no EGL context (Mesa's software GL is needed)\n");
      abort();
    }
    gl_enable_debug_output();
    if (!MTLCreateRenderer(context)) abort();
    auto* s = new glstate_scene::GLStateScene;
    s->make();
    return s;
  }();
  return *made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  glstate_scene::GLStateScene& s = scene();
  const int steps = int(size < 400 ? size : 400);
  gl_debug_errors = 0;
  const std::vector<uint8_t> recorded = s.frame(BytePick{data, size}, steps, true);
  const std::vector<uint8_t> sent = s.frame(BytePick{data, size}, steps, false);
  if (recorded.empty() || recorded != sent) abort();
  if (gl_debug_errors != 0) abort();
  return 0;
}
