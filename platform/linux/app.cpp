#include "platform/linux/app.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include "foundation/conf_lines.h"
#include "foundation/sanitizers.h"
#include "foundation/textbuf.h"
#include "platform/gl/gl.h"
#include "platform/gl/glcontext.h"
#include "platform/linux/clipboard.h"
#include "platform/linux/events.h"
#include "platform/linux/input.h"

bool windowed = true;
int LOWRESOLUTION = 0;
int WX = 1024, WY = 768;
int dim[2] = {0, 0};
int SCREEN_X_FULLSCREEN = 0, SCREEN_Y_FULLSCREEN = 0;
float DesktopScale = 1.0f;
float Inches_w = 1.0f, Inches_h = 1.0f;
float Inches = 15.6f;
int KEYBOARD_LAYOUT = 0;
char bundleurl[4096] = "";
double fadefullscreen = -1.0;

const char* const QOR_VERSION_TEXT = "Tarnwick .QOR Player v3.13.44";
const char* const QOR_INFO_TEXT = "Linux x86-64 SDL2";

static AppMETALWindow the_window;
AppMETALWindow* AppWnd = nullptr;

static bool without_display = false;
// The offscreen driver was asked for (a headless run): no display is
// missing, so nothing is said about one.
static bool offscreen_asked = false;
// The offscreen window's size when asked for one (0: the display's share).
static int offscreen_w = 0, offscreen_h = 0;

bool AppInitSDL() {
  // Fatal signals are ours (the display is restored before dying); SDL would
  // turn SIGINT and SIGTERM into a quit event instead.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  const Uint32 systems = SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_EVENTS;
  // With no display named at all there is nothing to probe: the window
  // drivers' own complaints (a missing XDG_RUNTIME_DIR) would only be noise.
  const char* x = std::getenv("DISPLAY");
  const char* wl = std::getenv("WAYLAND_DISPLAY");
  if ((!x || !*x) && (!wl || !*wl)) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  if (SDL_Init(systems) != 0) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_Init(systems) != 0) {
      std::fprintf(stderr, "QORPlayer: cannot start SDL: %s\n", SDL_GetError());
      return false;
    }
  }
  without_display = std::strcmp(SDL_GetCurrentVideoDriver(), "offscreen") == 0;
  if (without_display && !offscreen_asked)
    std::fputs("QORPlayer: no display found: running without a display (offscreen)\n", stderr);
  LoadKeymapC();
  return true;
}

bool AppRunsWithoutDisplay() { return without_display; }

void AppUseOffscreenDriverC() {
  offscreen_asked = true;
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
}

void AppSetOffscreenWindowSizeC(int w, int h) {
  offscreen_w = w > 0 && h > 0 ? w : 0;
  offscreen_h = w > 0 && h > 0 ? h : 0;
}

void AppMacDelegate::awakeFromNib() {
  qor::str_copy(nfo, QOR_INFO_TEXT);
  qor::str_format(version, sizeof version, "%s", QOR_VERSION_TEXT);
  if (!AppInitSDL()) std::exit(1);
  InstallExitGuardsC();
  applicationDidFinishLaunching();
}

void AppMacDelegate::applicationDidFinishLaunching() {
  DetectKeyboardLayoutC();
  SetupAppDirC();
  ReadDisplayModeC("data/player.conf");
  int sw = 0, sh = 0;
  GetFullScreenDimensionsC(sw, sh);
  WishedWindowSizeC(sw, sh, WX, WY);
  if (offscreen_asked && windowed && offscreen_w > 0) WX = offscreen_w, WY = offscreen_h;
  OpenWindowC(0, 0, WX, WY, windowed);
  setupGamepad();
  AppRun(programme);
  AppTerminate();
}

void SetupAppDirC() {
  char base[4096];
  if (AppSupportFolderC(base, sizeof base))
    MakeTemporaryFolderC(base, TEMPORARY_DIRECTORY_FOR_FILES_SLEEP_PACK,
                         sizeof TEMPORARY_DIRECTORY_FOR_FILES_SLEEP_PACK);
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    exe[n] = 0;
    EnterBundleC(exe);
  }
}

void str_cleanstuff(char* text) {
  for (char* p = text; *p; ++p)
    if (*p == '\r' || *p == '\n') *p = 0;
}

bool ReadDisplayModeC(const char* path) {
  windowed = true;
  LOWRESOLUTION = 0;
  // A missing file keeps the window; the player program reads the same
  // file next and says what is wrong with it.
  // The third line is the display mode, read as the player program reads
  // the file; a file it refuses (a missing or overlong line) keeps the
  // window too.
  char lines[3][qor::CONF_LINE];
  int bad = 0;
  if (qor::read_conf_lines(path, lines, 3, bad) == qor::ConfRead::cannot_open) return false;
  const char* line = lines[2];
  if (std::strcmp(line, "fullscreen") == 0) {
    windowed = false;
  } else if (std::strcmp(line, "fullscreenlowres") == 0) {
    windowed = false;
    LOWRESOLUTION = 1;
  }
  return true;
}

