#pragma once
// The GL context the back end draws with. Two kinds sit behind one small
// interface: an EGL context with no surface (tests, headless runs) and the
// context of an SDL window (the player). The back end renders into its own
// framebuffer object; `present` shows that image, if there is anywhere to
// show it.
#include "platform/gl/gl.h"

struct SDL_Window;

class GLContext {
 public:
  virtual ~GLContext() = default;
  virtual bool make_current() = 0;
  // Size of the window's drawing area in pixels (for EGL: the size asked at
  // creation, which stands for a window).
  virtual void drawable_size(int& w, int& h) const = 0;
  // Shows the w x h colour image of framebuffer `fbo` (row 0 at the top).
  virtual void present(GLuint fbo, int w, int h) = 0;
  // Backing scale of the screen the window is on (1 when unknown).
  virtual float backing_scale() const { return 1.0f; }
};

// Creates a 4.5 core context without any surface; nullptr when the driver
// has none. `debug` asks for a debug context.
GLContext* gl_create_egl_context(int width, int height, bool debug);
// Creates a 4.5 core context on an SDL window made with SDL_WINDOW_OPENGL;
// nullptr when SDL cannot (or when the build has no SDL).
GLContext* gl_create_sdl_context(SDL_Window* window, bool debug);

// The window was destroyed by another client: from now on `present` of a
// window's context shows nothing (a swap into the gone window races the
// driver's own threads). Safe from any thread.
void gl_window_gone();

// Routes KHR_debug messages of the current context to `gl_debug_errors`
// (errors) and to stderr. Tests read and reset the count.
void gl_enable_debug_output();
extern int gl_debug_errors;
