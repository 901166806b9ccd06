#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <string>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "platform/linux/app.h"
#include "platform/linux/events.h"
#include "xserver.h"

// A player program as AppRun sees it: records the snapshot it was handed.
static int program_calls = 0;
static int program_saw_key = -1;
static int program_saw_wx = 0;
static void recording_programme() {
  ++program_calls;
  program_saw_key = TabKeys[int('q')];
  program_saw_wx = WX;
}

namespace {

using Window = XTest;

void window_rect(SDL_Rect& r) {
  SDL_GetWindowPosition(GetSDLWindowC(), &r.x, &r.y);
  SDL_GetWindowSize(GetSDLWindowC(), &r.w, &r.h);
}

SDL_Rect screen() {
  SDL_Rect r{};
  SDL_GetDisplayBounds(0, &r);
  return r;
}

TEST_F(Window, WindowedIsCentredAtNinetyByEightyFivePercent) {
  REQUIRE_X();
  open_window(true);
  const SDL_Rect s = screen();
  int ew = 0, eh = 0;
  WishedWindowSizeC(s.w, s.h, ew, eh);
  SDL_Rect r;
  window_rect(r);
  EXPECT_EQ(r.w, ew);
  EXPECT_EQ(r.h, eh);
  EXPECT_EQ(r.x, (s.w - ew) / 2);
  EXPECT_EQ(r.y, (s.h - eh) / 2);
  EXPECT_EQ(WX, ew);
  EXPECT_EQ(WY, eh);
  EXPECT_EQ(SCREEN_X_FULLSCREEN, s.w);
  EXPECT_EQ(SCREEN_Y_FULLSCREEN, s.h);
  EXPECT_FLOAT_EQ(DesktopScale, float(s.w > s.h ? s.w : s.h) / 1920.0f);
  EXPECT_TRUE(SDL_GetWindowFlags(GetSDLWindowC()) & SDL_WINDOW_OPENGL);
  EXPECT_FALSE(SDL_GetWindowFlags(GetSDLWindowC()) & SDL_WINDOW_BORDERLESS);
  EXPECT_EQ(fadefullscreen, -1.0);
}

TEST_F(Window, FullScreenIsABorderlessWindowOverTheScreen) {
  REQUIRE_X();
  open_window(false);
  const SDL_Rect s = screen();
  SDL_Rect r;
  window_rect(r);
  EXPECT_EQ(r.x, s.x);
  EXPECT_EQ(r.y, s.y);
  EXPECT_EQ(r.w, s.w);
  EXPECT_EQ(r.h, s.h);
  EXPECT_TRUE(SDL_GetWindowFlags(GetSDLWindowC()) & SDL_WINDOW_BORDERLESS);
  int w, h;
  GetWindowSizeC(w, h);
  EXPECT_EQ(w, s.w);
  EXPECT_EQ(h, s.h);
  // The first pump puts the display back after the opening fade.
  EXPECT_EQ(fadefullscreen, -1.0);
}

TEST_F(Window, LowResolutionHalvesTheRenderSizeNotTheWindow) {
  REQUIRE_X();
  open_window(false, 1);
  const SDL_Rect s = screen();
  SDL_Rect r;
  window_rect(r);
  EXPECT_EQ(r.w, s.w);
  EXPECT_EQ(r.h, s.h);
  EXPECT_EQ(WX, s.w / 2);
  EXPECT_EQ(WY, s.h / 2);
  EXPECT_EQ(dim[0], s.w / 2);
  EXPECT_EQ(dim[1], s.h / 2);
}

TEST_F(Window, PhysicalSizeComesFromTheXServer) {
  REQUIRE_X();
  open_window(true);
  // xdpyinfo: "dimensions:    1920x1080 pixels (508x286 millimeters)"
  const std::string dims = run_output_line("xdpyinfo | grep dimensions");
  int pw = 0, ph = 0, mw = 0, mh = 0;
  ASSERT_EQ(std::sscanf(dims.c_str(), " dimensions: %dx%d pixels (%dx%d", &pw, &ph, &mw, &mh), 4) << dims;
  ASSERT_GT(mw, 0);
  EXPECT_FLOAT_EQ(Inches_w, float(pw) * 12.7f / float(mw));
  EXPECT_FLOAT_EQ(Inches_h, float(ph) * 12.7f / float(mh));
  EXPECT_NEAR(Inches, std::sqrt(double(mw) * mw + double(mh) * mh) / 25.4, 1e-3);
}

TEST(Gamma, RampFollowsTheFormula) {
  EXPECT_EQ(GammaRampValueC(0, 1, 1, 0), 0);
  EXPECT_EQ(GammaRampValueC(0, 1, 1, 255), 65535);
  EXPECT_EQ(GammaRampValueC(0, 0.5f, 1, 255), 32768);
  EXPECT_EQ(GammaRampValueC(0, 0, 1, 200), 0);
  EXPECT_EQ(GammaRampValueC(0.2f, 0, 1, 255), 0);  // clamped, never negative
  EXPECT_NEAR(GammaRampValueC(0, 1, 2.2f, 128), 65535.0 * std::pow(128 / 255.0, 2.2), 1.0);
}

bool ramps_equal(const Uint16* a, const Uint16* b) { return std::memcmp(a, b, 256 * sizeof(Uint16)) == 0; }

TEST_F(Window, FadeDarkensAndRestoreBringsTheSavedRampsBack) {
  REQUIRE_X();
  open_window(false);
  Uint16 before[3][256];
  ASSERT_EQ(SDL_GetWindowGammaRamp(GetSDLWindowC(), before[0], before[1], before[2]), 0);
  ASSERT_TRUE(GammaSavedC());
  EXPECT_NEAR(redMax, before[0][255] / 65535.0f, 1e-6f);
  SetGammaFadeC(0.0f);
  Uint16 dark[3][256];
  SDL_GetWindowGammaRamp(GetSDLWindowC(), dark[0], dark[1], dark[2]);
  EXPECT_EQ(dark[0][255], GammaRampValueC(redMin, 0, redGamma, 255));
  EXPECT_FALSE(ramps_equal(dark[1], before[1]));
  RestoreGammaC();
  Uint16 after[3][256];
  SDL_GetWindowGammaRamp(GetSDLWindowC(), after[0], after[1], after[2]);
  for (int c = 0; c < 3; ++c) EXPECT_TRUE(ramps_equal(after[c], before[c])) << c;
}

// A fatal signal in the middle of a fade: the guard restores the ramps and
// then hands the signal on (here to a handler that reports what it sees).
static Uint16 original[3][256];
static void report_ramps(int) {
  Uint16 now[3][256];
  SDL_GetWindowGammaRamp(GetSDLWindowC(), now[0], now[1], now[2]);
  const bool restored = ramps_equal(now[0], original[0]) && ramps_equal(now[2], original[2]);
  _exit(restored ? 42 : 43);
}

TEST_F(Window, FatalSignalRestoresTheDisplay) {
  REQUIRE_X();
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        signal(SIGSEGV, report_ramps);
        open_window(false);
        InstallExitGuardsC();
        SDL_GetWindowGammaRamp(GetSDLWindowC(), original[0], original[1], original[2]);
        SetGammaFadeC(0.0f);
        raise(SIGSEGV);
      },
      testing::ExitedWithCode(42), "");
}