void WishedWindowSizeC(int sw, int sh, int& w, int& h) {
  w = int(float(sw) * 0.9f);
  h = int(float(sh) * 0.85f);
}

void SetScreenMetricsC(int sw, int sh, int mw, int mh) {
  // An unknown physical size is taken as that of a 96 dpi screen.
  const float mm_w = mw > 0 ? float(mw) : float(sw) * 25.4f / 96.0f;
  const float mm_h = mh > 0 ? float(mh) : float(sh) * 25.4f / 96.0f;
  Inches_w = mm_w > 0 ? float(sw) * 12.7f / mm_w : 1.0f;
  Inches_h = mm_h > 0 ? float(sh) * 12.7f / mm_h : 1.0f;
  const float iw = float(sw) / Inches_w, ih = float(sh) / Inches_h;
  Inches = 0.5f * std::sqrt(iw * iw + ih * ih);
  DesktopScale = float(sw > sh ? sw : sh) * 0.00052083336f;
}

void DisplaySizeMMC(int& mw, int& mh) {
  mw = mh = 0;
  if (without_display) return;
  int screen_no = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screen_no);
  if (!xcb_connection_has_error(c)) {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screen_no && it.rem; ++i) xcb_screen_next(&it);
    if (it.rem) {
      mw = it.data->width_in_millimeters;
      mh = it.data->height_in_millimeters;
    }
  }
  xcb_disconnect(c);
}

void GetFullScreenDimensionsC(int& w, int& h) {
  SDL_Rect r{0, 0, 0, 0};
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_GetDisplayBounds(0, &r) != 0) r = SDL_Rect{0, 0, 0, 0};
  w = r.w;
  h = r.h;
}

static SDL_Rect display_bounds() {
  SDL_Rect r{0, 0, 0, 0};
  if (SDL_GetDisplayBounds(0, &r) != 0) r = SDL_Rect{0, 0, 0, 0};
  return r;
}

static void fade_out(int usec_per_step) {
  for (int step = 100; step >= 0; --step) {
    SetGammaFadeC(float(step) * 0.01f);
    usleep(usec_per_step);
  }
}

namespace {

// The X window under the player's window, 0 when it is not on X.
unsigned long x_window = 0;
XErrorHandler earlier_x_errors = nullptr;

// The window destroyed by another client: what still draws into it or
// asks about it fails with BadWindow or BadDrawable. That is the user's
// way out, not a reason for Xlib's default handler to end the process.
int on_x_error(Display* display, XErrorEvent* e) {
  if (x_window && e->resourceid == x_window && (e->error_code == BadWindow || e->error_code == BadDrawable)) {
    gl_window_gone();
    AppRequestQuit(0);
    return 0;
  }
  return earlier_x_errors ? earlier_x_errors(display, e) : 0;
}

// On X, the window's destruction is watched: its DestroyNotify comes
// through SDL's system events, and the errors of the drawing that meets
// the gone window go to on_x_error.
void watch_x_window(SDL_Window* win) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(win, &info) || info.subsystem != SDL_SYSWM_X11) return;
  x_window = info.info.x11.window;
  if (!earlier_x_errors) earlier_x_errors = XSetErrorHandler(on_x_error);
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

}  // namespace

void AppSystemEventC(const SDL_SysWMmsg* msg) {
  if (!msg || msg->subsystem != SDL_SYSWM_X11 || !x_window) return;
  const XEvent& e = msg->msg.x11.event;
  if (e.type == DestroyNotify && e.xdestroywindow.window == x_window) {
    gl_window_gone();
    AppRequestQuit(0);
  }
}

void OpenWindowC(int x, int y, int& w, int& h, bool is_windowed) {
  (void)x;
  (void)y;
  const SDL_Rect screen = display_bounds();
  int mw = 0, mh = 0;
  DisplaySizeMMC(mw, mh);
  SetScreenMetricsC(screen.w, screen.h, mw, mh);
  SCREEN_X_FULLSCREEN = screen.w;
  SCREEN_Y_FULLSCREEN = screen.h;

  const Uint32 gl = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
  SDL_Window* win;
  int rw, rh;
  if (is_windowed) {
    win = SDL_CreateWindow(QOR_VERSION_TEXT, screen.x + (screen.w - w) / 2, screen.y + (screen.h - h) / 2,
                           w, h, gl | SDL_WINDOW_RESIZABLE);
    rw = w;
    rh = h;
  } else {
    win = SDL_CreateWindow(QOR_VERSION_TEXT, screen.x, screen.y, screen.w, screen.h,
                           gl | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP);
    rw = screen.w;
    rh = screen.h;
  }
  if (!win) {
    std::fprintf(stderr, "QORPlayer: cannot open the window: %s\n", SDL_GetError());
  }
  the_window.window = win;
  the_window.id = win ? SDL_GetWindowID(win) : 0;
  AppWnd = &the_window;
  if (win) watch_x_window(win);

  if (!is_windowed && win && SaveGammaC()) fade_out(1500);
  if (LOWRESOLUTION == 1) {
    rw /= 2;
    rh /= 2;
  }
  w = rw;
  h = rh;
  if (LOWRESOLUTION == 1) {
    dim[0] = w;
    dim[1] = h;
  }
  if (win) {
    SDL_ShowWindow(win);
    SDL_RaiseWindow(win);
  }
  if (!is_windowed) fadefullscreen = 0.0;
  ClearStagingC();
}

