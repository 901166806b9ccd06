// The player's side of the context interface: the back end on an SDL
// window's context (SDL's offscreen driver, so no display is needed).
#ifdef QOR_HAVE_SDL2
#include <SDL.h>

#include <cstdlib>

#include "draw_helpers.h"
#include "tests/support/support.h"

TEST(SDLContext, TheBackEndDrawsAndPresentsOnAnSDLWindow) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) QOR_SKIP_OR_FAIL(SDL_GetError());
  SDL_Window* window = SDL_CreateWindow("test", 0, 0, 48, 24, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!window) {
    SDL_Quit();
    QOR_SKIP_OR_FAIL(SDL_GetError());
  }
  GLContext* context = gl_create_sdl_context(window, true);
  ASSERT_NE(context, nullptr) << SDL_GetError();
  gl_enable_debug_output();
  gl_debug_errors = 0;
  ASSERT_TRUE(MTLCreateRenderer(context));
  EXPECT_EQ(MTLGetScreenX(), 48);
  EXPECT_EQ(MTLGetScreenY(), 24);
  MTLBegin();
  MTLClearVideoAndZbuffer(0, 1, 0, 1);
  uint8_t* p = MTLGetRawScreen();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[1], 255);
  free(p);
  MTLFlipDoubleBuffer();  // blit to the window and swap
  // A new window size reaches the drawable at the next frame's start.
  SDL_SetWindowSize(window, 40, 20);
  MTLViewSizeChanged();
  EXPECT_EQ(MTLGetScreenX(), 48);
  MTLBegin();
  EXPECT_EQ(MTLGetScreenX(), 40);
  EXPECT_EQ(MTLGetScreenY(), 20);
  MTLFlipDoubleBuffer();
  glFinish();
  EXPECT_EQ(gl_debug_errors, 0);
  MTLDestroyRenderer();
  delete context;
  // The window stays: destroying the last GL window (or SDL_Quit) unloads
  // the GL driver, whose own allocations would then be reported from code
  // that is no longer mapped. The process ends here anyway.
}
#endif
