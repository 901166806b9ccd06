#include "platform/gl/glcontext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <initializer_list>
#include <link.h>
#include <mutex>

#ifdef QOR_HAVE_SDL2
#include <SDL.h>

// The leak checker of sanitizer builds reports what the GL driver keeps
// until exit. By then the driver's modules are unloaded and its frames have
// no module name, so tools/lsan.supp could not match them by library: the
// modules are kept loaded (RTLD_NODELETE) once a context exists, and a leak
// of ours still fails the run.
#include "foundation/sanitizers.h"

static void keep_gl_driver_loaded() {
#ifdef QOR_ADDRESS_SANITIZER
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        const char* name = info->dlpi_name;
        if (!name || !*name) return 0;
        for (const char* part : {"_dri", "gallium", "libGL", "libEGL", "glapi", "LLVM"})
          if (std::strstr(name, part)) {
            dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            break;
          }
        return 0;
      },
      nullptr);
#endif
}
#endif

int gl_debug_errors = 0;

namespace {

std::atomic<bool> window_gone{false};

void APIENTRY debug_message(GLenum, GLenum type, GLuint, GLenum severity, GLsizei,
                              const GLchar* message, const void*) {
  if (type == GL_DEBUG_TYPE_ERROR) {
    gl_debug_errors++;
    fprintf(stderr, "GL error: %s\n", message);
  } else if (severity == GL_DEBUG_SEVERITY_HIGH && type == GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR) {
    fprintf(stderr, "GL: %s\n", message);
  }
}

// Every headless context of the process shares one display: the driver
// gives the same one for the same platform. The display ends with the last
// of them (ending it also stops the driver's worker threads); ending it
// with an earlier one would end GL for the others still alive.
std::mutex headless_display_lock;
int headless_display_users = 0;

class EGLContextHeadless : public GLContext {
 public:
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  int width = 0, height = 0;

  ~EGLContextHeadless() override {
    std::lock_guard<std::mutex> hold(headless_display_lock);
    if (context != EGL_NO_CONTEXT) {
      eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      eglDestroyContext(display, context);
    }
    if (display != EGL_NO_DISPLAY && --headless_display_users == 0) eglTerminate(display);
  }
  bool make_current() override {
    return eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_TRUE;
  }
  void drawable_size(int& w, int& h) const override { w = width; h = height; }
  void present(GLuint, int, int) override { glFlush(); }
};

#ifdef QOR_HAVE_SDL2
class SDLGLContext : public GLContext {
 public:
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;

  ~SDLGLContext() override {
    if (context) SDL_GL_DeleteContext(context);
  }
  bool make_current() override { return SDL_GL_MakeCurrent(window, context) == 0; }
  void drawable_size(int& w, int& h) const override { SDL_GL_GetDrawableSize(window, &w, &h); }
  float backing_scale() const override {
    int pw = 0, ph = 0, lw = 0, lh = 0;
    SDL_GL_GetDrawableSize(window, &pw, &ph);
    SDL_GetWindowSize(window, &lw, &lh);
    return lw > 0 ? float(pw) / float(lw) : 1.0f;
  }
  // The back end's image has row 0 at the top; the window's framebuffer has
  // row 0 at the bottom, so the blit flips it.
  void present(GLuint fbo, int w, int h) override {
    if (window_gone.load(std::memory_order_acquire)) return;
    int ww = 0, wh = 0;
    SDL_GL_GetDrawableSize(window, &ww, &wh);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(0, 0, w, h, 0, wh, ww, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    SDL_GL_SwapWindow(window);
    // The back end draws with the scissor test on; the next frame may draw
    // before any clear switches it on again.
    glEnable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  }
};
#endif

}  // namespace

GLContext* gl_create_egl_context(int width, int height, bool debug) {
  qor_gl::load();
  auto get_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!get_display) return nullptr;
  EGLDisplay display = get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major = 0, minor = 0;
  std::unique_lock<std::mutex> hold(headless_display_lock);
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) return nullptr;
  if (!eglBindAPI(EGL_OPENGL_API)) return nullptr;
  const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4,
                               EGL_CONTEXT_MINOR_VERSION, 5,
                               EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                               EGL_CONTEXT_OPENGL_DEBUG, debug ? EGL_TRUE : EGL_FALSE,
                               EGL_NONE};
  EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
  if (context == EGL_NO_CONTEXT) return nullptr;
  auto* c = new EGLContextHeadless;
  c->display = display;
  c->context = context;
  c->width = width;
  c->height = height;
  headless_display_users++;
  hold.unlock();
  if (!c->make_current()) {
    delete c;
    return nullptr;
  }
  keep_gl_driver_loaded();
  return c;
}

GLContext* gl_create_sdl_context(SDL_Window* window, bool debug) {
#ifdef QOR_HAVE_SDL2
  if (!window) return nullptr;
  qor_gl::load();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, debug ? SDL_GL_CONTEXT_DEBUG_FLAG : 0);
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (!context) return nullptr;
  auto* c = new SDLGLContext;
  c->window = window;
  c->context = context;
  if (!c->make_current()) {
    delete c;
    return nullptr;
  }
  SDL_GL_SetSwapInterval(1);
  keep_gl_driver_loaded();
  return c;
#else
  (void)window;
  (void)debug;
  return nullptr;
#endif
}

void gl_enable_debug_output() {
  glEnable(GL_DEBUG_OUTPUT);
  glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
  glDebugMessageCallback(debug_message, nullptr);
}

void gl_window_gone() { window_gone.store(true, std::memory_order_release); }
