#include <SDL.h>

#include <cstdio>

#include "platform/gl/glcontext.h"
#include "platform/gl/mtl_bridge.h"
#include "platform/linux/app.h"
#include "player/prog.h"
#include "render/api/api.h"

namespace {

GLContext* player_context = nullptr;

// The render API follows the window: a new drawable size reaches the back
// end at the next frame's start, and the API's viewport after it.
void follow_window_size() {
  int w = 0, h = 0;
  player_context->drawable_size(w, h);
  if (w > 0 && h > 0 && (w != Render.RenderWidth || h != Render.RenderHeight)) MTLViewSizeChanged();
}

// Keeps the loop at the display's pace of 60 Hz when presenting does not
// wait for the display (no vertical sync, or no display at all).
void pace_frame() {
  static Uint64 next = 0;
  const Uint64 freq = SDL_GetPerformanceFrequency();
  const Uint64 now = SDL_GetPerformanceCounter();
  if (next > now) SDL_Delay(Uint32((next - now) * 1000 / freq));
  next = (next > now ? next : now) + freq / 60;
}

}  // namespace

bool OpenRendererC() {
  if (player_context) return true;
  SDL_Window* window = GetSDLWindowC();
  GLContext* context = window ? gl_create_sdl_context(window, false) : nullptr;
  if (!context || !MTLCreateRenderer(context)) {
    std::fprintf(stderr, "QORPlayer: no OpenGL 4.5 context on the window (%s): drawing nothing\n",
                 SDL_GetError());
    if (context) MTLDestroyRenderer();
    delete context;
    return false;
  }
  player_context = context;
  Render.InitVideoWindowed(MTLGetScreenX(), MTLGetScreenY(), 0);
  std::fprintf(stderr, "QORPlayer: drawing through OpenGL 4.5 at %d x %d\n", MTLGetScreenX(), MTLGetScreenY());
  return true;
}

bool RendererOpenC() { return player_context != nullptr; }

void Rendu() {
  if (player_context) {
    follow_window_size();
    Render.BEGIN();
    if (MTLGetScreenX() != Render.RenderWidth || MTLGetScreenY() != Render.RenderHeight)
      Render.InitVideoWindowed(MTLGetScreenX(), MTLGetScreenY(), 0);
    Render.ClearVideoAndZBuffer();
    Render.END();
    Render.FlipDoubleBuffer();
  }
  pace_frame();
}
