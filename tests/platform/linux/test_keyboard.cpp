#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/linux/app.h"
#include "platform/linux/events.h"
#include "platform/linux/input.h"
#include "xserver.h"

namespace {

struct Keyboard : XTest {
  // Opens the window on the given keyboard layout, pointer inside.
  void open_on(const char* layout) {
    // The layout is set while connected: a shared server with no client left
    // resets its keymap.
    open_window(true);
    ASSERT_EQ(run_status(std::string("setxkbmap ") + layout), 0);
    point_into_window();
  }
  // Injects keys with xdotool ("keydown shift", "key e", ...) and takes
  // snapshots until `done` holds.
  bool inject(const std::string& args, const std::function<bool()>& done) {
    EXPECT_EQ(run_status("xdotool " + args), 0) << args;
    return pump_until(done);
  }
};

TEST_F(Keyboard, ShiftAGivesCapitalAAndTheLowerCaseLayoutKey) {
  REQUIRE_X();
  open_on("us");
  ASSERT_TRUE(inject("keydown Shift_L keydown a", [] { return TabKeys[int('A')] == 1; }));
  EXPECT_EQ(TabKeysScans[int('a')], 1);
  EXPECT_EQ(TabKeys[KEY_SHIFT], 1);
  EXPECT_EQ(TabKeys[KEY_LSHIFT], 1);
  EXPECT_EQ(TabKeys[KEY_RSHIFT], 0);
  EXPECT_EQ(KeyDown, 1);
  EXPECT_EQ(LastKeyDown, 'A');
  ASSERT_TRUE(inject("keyup a", [] { return TabKeys[int('A')] == 0; }));
  EXPECT_EQ(TabKeysScans[int('a')], 0);
  EXPECT_EQ(KeyUp, 1);
  ASSERT_TRUE(inject("keyup Shift_L", [] { return TabKeys[KEY_SHIFT] == 0; }));
  EXPECT_EQ(TabKeys[KEY_LSHIFT], 0);
}

TEST_F(Keyboard, ReleasingShiftFirstStillReleasesTheLetter) {
  REQUIRE_X();
  open_on("us");
  ASSERT_TRUE(inject("keydown Shift_L keydown a", [] { return TabKeys[int('A')] == 1; }));
  ASSERT_TRUE(inject("keyup Shift_L keyup a", [] { return KeyUp == 1 && TabKeysScans[int('a')] == 0; }));
  EXPECT_EQ(TabKeys[int('A')], 0);
  EXPECT_EQ(TabKeys[int('a')], 0);
}

TEST_F(Keyboard, KeysWithFixedCodes) {
  REQUIRE_X();
  open_on("us");
  struct Case {
    const char* keysym;
    int code;
  } cases[] = {
      {"Up", KEY_UP},          {"Right", KEY_RIGHT},      {"F1", KEY_F1},        {"F12", KEY_F1 + 11},
      {"Prior", KEY_PAGEUP},   {"Next", KEY_PAGEDOWN},    {"Home", KEY_HOME},    {"End", KEY_END},
      {"Delete", KEY_DELETE},  {"Insert", KEY_INSERT},    {"Return", 13},        {"Tab", 9},
      {"Escape", 27},          {"BackSpace", 127},        {"space", 32},         {"Pause", 304},
  };
  std::string down, up;
  for (const Case& c : cases) {
    down += std::string(" keydown ") + c.keysym;
    up += std::string(" keyup ") + c.keysym;
  }
  const auto all = [&](int v) {
    for (const Case& c : cases)
      if (TabKeys[c.code] != v) return false;
    return true;
  };
  ASSERT_TRUE(inject(down, [&] { return all(1); }));
  ASSERT_TRUE(inject(up, [&] { return all(0); }));
}

TEST_F(Keyboard, OnlyTextKeysCountAsTyping) {
  REQUIRE_X();
  open_on("us");
  struct Case {
    const char* keysym;
    int code;
    unsigned char typing;
  } cases[] = {{"Up", KEY_UP, 0}, {"x", 'x', 1}, {"F5", KEY_F1 + 4, 0}, {"Home", KEY_HOME, 1}, {"Next", KEY_PAGEDOWN, 0}};
  for (const Case& c : cases) {
    const int code = c.code;
    ASSERT_TRUE(inject(std::string("key ") + c.keysym, [code] { return LastKeyDown == code && KeyUp == 1; }));
    EXPECT_EQ(KeyDown, c.typing) << c.keysym;
    KeyUp = 0;
  }
}

TEST_F(Keyboard, AConsumedKeyStaysClearedUntilItsNextPress) {
  REQUIRE_X();
  open_on("us");
  ASSERT_TRUE(inject("keydown b", [] { return TabKeys[int('b')] == 1; }));
  TabKeys[int('b')] = 0;
  pump_pending();
  EXPECT_EQ(TabKeys[int('b')], 0);
  EXPECT_EQ(TabKeysScans[int('b')], 1);
  ASSERT_TRUE(inject("keyup b keydown b", [] { return TabKeys[int('b')] == 1; }));
  run_status("xdotool keyup b");
}

TEST_F(Keyboard, RightModifiersAndCapsLock) {
  REQUIRE_X();
  open_on("us");
  // (xdotool presses the left control too for the right one's keysym.)
  ASSERT_TRUE(inject("keydown Control_R", [] { return TabKeys[KEY_RCONTROL] == 1; }));
  EXPECT_EQ(TabKeys[KEY_CONTROL], 1);
  ASSERT_TRUE(inject("keyup Control_R", [] { return TabKeys[KEY_CONTROL] == 0; }));
  EXPECT_EQ(TabKeys[KEY_RCONTROL], 0);
  EXPECT_EQ(TabKeys[KEY_LCONTROL], 0);
  ASSERT_TRUE(inject("keydown Alt_L", [] { return TabKeys[KEY_OPTION] == 1; }));
  EXPECT_EQ(TabKeys[KEY_LOPTION], 1);
  ASSERT_TRUE(inject("keyup Alt_L keydown Super_R", [] { return TabKeys[KEY_COMMAND] == 1; }));
  EXPECT_EQ(TabKeys[KEY_RCOMMAND], 1);
  EXPECT_EQ(TabKeys[KEY_OPTION], 0);
  ASSERT_TRUE(inject("keyup Super_R", [] { return TabKeys[KEY_COMMAND] == 0; }));

  ASSERT_TRUE(inject("key Caps_Lock", [] { return Capital == 1; }));
  EXPECT_EQ(TabKeys[KEY_CAPSLOCK], 1);
  ASSERT_TRUE(inject("keydown a", [] { return TabKeysScans[int('a')] == 1; }));
  EXPECT_EQ(LastKeyDown, 'A');
  ASSERT_TRUE(inject("keyup a key Caps_Lock", [] { return Capital == 0; }));
  EXPECT_EQ(TabKeys[KEY_CAPSLOCK], 0);
}

TEST_F(Keyboard, LayoutDetection) {
  REQUIRE_X();
  struct Case {
    const char* layout;
    int expected;
  } cases[] = {{"fr", 2}, {"de", 1}, {"us", 0}};
  start_sdl();
  for (const Case& c : cases) {
    ASSERT_EQ(run_status(std::string("setxkbmap ") + c.layout), 0);
    // The keymap change reaches SDL, which reloads its keymap.
    EXPECT_TRUE(pump_until([&] {
      KEYBOARD_LAYOUT = -1;
      DetectKeyboardLayoutC();
      return KEYBOARD_LAYOUT == c.expected;
    })) << c.layout;
    EXPECT_EQ(KEYBOARD_LAYOUT, c.expected) << c.layout;
  }
}

TEST_F(Keyboard, FrenchKeysAndDeadKeys) {
  REQUIRE_X();
  open_on("fr");
  // The key in the place of Q types a.
  ASSERT_TRUE(inject("key a", [] { return LastKeyDown == 'a'; }));
  EXPECT_EQ(keyCodeForChar('a'), SDL_SCANCODE_Q);
  ASSERT_TRUE(inject("key eacute", [] { return LastKeyDown == 233; }));

  ASSERT_TRUE(inject("key dead_circumflex e", [] { return LastKeyDown == 234; }));
  EXPECT_EQ(TabKeys[234], 1);  // the accented code stays until engine code clears it
  EXPECT_EQ(TabKeys[int('e')], 0);
  EXPECT_EQ(MyUI.deadKey, 0);

  LastKeyDown = 0;
  KeyDown = 0;
  ASSERT_TRUE(inject("key dead_circumflex dead_circumflex", [] { return LastKeyDown == '^'; }));
  EXPECT_EQ(KeyDown, 1);
  EXPECT_EQ(TabKeys[int('^')], 0);

  ASSERT_TRUE(inject("key dead_diaeresis shift+a", [] { return LastKeyDown == 196; }));
  ASSERT_TRUE(inject("key dead_circumflex x", [] { return LastKeyDown == 'x'; }));
  EXPECT_EQ(MyUI.deadKey, 0);
}

TEST_F(Keyboard, GermanLayoutAndALayoutChangeWhileRunning) {
  REQUIRE_X();
  open_on("de");
  ASSERT_TRUE(inject("key z", [] { return LastKeyDown == 'z'; }));
  ASSERT_TRUE(inject("key dead_circumflex a", [] { return LastKeyDown == 226; }));
  ASSERT_TRUE(inject("key udiaeresis", [] { return LastKeyDown == 252; }));
  ASSERT_EQ(run_status("setxkbmap us"), 0);
  pump_pending();
  ASSERT_TRUE(inject("key bracketleft", [] { return LastKeyDown == '['; }));
}

}  // namespace

