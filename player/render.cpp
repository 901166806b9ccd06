#include <cstdio>

#include "platform/gl/mtl_bridge.h"
#include "platform/linux/renderer.h"
#include "player/prog.h"
#include "render/api/api.h"

namespace {

// The render API follows the window: a new drawable size reaches the back
// end at the next frame's start, and the API's viewport after it.
void follow_window_size() {
  int w = 0, h = 0;
  GetDrawableSizeC(w, h);
  if (w > 0 && h > 0 && (w != Render.RenderWidth || h != Render.RenderHeight)) MTLViewSizeChanged();
}

}  // namespace

bool OpenRendererC() {
  if (WindowRendererOpenC()) return true;
  if (!OpenWindowRendererC()) return false;
  Render.InitVideoWindowed(MTLGetScreenX(), MTLGetScreenY(), 0);
  std::fprintf(stderr, "QORPlayer: drawing through OpenGL 4.5 at %d x %d\n", MTLGetScreenX(), MTLGetScreenY());
  return true;
}

bool RendererOpenC() { return WindowRendererOpenC(); }

void Rendu() {
  if (WindowRendererOpenC()) {
    follow_window_size();
    Render.BEGIN();
    if (MTLGetScreenX() != Render.RenderWidth || MTLGetScreenY() != Render.RenderHeight)
      Render.InitVideoWindowed(MTLGetScreenX(), MTLGetScreenY(), 0);
    Render.ClearVideoAndZBuffer();
    Render.END();
    Render.FlipDoubleBuffer();
  }
  PaceFrameC();
}
