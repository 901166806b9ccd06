#include <SDL.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "platform/linux/app.h"
#include "platform/linux/events.h"
#include "xserver.h"

// The player program as AppRun sees it: records the snapshot it was handed.
static int program_calls = 0;
static int program_saw_key = -1;
static int program_saw_wx = 0;
void GAMES_PROGRAMME_PRINCIPAL() {
  ++program_calls;
  program_saw_key = TabKeys['q'];
  program_saw_wx = WX;
}

namespace {

struct Screen2560 : XTest {
  int screen_w() const override { return 2560; }
  int screen_h() const override { return 1440; }
};

struct Screen1920 : XTest {
  int screen_w() const override { return 1920; }
  int screen_h() const override { return 1080; }
};

void window_rect(SDL_Rect& r) {
  SDL_GetWindowPosition(GetSDLWindowC(), &r.x, &r.y);
  SDL_GetWindowSize(GetSDLWindowC(), &r.w, &r.h);
}

TEST_F(Screen2560, WindowedIsCentredAtNinetyByEightyFivePercent) {
  REQUIRE_X();
  open_window(true);
  SDL_Rect r;
  window_rect(r);
  EXPECT_EQ(r.w, 2304);
  EXPECT_EQ(r.h, 1224);
  EXPECT_EQ(r.x, (2560 - 2304) / 2);
  EXPECT_EQ(r.y, (1440 - 1224) / 2);
  EXPECT_EQ(WX, 2304);
  EXPECT_EQ(WY, 1224);
  EXPECT_FLOAT_EQ(DesktopScale, 1.3333334f);
  EXPECT_EQ(SCREEN_X_FULLSCREEN, 2560);
  EXPECT_EQ(SCREEN_Y_FULLSCREEN, 1440);
  EXPECT_TRUE(SDL_GetWindowFlags(GetSDLWindowC()) & SDL_WINDOW_OPENGL);
  EXPECT_FALSE(SDL_GetWindowFlags(GetSDLWindowC()) & SDL_WINDOW_BORDERLESS);
  EXPECT_EQ(fadefullscreen, -1.0);
}

TEST_F(Screen2560, FullScreenIsABorderlessWindowOverTheScreen) {
  REQUIRE_X();
  open_window(false);
  SDL_Rect r;
  window_rect(r);
  EXPECT_EQ(r.x, 0);
  EXPECT_EQ(r.y, 0);
  EXPECT_EQ(r.w, 2560);
  EXPECT_EQ(r.h, 1440);
  EXPECT_TRUE(SDL_GetWindowFlags(GetSDLWindowC()) & SDL_WINDOW_BORDERLESS);
  int w, h;
  GetWindowSizeC(w, h);
  EXPECT_EQ(w, 2560);
  EXPECT_EQ(h, 1440);
  // The first pump puts the display back after the opening fade.
  EXPECT_EQ(fadefullscreen, -1.0);
}

TEST_F(Screen1920, LowResolutionHalvesTheRenderSizeNotTheWindow) {
  REQUIRE_X();
  open_window(false, 1);
  SDL_Rect r;
  window_rect(r);
  EXPECT_EQ(r.w, 1920);
  EXPECT_EQ(r.h, 1080);
  EXPECT_EQ(WX, 960);
  EXPECT_EQ(WY, 540);
  EXPECT_EQ(dim[0], 960);
  EXPECT_EQ(dim[1], 540);
}

TEST_F(Screen1920, PhysicalSizeComesFromTheXServer) {
  REQUIRE_X();
  x.stop();
  ASSERT_TRUE(x.start(1920, 1080, 96));
  open_window(true);
  // 1920 points over 508 mm (96 dpi): the density formula gives 48.
  EXPECT_NEAR(Inches_w, 48.0f, 0.2f);
  EXPECT_NEAR(Inches_h, 48.0f, 0.2f);
  EXPECT_NEAR(Inches, 22.95f, 0.1f);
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

TEST_F(Screen1920, FadeDarkensAndRestoreBringsTheSavedRampsBack) {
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

TEST_F(Screen1920, FatalSignalRestoresTheDisplay) {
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

TEST_F(Screen1920, ClosingTheWindowEndsTheProcessFromThePump) {
  REQUIRE_X();
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        open_window(true);
        send_close_request(platform_x_window());
        pump_for(2000);
        std::exit(3);  // not reached: the pump ends the process
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(Screen1920, AppRunTakesAFirstSnapshotThenHandsOver) {
  REQUIRE_X();
  open_window(true);
  TabKeys['q'] = 1;  // stale state from before the hand-over
  WX = WY = 0;
  program_calls = 0;
  AppRun();
  EXPECT_EQ(program_calls, 1);
  EXPECT_EQ(program_saw_key, 0);
  EXPECT_EQ(program_saw_wx, 1728);
}

TEST_F(Screen1920, WarpInLowResolutionScalesToScreenPoints) {
  REQUIRE_X();
  open_window(false, 1);
  WarpMouse(480, 270);
  EXPECT_EQ(xMouse, 480);
  EXPECT_EQ(yMouse, 270);
  EXPECT_EQ(sh_out("xdotool getmouselocation --shell | head -2 | tr '\\n' ' '"), "X=960 Y=540 ");
  // The motion event of the warp itself does not move the engine's mouse.
  pump_for(100);
  ReadEvents();
  EXPECT_EQ(xMouse, 480);
  EXPECT_EQ(yMouse, 270);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
}

}  // namespace
