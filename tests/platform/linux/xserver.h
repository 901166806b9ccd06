#pragma once
// The X server of a test: the Xvfb in DISPLAY (the tests of this binary run
// one at a time, so keymap, clipboard, focus and pointer changes never reach
// another test), else a private Xvfb; never a real desktop.
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include "tests/support/support.h"

struct xcb_connection_t;

struct PrivateX {
  int pid = -1;
  xcb_connection_t* hold = nullptr;
  std::string display;
  bool usable = false;
  std::string why;  // what the last start that failed met
  // Uses DISPLAY when it is an Xvfb, or starts Xvfb with a 1920 x 1080 screen and sets DISPLAY.
  // False when there is no server and Xvfb does not start.
  bool start();
  void stop();
  bool launch();
  ~PrivateX() { stop(); }
};

// Shell commands run with the process's DISPLAY, so they reach the test's server.
using qor_test::run_output_line;
using qor_test::run_status;
// Asks the window to close, as a window manager's close button does.
bool send_close_request(unsigned int x_window);
// X id of the window that SDL opened for the platform layer.
unsigned int platform_x_window();
// A round trip to the server on SDL's own connection: every event the
// server sent this client before (for input that xdotool, which waits for
// the server before it exits, has injected) is then in SDL's queue.
void sync_with_server();
// sync_with_server, then ReadEvents: the input injected so far is read.
void pump_pending();
// The system clipboard's text as another program (xclip) reads it, while
// the event pump serves its request for the selection.
std::string xclip_clipboard();
// Reads events as they arrive until pred() holds: false if it still does
// not after ms milliseconds, an upper bound far above the normal time.
bool pump_until(const std::function<bool()>& pred, int ms = 30000);

// A fixture with a private X server, SDL started on it and the window
// open in the given mode; everything is undone in TearDown.
class XTest : public ::testing::Test {
 protected:
  PrivateX x;
  void SetUp() override;
  void TearDown() override;
  // Starts SDL (and the keymap) on the private server.
  void start_sdl();
  // Opens the platform window as the delegate does for the display mode.
  void open_window(bool windowed, int lowres = 0);
  // Puts the pointer in the middle of the window, which gives it the focus.
  void point_into_window();
};

#define REQUIRE_X()                                    \
  do {                                                 \
    if (!x.usable) QOR_SKIP_OR_FAIL("Xvfb unavailable: " + x.why); \
  } while (0)