namespace {

// As the X server has it (with no window manager nobody else sizes the
// window): the window's size is the display's.
bool covers_screen() {
  SDL_Rect b{};
  SDL_GetDisplayBounds(0, &b);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(GetSDLWindowC(), &info) || info.subsystem != SDL_SYSWM_X11) return false;
  Display* d = info.info.x11.display;
  XSync(d, False);
  XWindowAttributes a{};
  if (!XGetWindowAttributes(d, info.info.x11.window, &a)) return false;
  return a.width == b.w && a.height == b.h;
}

}  // namespace

// F11 switches the window to full screen and back, and the key still
// reaches the tables scripts read; a held F11 switches once.
TEST_F(Keyboard, F11SwitchesFullScreenAndStillReachesTheKeyTable) {
  REQUIRE_X();
  open_on("us");
  ASSERT_FALSE(covers_screen());
  ASSERT_TRUE(inject("keydown F11", [] { return TabKeys[KEY_F1 + 10] == 1 && covers_screen(); }));
  EXPECT_FALSE(windowed);
  ASSERT_TRUE(inject("keyup F11", [] { return TabKeys[KEY_F1 + 10] == 0; }));
  const bool back = inject("key F11", [] { return windowed && !covers_screen(); });
  int w = 0, h = 0;
  SDL_GetWindowSize(GetSDLWindowC(), &w, &h);
  EXPECT_TRUE(back) << "windowed " << windowed << " size " << w << "x" << h << " flags " << SDL_GetWindowFlags(GetSDLWindowC());
}

// Ctrl+Q asks to quit from inside the pump, as closing the window does
// (the player then ends through its shutdown); Q alone is only a key.
TEST_F(Keyboard, ControlQAsksToQuit) {
  REQUIRE_X();
  AppClearQuitRequest();
  open_on("us");
  ASSERT_TRUE(inject("keydown q", [] { return TabKeys[int('q')] == 1; }));
  inject("keyup q", [] { return TabKeys[int('q')] == 0; });
  EXPECT_FALSE(AppQuitRequested());
  EXPECT_TRUE(inject("key ctrl+q", [] { return AppQuitRequested(); }));
  EXPECT_EQ(AppQuitStatus(), 0);
  EXPECT_FALSE(ReadEvents()) << "the main loop is told to end";
  AppClearQuitRequest();
}
