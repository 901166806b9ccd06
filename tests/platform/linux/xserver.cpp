#include "xserver.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include "platform/linux/app.h"
#include "platform/linux/events.h"
#include "platform/linux/input.h"

// Connects; the connection is kept for the test. The servers the tests use
// run with -noreset and accept connections once they have written their
// display number, so there is nothing to wait for.
static xcb_connection_t* hold_display(const std::string& display) {
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  if (!xcb_connection_has_error(c)) return c;
  xcb_disconnect(c);
  return nullptr;
}

// True when the server at the other end of the connection is a local Xvfb
// process: tests inject keys, change the keymap and take the clipboard, so
// they never run on a real desktop.
static pid_t server_pid(xcb_connection_t* c) {
  ucred peer = {};
  socklen_t len = sizeof peer;
  if (getsockopt(xcb_get_file_descriptor(c), SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0) return -1;
  return peer.pid;
}

static bool is_local_xvfb(xcb_connection_t* c) {
  const pid_t peer = server_pid(c);
  if (peer <= 0) return false;
  char path[64], comm[32] = "";
  std::snprintf(path, sizeof path, "/proc/%d/comm", int(peer));
  if (FILE* f = std::fopen(path, "r")) {
    if (!std::fgets(comm, sizeof comm, f)) comm[0] = 0;
    std::fclose(f);
  }
  return std::strncmp(comm, "Xvfb", 4) == 0;
}

// SIGPIPE ignored while it lives, the earlier disposition back after.
struct IgnoreSigpipe {
  struct sigaction old = {};
  IgnoreSigpipe() {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &old);
  }
  ~IgnoreSigpipe() { sigaction(SIGPIPE, &old, nullptr); }
};

bool PrivateX::start() {
  // A server that lost the race for its display number closes a connection
  // made to it as it dies: the connection's first write must fail (and the
  // next attempt follow), not end the test process on SIGPIPE. The
  // disposition comes back before the test starts any program of its own.
  const IgnoreSigpipe quiet;
  // QOR_OWN_DISPLAY=1: every test process starts a server of its own, so
  // the tests need not run one after another on a shared one.
  const char* own = std::getenv("QOR_OWN_DISPLAY");
  const char* given = own && std::strcmp(own, "1") == 0 ? nullptr : std::getenv("DISPLAY");
  if (given && given[0] && (hold = hold_display(given))) {
    if (is_local_xvfb(hold)) {
      display = given;
      return usable = true;
    }
    xcb_disconnect(hold);
    hold = nullptr;
  }
  // A server that loses the race for its display number to a server another
  // process starts at the same moment dies at once: the next one started
  // finds the winner's lock and takes another number.
  for (int attempt = 0; attempt < 20; ++attempt) {
    // The display must be our own server's: a server that lost the race
    // for its number may still have written it, and the connection would
    // then reach the winner, which ends with its own test.
    if (!launch()) {
      why = "Xvfb did not start";
    } else if (!(hold = hold_display(display))) {
      why = "no connection to Xvfb on " + display;
    } else if (server_pid(hold) != pid) {
      why = display + " is another process's server";
    } else {
      setenv("DISPLAY", display.c_str(), 1);
      return usable = true;
    }
    stop();
  }
  return false;
}

bool PrivateX::launch() {
  int fds[2];
  if (pipe(fds) != 0) return false;
  pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    dup2(devnull, 2);
    char fd[16];
    std::snprintf(fd, sizeof fd, "%d", fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd, "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset",
           (char*)nullptr);
    _exit(127);
  }
  close(fds[1]);
  char buf[32] = {};
  ssize_t n = pid > 0 ? read(fds[0], buf, sizeof buf - 1) : -1;
  close(fds[0]);
  if (n <= 0) {
    stop();
    return false;
  }
  buf[strcspn(buf, "\n")] = 0;
  display = std::string(":") + buf;
  return true;
}

void PrivateX::stop() {
  usable = false;
  if (hold) xcb_disconnect(hold);
  hold = nullptr;
  if (pid > 0) {
    // Xvfb can miss a SIGTERM that lands just before it goes to sleep in
    // its event wait (it then sleeps out its ten-minute timer): it gets
    // five seconds to end, far more than it takes, and is killed after.
    const int ended = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    kill(pid, SIGTERM);
    pollfd p = {ended, POLLIN, 0};
    if (ended < 0 || poll(&p, 1, 5000) != 1) kill(pid, SIGKILL);
    if (ended >= 0) close(ended);
    waitpid(pid, nullptr, 0);
  }
  pid = -1;
}

static xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
  const xcb_atom_t a = r ? r->atom : 0;
  free(r);
  return a;
}

bool send_close_request(unsigned int window) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return false;
  }
  xcb_client_message_event_t ev = {};
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = window;
  ev.type = atom(c, "WM_PROTOCOLS");
  ev.data.data32[0] = atom(c, "WM_DELETE_WINDOW");
  ev.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
  // A loaded server can drop a request it has not read yet when the
  // connection ends: a round trip makes sure the event went out first.
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  xcb_disconnect(c);
  return true;
}

unsigned int platform_x_window() {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!GetSDLWindowC() || !SDL_GetWindowWMInfo(GetSDLWindowC(), &info)) return 0;
  return (unsigned int)info.info.x11.window;
}

void sync_with_server() {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (GetSDLWindowC() && SDL_GetWindowWMInfo(GetSDLWindowC(), &info) && info.subsystem == SDL_SYSWM_X11)
    XSync(info.info.x11.display, False);
}

void pump_pending() {
  sync_with_server();
  ReadEvents();
}

std::string xclip_clipboard() {
  auto out = std::async(std::launch::async,
                        [] { return run_output_line("xclip -o -selection clipboard 2>/dev/null"); });
  // SDL serves xclip's request for the selection inside its event wait.
  while (out.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    ReadEvents();
    SDL_WaitEventTimeout(nullptr, 20);
  }
  return out.get();
}

bool pump_until(const std::function<bool()>& pred, int ms) {
  const Uint64 end = SDL_GetTicks64() + Uint64(ms);
  for (;;) {
    pump_pending();
    if (pred()) return true;
    const Uint64 now = SDL_GetTicks64();
    if (now >= end) return false;
    // Asleep until the next event reaches SDL; the 20 ms cap only serves
    // states no event of this client announces (another client's
    // selection, the server's keymap read without a window).
    SDL_WaitEventTimeout(nullptr, int(std::min<Uint64>(end - now, 20)));
  }
}

void XTest::SetUp() {
  // A write on an X connection that its server has closed must come back as
  // the library's error, which the test reports, rather than end the whole
  // process on SIGPIPE before GoogleTest can say which test and where.
  std::signal(SIGPIPE, SIG_IGN);
  std::memset(&MyUI, 0, sizeof MyUI);
  std::memset(TabKeys, 0, sizeof TabKeys);
  std::memset(TabKeysScans, 0, sizeof TabKeysScans);
  Bouton[0] = Bouton[1] = 0;
  KeyDown = KeyUp = Capital = 0;
  LastKeyDown = -1;
  WHEEL = 0;
  windowed = true;
  LOWRESOLUTION = 0;
  fadefullscreen = -1.0;
  x.start();
}

void XTest::start_sdl() {
  // SDL drops a click that comes within 10 ms of the window taking the
  // focus (the click that focuses a window); on a loaded machine the focus
  // event and a test's first press reach one pump. The tests press buttons
  // to test what the press does, not that rule.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  ASSERT_TRUE(AppInitSDL());
  ASSERT_FALSE(AppRunsWithoutDisplay());
}

void XTest::open_window(bool is_windowed, int lowres) {
  start_sdl();
  windowed = is_windowed;
  LOWRESOLUTION = lowres;
  int sw = 0, sh = 0;
  GetFullScreenDimensionsC(sw, sh);
  WishedWindowSizeC(sw, sh, WX, WY);
  OpenWindowC(0, 0, WX, WY, windowed);
  ASSERT_NE(GetSDLWindowC(), nullptr);
  AppMacDelegate().setupGamepad();
  // SDL returns once the server has mapped the window; the events of the
  // mapping (exposure, focus, the pointer's entry) are read here.
  pump_pending();
}

void XTest::point_into_window() {
  int wx = 0, wy = 0, ww = 0, wh = 0;
  SDL_GetWindowPosition(GetSDLWindowC(), &wx, &wy);
  SDL_GetWindowSize(GetSDLWindowC(), &ww, &wh);
  // Off the exact centre, where a fresh server's pointer already is.
  const int px = ww / 2 + 7, py = wh / 2 + 5;
  run_status("xdotool mousemove " + std::to_string(wx + px) + " " + std::to_string(wy + py));
  EXPECT_TRUE(pump_until([px, py] { return xMouse == px && yMouse == py; }));
}

void XTest::TearDown() {
  if (AppWnd && AppWnd->window) SDL_DestroyWindow(AppWnd->window);
  AppWnd = nullptr;
  FreeKeymapC();
  AppQuitSDL();
  x.stop();
}
