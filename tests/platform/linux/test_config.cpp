#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "platform/linux/app.h"
#include "platform/linux/clipboard.h"

namespace {

std::string write_conf(const std::string& text) {
  char name[] = "/tmp/qor_conf_XXXXXX";
  const int fd = mkstemp(name);
  std::FILE* f = fdopen(fd, "w");
  std::fputs(text.c_str(), f);
  std::fclose(f);
  return name;
}

TEST(DisplayMode, OnlyTheExactThirdLineSwitchesToFullScreen) {
  const std::string line1023(1023, 'a');
  struct Case {
    std::string text;
    bool windowed;
    int lowres;
  } cases[] = {
      {"scene.qor\ndata\nfullscreen\n", false, 0},
      {"scene.qor\ndata\nfullscreenlowres\n", false, 1},
      {"scene.qor\r\ndata\r\nfullscreen\r\n", false, 0},
      {"scene.qor\ndata\nfullscreen", false, 0},
      {"scene.qor\ndata\nfullscreen  \n", true, 0},
      {"scene.qor\ndata\nFullScreen\n", true, 0},
      {"scene.qor\ndata\nwindow\n", true, 0},
      {"fullscreen\ndata\n", true, 0},
      {"", true, 0},
      // A line of 1,023 bytes is one line, whatever ends it; a longer one
      // makes the file one the player refuses, and the window stays.
      {line1023 + "\nfullscreen\nwindow\n", true, 0},
      {line1023 + "\r\nfullscreen\r\nwindow\r\n", true, 0},
      {"scene.qor\n" + line1023 + "\nfullscreenlowres\n", false, 1},
      {line1023 + "\ndata\nfullscreen", false, 0},
      {line1023 + "a\nfullscreen\nfullscreen\n", true, 0},
      // A lone CR ends a line at every length: "scene.qor CR data" is two.
      {"scene.qor\rdata\rfullscreen\rwindow\n", false, 0},
      {"scene.qor\rdata\nfullscreen\nwindow\n", false, 0},
      {line1023 + "\rdata\nfullscreen\nwindow\n", false, 0},
  };
  for (const Case& c : cases) {
    const std::string path = write_conf(c.text);
    windowed = !c.windowed;
    LOWRESOLUTION = 7;
    EXPECT_TRUE(ReadDisplayModeC(path.c_str()));
    EXPECT_EQ(windowed, c.windowed) << c.text.substr(0, 40);
    EXPECT_EQ(LOWRESOLUTION, c.lowres) << c.text.substr(0, 40);
    std::remove(path.c_str());
  }
}

// The configurations whose 1,023-byte line made the display-mode reader
// take another line as the third: the mode is the third line the player
// reads (window, then fullscreenlowres).
TEST(DisplayMode, A1023ByteLineIsOneLineAsThePlayerReadsIt) {
  const struct {
    const char* file;
    bool windowed;
    int lowres;
  } cases[] = {
      {"display_mode-first-line-1023.conf", true, 0},
      {"display_mode-second-line-1023.conf", false, 1},
      // A lone CR after a short first line and after one of 1,023 bytes:
      // both end it, so both files have the same third line.
      {"conf-lone-cr-short.conf", false, 0},
      {"conf-lone-cr-1023.conf", false, 0},
  };
  for (const auto& c : cases) {
    const std::string path = std::string(QOR_SOURCE_DIR) + "/tests/platform/linux/conf/" + c.file;
    windowed = !c.windowed;
    LOWRESOLUTION = 7;
    EXPECT_TRUE(ReadDisplayModeC(path.c_str())) << c.file;
    EXPECT_EQ(windowed, c.windowed) << c.file;
    EXPECT_EQ(LOWRESOLUTION, c.lowres) << c.file;
  }
}

// A missing file keeps the window quietly: the player program reads the
// same file next and says what is wrong with it, so the platform layer
// never announces a start that then fails.
TEST(DisplayMode, MissingFileStartsInAWindowQuietly) {
  windowed = false;
  LOWRESOLUTION = 1;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ReadDisplayModeC("/nonexistent/data/player.conf"));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(windowed);
  EXPECT_EQ(LOWRESOLUTION, 0);
  EXPECT_EQ(err, "");
}

TEST(DisplayMode, CleanStuffEndsTheTextAtItsFirstLineEnd) {
  char a[] = "fullscreen\r\n";
  str_cleanstuff(a);
  EXPECT_STREQ(a, "fullscreen");
  char b[] = "one\ntwo";
  str_cleanstuff(b);
  EXPECT_STREQ(b, "one");
  EXPECT_STREQ(b + 4, "two");
}

TEST(ScreenMetrics, WindowedSizeIsNinetyByEightyFivePercent) {
  int w = 0, h = 0;
  WishedWindowSizeC(2560, 1440, w, h);
  EXPECT_EQ(w, 2304);
  EXPECT_EQ(h, 1224);
  WishedWindowSizeC(1920, 1080, w, h);
  EXPECT_EQ(w, 1728);
  EXPECT_EQ(h, 918);
  WishedWindowSizeC(0, 0, w, h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
}

TEST(ScreenMetrics, ScaleAndDensity) {
  SetScreenMetricsC(2560, 1440, 597, 336);
  EXPECT_FLOAT_EQ(DesktopScale, 1.3333334f);
  EXPECT_FLOAT_EQ(Inches_w, 2560.0f * 12.7f / 597.0f);
  EXPECT_FLOAT_EQ(Inches_h, 1440.0f * 12.7f / 336.0f);
  // The diagonal in inches of a 597 x 336 mm panel.
  EXPECT_NEAR(Inches, std::sqrt(597.0 * 597.0 + 336.0 * 336.0) / 25.4, 1e-3);
}

TEST(ScreenMetrics, ZeroMillimetresReadAsA96DpiScreen) {
  for (int zero_side = 0; zero_side < 3; ++zero_side) {
    SetScreenMetricsC(1920, 1080, zero_side == 1 ? 508 : 0, zero_side == 2 ? 286 : 0);
    EXPECT_TRUE(std::isfinite(Inches_w) && std::isfinite(Inches_h) && std::isfinite(Inches));
    if (zero_side != 1) {
      EXPECT_NEAR(Inches_w, 48.0f, 1e-3);
    }
    if (zero_side != 2) {
      EXPECT_NEAR(Inches_h, 48.0f, 1e-3);
    }
  }
  SetScreenMetricsC(1920, 1080, 0, 0);
  EXPECT_NEAR(Inches, std::sqrt(1920.0 * 1920 + 1080.0 * 1080) / 96.0, 1e-3);
  EXPECT_FLOAT_EQ(DesktopScale, 1.0f);
}

}  // namespace