// Closing the window asks to quit from inside the pump: ReadEvents
// answers false and the player ends through its shutdown.
TEST_F(Window, ClosingTheWindowAsksToQuit) {
  REQUIRE_X();
  AppClearQuitRequest();
  open_window(true);
  for (int i = 0; i < 10 && !AppQuitRequested(); ++i) {
    send_close_request(platform_x_window());
    pump_until([] { return AppQuitRequested(); }, 200);
  }
  EXPECT_TRUE(AppQuitRequested());
  EXPECT_EQ(AppQuitStatus(), 0);
  EXPECT_FALSE(ReadEvents());
  AppClearQuitRequest();
}

TEST_F(Window, AppRunTakesAFirstSnapshotThenHandsOver) {
  REQUIRE_X();
  open_window(true);
  TabKeys[int('q')] = 1;  // stale state from before the hand-over
  WX = WY = 0;
  program_calls = 0;
  AppRun(recording_programme);
  EXPECT_EQ(program_calls, 1);
  EXPECT_EQ(program_saw_key, 0);
  int ew = 0, eh = 0;
  WishedWindowSizeC(screen().w, screen().h, ew, eh);
  EXPECT_EQ(program_saw_wx, ew);
}

TEST_F(Window, WarpInLowResolutionScalesToScreenPoints) {
  REQUIRE_X();
  open_window(false, 1);
  const SDL_Rect s = screen();
  WarpMouse(WX / 2, WY / 2);
  EXPECT_EQ(xMouse, WX / 2);
  EXPECT_EQ(yMouse, WY / 2);
  const std::string at = "X=" + std::to_string(WX / 2 * s.w / WX) + " Y=" + std::to_string(WY / 2 * s.h / WY) + " ";
  EXPECT_EQ(run_output_line("xdotool getmouselocation --shell | head -2 | tr '\\n' ' '"), at);
  // The motion event of the warp itself does not move the engine's mouse.
  pump_pending();
  EXPECT_EQ(xMouse, WX / 2);
  EXPECT_EQ(yMouse, WY / 2);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
}

}  // namespace
