// drawTextParam and its forms on the player's engine: each draws the
// expanded text exactly as the font draws that text itself, where the row
// says.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "player/fonts.h"
#include "player/text_params.h"
#include "render/api/api.h"
#include "scene/builtins/text_params.h"
#include "tests/player/player_gl.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/support/support.h"
#include "ui/fonte.h"

using builtin_test::Args;
using builtin_test::call;
using player_test::kH;
using player_test::kW;

namespace {

template <class Draw>
std::vector<uint8_t> frame_of(Draw draw) {
  player_test::begin_direct_frame();
  Render.SetParams(PARAM_BLEND, 0);
  draw();
  Render.Flush();
  Render.END();
  Render.FlipDoubleBuffer();
  return player_test::read_frame();
}

// The font's own drawing of a text, with the rows' states.
std::vector<uint8_t> font_frame(float x, float y, const char* text, bool centred) {
  return frame_of([&] {
    Render.SetParams(PARAM_DEPTH, 0);
    Render.SetParams(PARAM_BLEND, 1);
    if (centred) Rfont.AffString_c2(x, y, text, 1.0f, 1, 1, 0);
    else Rfont.AffString2(x, y, text, 1.0f, 1, 1, 0);
    Render.SetParams(PARAM_BLEND, 0);
    Render.SetParams(PARAM_DEPTH, 1);
  });
}

bool lit(const std::vector<uint8_t>& px) {
  for (size_t i = 0; i + 3 < px.size(); i += 4)
    if (px[i] > 64) return true;
  return false;
}

TEST(PlayerGLTextParams, RowsDrawTheExpandedTextAsTheFontDoes) {
  if (!player_test::engine_ready()) QOR_SKIP_OR_FAIL("no GL context for the player");
  ScriptBuiltinsInstall();
  TextParamBuiltinsInstall();
  call("resetTextParam", Args());
  call("setiTextParam", Args().i(42));
  struct Case {
    const char* row;
    bool centred;
  } cases[] = {{"drawTextParam", false}, {"drawCenteredTextParam", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    const std::vector<uint8_t> row = frame_of([&] {
      EXPECT_EQ(call(c.row, Args().t("n=%d").f(0.25f).f(0.25f).f(1).f(1).f(0).f(1.0f)), 0);
    });
    const std::vector<uint8_t> font = font_frame(0.25f * kW, 0.25f * kH, "n=42", c.centred);
    ASSERT_FALSE(row.empty());
    EXPECT_TRUE(lit(row));
    EXPECT_EQ(row, font);
  }
}

}  // namespace

namespace {

// The fog band covers the whole surface in front of an empty depth buffer,
// in its colour over a white texture.
TEST(PlayerGLFogBand, CoversTheSurface) {
  if (!player_test::engine_ready()) QOR_SKIP_OR_FAIL("no GL context for the player");
  ScriptBuiltinsInstall();
  TextParamBuiltinsInstall();
  std::vector<uint8_t> white(4 * 4 * 4, 255);
  const int nt = Render.AddTexture(4, white.data(), 4, 0);
  ASSERT_GE(nt, 0);
  const std::vector<uint8_t> px =
      frame_of([&] { EXPECT_EQ(call("drawBrouillard", Args().f(10.0f).f(1).f(0).f(0).f(1).i(nt)), 0); });
  ASSERT_EQ(px.size(), size_t(kW) * kH * 4);
  for (const auto& [x, y] : {std::pair{1, 1}, {kW / 2, kH / 2}, {kW - 2, kH - 2}}) {
    const uint8_t* p = &px[(size_t(y) * kW + x) * 4];
    EXPECT_EQ(p[0], 255) << x << ", " << y;
    EXPECT_EQ(p[1], 0) << x << ", " << y;
  }
  Render.FreeTexture(nt);
}

}  // namespace
