#include "platform/linux/renderer.h"

#include <SDL.h>

#include <cstdio>

#include "platform/gl/glcontext.h"
#include "platform/gl/mtl_bridge.h"
#include "platform/linux/app.h"

static GLContext* window_context = nullptr;

bool OpenWindowRendererC() {
  if (window_context) return true;
  SDL_Window* window = GetSDLWindowC();
  GLContext* context = window ? gl_create_sdl_context(window, false) : nullptr;
  if (!context || !MTLCreateRenderer(context)) {
    std::fprintf(stderr, "QORPlayer: no OpenGL 4.5 context on the window (%s): drawing nothing\n",
                 SDL_GetError());
    if (context) MTLDestroyRenderer();
    delete context;
    return false;
  }
  window_context = context;
  std::fprintf(stderr, "QORPlayer: drawing through OpenGL 4.5 at %d x %d\n", MTLGetScreenX(), MTLGetScreenY());
  return true;
}

bool HasWindowRendererC() { return window_context != nullptr; }

void GetDrawableSizeC(int& w, int& h) {
  w = h = 0;
  if (window_context) window_context->drawable_size(w, h);
}

void PaceFrameC() {
  static Uint64 next = 0;
  const Uint64 freq = SDL_GetPerformanceFrequency();
  const Uint64 now = SDL_GetPerformanceCounter();
  if (next > now) SDL_Delay(Uint32((next - now) * 1000 / freq));
  next = (next > now ? next : now) + freq / 60;
}
