// The compile-failure notice's font drawn whole: every glyph of the
// player's built-in strip, drawn through the notice and read back from the
// GPU, against FreeType's own rendering of the face the strip is made of
// (DejaVuSansMono at 11 pixels per em, tools/make_glyph_strip.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "player/fonts.h"
#include "render/api/api.h"
#include "tests/player/player_gl.h"
#include "tests/support/support.h"
#include "ui/fonte.h"

using player_test::kH;
using player_test::kW;

namespace {

constexpr char kFace[] = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
constexpr int kMargin = 4;  // where the notice starts, left and top

// The red channel of a frame with text drawn through the notice alone.
std::vector<uint8_t> notice_frame(Fonte& f, const char* text) {
  player_test::begin_direct_frame();
  Render.SetParams(PARAM_BLEND, 0);
  DrawNoticeTextWith(f, text);
  Render.Flush();
  Render.END();
  Render.FlipDoubleBuffer();
  const std::vector<uint8_t> px = player_test::read_frame();
  std::vector<uint8_t> red;
  for (size_t i = 0; i + 3 < px.size(); i += 4) red.push_back(px[i]);
  return red;
}

}  // namespace

TEST(PlayerNoticeFont, EveryGlyphOfTheBuiltInStripIsDrawnWhole) {
  if (!player_test::engine_ready()) QOR_SKIP_OR_FAIL("no GL context for the player");
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&lib) || FT_New_Face(lib, kFace, 0, &face)) QOR_SKIP_OR_FAIL("no DejaVuSansMono.ttf");
  ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, 11), 0);
  const int ascender = int(face->size->metrics.ascender >> 6);
  Fonte strip_font;
  strip_font.SetAPI(&Render);
  LoadPlayerFontsInto(strip_font);
  ASSERT_EQ(strip_font.height, ascender + int((-face->size->metrics.descender) >> 6));
  int checked = 0;
  for (int code = 0x21; code <= 0xFF; code++) {
    SCOPED_TRACE(code);
    ASSERT_EQ(FT_Load_Char(face, FT_ULong(code), FT_LOAD_RENDER), 0);
    const FT_Bitmap& b = face->glyph->bitmap;
    // The strip's run starts at the glyph's first inked column.
    int first = int(b.width);
    for (int y = 0; y < int(b.rows); y++)
      for (int x = 0; x < int(b.width); x++)
        if (b.buffer[y * b.pitch + x]) first = std::min(first, x);
    const char text[2] = {char(code), 0};
    const std::vector<uint8_t> red = notice_frame(strip_font, text);
    ASSERT_EQ(red.size(), size_t(kW) * kH);
    // Every pixel FreeType inks is drawn, its coverage doubled (the loader
    // doubles the strip's alpha), and nothing else is.
    std::vector<int> want(size_t(kW) * kH, 0);
    const int top = kMargin + ascender - face->glyph->bitmap_top;
    for (int y = 0; y < int(b.rows); y++)
      for (int x = first; x < int(b.width); x++) {
        const int fx = kMargin + x - first, fy = top + y;
        ASSERT_TRUE(fx < kW && fy >= 0 && fy < kH);
        want[size_t(fy) * kW + size_t(fx)] = std::min(255, 2 * b.buffer[y * b.pitch + x]);
      }
    int bad = 0, first_bad = -1;
    for (size_t i = 0; i < want.size(); i++)
      if (std::abs(int(red[i]) - want[i]) > 12) {
        if (first_bad < 0) first_bad = int(i);
        bad++;
      }
    EXPECT_EQ(bad, 0) << "glyph " << code << " first differs at row " << first_bad / kW << ", column "
                      << first_bad % kW;
    checked++;
  }
  EXPECT_EQ(checked, 223);
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}

// A notice wider than the frame goes on lines of the frame's width at
// whole pixels, each glyph at its size: the second line is the first one's
// glyphs drawn again one line lower.
TEST(PlayerNoticeFont, ALongNoticeGoesOnLinesAtFullSize) {
  if (!player_test::engine_ready()) QOR_SKIP_OR_FAIL("no GL context for the player");
  Fonte strip_font;
  strip_font.SetAPI(&Render);
  LoadPlayerFontsInto(strip_font);
  const std::vector<uint8_t> one = notice_frame(strip_font, "tftf");
  const std::vector<uint8_t> two = notice_frame(strip_font, "tftf tftf tftf tftf");
  const int line = strip_font.height + 2;
  ASSERT_LT(2 * line, kH + 2);
  int lit = 0;
  for (int y = 0; y < line && y + line < kH; y++)
    for (int x = 0; x < kW; x++) {
      lit += one[size_t(y) * kW + x] > 64;
      EXPECT_EQ(two[size_t(y) * kW + x], one[size_t(y) * kW + x]) << x << "," << y;
      EXPECT_EQ(two[size_t(y + line) * kW + x], one[size_t(y) * kW + x]) << x << "," << y + line;
    }
  EXPECT_GT(lit, 40) << "the line is drawn";
}