SDL_Window* GetSDLWindowC() { return AppWnd ? AppWnd->window : nullptr; }

void GetWindowSizeC(int& w, int& h) {
  if (LOWRESOLUTION == 1) {
    w = dim[0];
    h = dim[1];
    return;
  }
  w = h = 0;
  if (SDL_Window* win = GetSDLWindowC()) SDL_GetWindowSize(win, &w, &h);
}

void AppRun(AppProgramme programme) {
  std::memset(TabKeys, 0, sizeof TabKeys);
  SeedStagingC();
  PumpAndPublishC();

  if (programme) programme();
  FadeC();
}

void FadeC() {
  if (windowed || !GammaSavedC()) return;
  fade_out(2500);
  RestoreGammaC();
}

void SwapBufferC() {
  if (fadefullscreen > -1.0) {
    fadefullscreen = -1.0;
    RestoreGammaC();
  }
}

void AppMETALWindow::windowWillClose() { AppRequestQuit(0); }

void ToggleFullScreenC() {
  SDL_Window* win = GetSDLWindowC();
  if (!win) return;
  // The window's place is put back by hand on the way back: without a
  // window manager the X server keeps the full-screen size.
  static SDL_Rect kept{};
  const bool full = (SDL_GetWindowFlags(win) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (!full) {
    SDL_GetWindowPosition(win, &kept.x, &kept.y);
    SDL_GetWindowSize(win, &kept.w, &kept.h);
  }
  if (SDL_SetWindowFullscreen(win, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return;
  windowed = full;
  if (full && kept.w > 0) {
    SDL_SetWindowSize(win, kept.w, kept.h);
    SDL_SetWindowPosition(win, kept.x, kept.y);
  }
  // The full-screen state is a request to a window manager; without one
  // the window is sized to its display here, through X itself (SDL keeps a
  // size asked of a full-screen window for the way back).
  SDL_Rect screen{};
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!full && SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(win), 0), &screen) == 0 &&
      SDL_GetWindowWMInfo(win, &info) && info.subsystem == SDL_SYSWM_X11) {
    XMoveResizeWindow(info.info.x11.display, info.info.x11.window, screen.x, screen.y,
                      static_cast<unsigned>(screen.w), static_cast<unsigned>(screen.h));
    XFlush(info.info.x11.display);
  }
}

bool AppQuitKeyC(int key, bool control) { return key == SDLK_q && control; }

bool AppShortcutC(int key, bool control, bool repeat) {
  if (AppQuitKeyC(key, control)) AppRequestQuit(0);
  if (key == SDLK_F11 && !repeat) {
    ToggleFullScreenC();
    return true;
  }
  return false;
}

int AppExitCode = 0;

namespace {

// The quit request: -1 none, else the status it ends with. Lock-free, so
// a signal handler may set it.
std::atomic<int> quit_status{-1};
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

void AppRequestQuit(int status) {
  int none = -1;
  quit_status.compare_exchange_strong(none, status < 0 ? 0 : status);
}

bool AppQuitRequested() { return quit_status.load() >= 0; }

int AppQuitStatus() {
  const int s = quit_status.load();
  return s < 0 ? 0 : s;
}

void AppClearQuitRequest() { quit_status.store(-1); }

// SDL unloads the libraries it opened itself (the X extensions, the input
// method) when it quits; what they keep until exit is then held by memory
// no module owns, and the leak checker of sanitizer builds reports it as
// ours. Those builds keep every loaded library resident, so such memory
// stays reachable from its library and a leak of ours still fails.
namespace {

// Waits for what the GL driver still draws on its own threads. The player
// can end from inside a frame (the close button served while a script hook
// runs long): closing the display with a frame still in the software
// rasteriser's hands can leave its threads waiting for one another, and the
// exit never ends.
void finish_gl() {
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_GL_GetCurrentContext()) glFinish();
}

// Destroys the window before SDL quits. When another client has destroyed
// it already, the errors of its destruction come back here, to on_x_error:
// SDL's quit puts Xlib's default handler back before it closes the
// display, and that handler would end the process on them.
void close_window() {
  SDL_Window* win = GetSDLWindowC();
  if (!win) return;
  Display* display = nullptr;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (x_window && SDL_GetWindowWMInfo(win, &info) && info.subsystem == SDL_SYSWM_X11) display = info.info.x11.display;
  SDL_DestroyWindow(win);
  the_window.window = nullptr;
  the_window.id = 0;
  if (display) XSync(display, False);
}

}  // namespace

void AppQuitSDL() {
  finish_gl();
#ifdef QOR_ADDRESS_SANITIZER
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        if (info->dlpi_name && *info->dlpi_name) dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
#endif
  close_window();
  SDL_Quit();
}

void AppTerminate() {
  RestoreGammaC();
  FreeKeymapC();
  AppQuitSDL();
  std::exit(AppQuitStatus() != 0 ? AppQuitStatus() : AppExitCode);
}
