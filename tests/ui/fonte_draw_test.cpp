// The player's built-in strip: remade byte for byte by its tool, and text
// drawn with it on the GPU against FreeType's own bitmaps.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "formats/png.h"
#include "gl_fixture.h"
#include "tests/support/support.h"
#include "ui/font2d.h"
#include "ui/fonte.h"

namespace {

const std::string kMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
const std::string kStrip = QOR_SOURCE_DIR "/player/glyph_strip.png";

TEST(GlyphStrip, ToolRemakesTheCheckedInStripByteForByte) {
  const std::string out = std::string(QOR_BINARY_DIR) + "/glyph_strip_" + std::to_string(getpid()) + ".png";
  ASSERT_TRUE(qor_test::run(std::string(QOR_GLYPH_STRIP_TOOL) + " " + kMono + " " + out));
  const std::vector<uint8_t> made = qor_test::read_bytes(out), kept = qor_test::read_bytes(kStrip);
  unlink(out.c_str());
  ASSERT_FALSE(kept.empty());
  EXPECT_TRUE(made == kept) << "remake player/glyph_strip.png with tools/make_glyph_strip";
}

TEST(GlyphStrip, OneRunPerCharacterOfTheDefaultList) {
  IMAGE_DATAS img;
  ASSERT_EQ(READ_PNG(kStrip.c_str(), &img, 0), 0);
  EXPECT_EQ(img.width, 10240);
  EXPECT_EQ(img.height, 14);
  Fonte f;
  f.MemLoad(reinterpret_cast<char*>(img.data), img.width, img.height, nullptr, 0);
  int widest = 0;
  for (int i = 0; i < 223; i++) {
    EXPECT_GT(f.glyphs[i].width, 0) << i;
    EXPECT_GE(f.glyphs[i].x, 40 * i) << i;
    EXPECT_LT(f.glyphs[i].x + f.glyphs[i].width, 40 * (i + 1)) << i;
    widest = std::max(widest, f.glyphs[i].width);
  }
  EXPECT_EQ(widest, 7);
  EXPECT_EQ(f.pages, 1);
}

class FonteDraw : public SurfaceTest {
 protected:
  Fonte font;
  void SetUp() override {
    SurfaceTest::SetUp();
    if (IsSkipped()) return;
    IMAGE_DATAS img;
    ASSERT_EQ(READ_PNG(kStrip.c_str(), &img, 0), 0);
    font.SetAPI(&Render);
    Render.SetParams(PARAM_TEXTURE_OPTIONS, 16);
    font.MemLoad(reinterpret_cast<char*>(img.data), img.width, img.height, nullptr, 2013);
    Render.SetParams(PARAM_TEXTURE_OPTIONS, 15);
    font.SetEspace(2);
    font.SetEspacement(0);
  }
};

TEST_F(FonteDraw, TextMatchesFreeTypeBitmapsAtThePenPositions) {
  if (!qor_test::have_python_modules("freetype numpy"))
    QOR_SKIP_OR_FAIL("python3-freetype and python3-numpy are needed");
  const std::string text = "FPS: 60 Hello, {World}! gjq_|@#";
  begin();
  font.AffString(3, 5, text.c_str(), 1, 1, 1);
  const Frame f = end();
  const std::string out = std::string(QOR_BINARY_DIR) + "/fonte_text_" + std::to_string(getpid()) + ".raw";
  ASSERT_TRUE(qor_test::run("/usr/bin/python3 " QOR_SOURCE_DIR "/tests/ui/text_reference.py " + kMono + " '" + text +
                            "' 3 5 " + std::to_string(kSurfaceW) + " " + std::to_string(kSurfaceH) + " " + out));
  const std::vector<uint8_t> ref = qor_test::read_bytes(out);
  unlink(out.c_str());
  ASSERT_EQ(ref.size(), size_t(kSurfaceW) * kSurfaceH);
  int within1 = 0, worst = 0, inked = 0;
  for (int y = 0; y < kSurfaceH; y++)
    for (int x = 0; x < kSurfaceW; x++) {
      const int d = std::abs(int(f.at(x, y)[0]) - int(ref[size_t(y) * kSurfaceW + size_t(x)]));
      within1 += d <= 1;
      worst = std::max(worst, d);
      inked += ref[size_t(y) * kSurfaceW + size_t(x)] > 0;
    }
  EXPECT_GT(inked, 200);
  EXPECT_GE(within1, int(0.995 * kSurfaceW * kSurfaceH));
  EXPECT_LE(worst, 8);
}

TEST_F(FonteDraw, BlankNeverDrawsAndUnknownBytesDrawPositionZero) {
  begin();
  font.AffString(0, 0, "   ", 1, 1, 1);
  font.AffString(100, 0, "\x01", 1, 1, 1);
  font.AffString(150, 0, "!", 1, 1, 1);
  const Frame f = end();
  auto column_sum = [&](int x0, int x1) {
    int s = 0;
    for (int y = 0; y < kSurfaceH; y++)
      for (int x = x0; x < x1; x++) s += f.at(x, y)[0];
    return s;
  };
  EXPECT_EQ(column_sum(0, 20), 0);
  EXPECT_GT(column_sum(100, 110), 0);
  EXPECT_EQ(column_sum(100, 110), column_sum(150, 160));
}

TEST_F(FonteDraw, OnlyTheScaledCentredFormStartsAtAWholePixel) {
  // Centred on 50.5 + len / 2, the text starts at 50.5: AffString_c2 draws
  // it at 50 like AffString, AffString_c half a pixel to the right.
  const char* t = "l";
  const float centre = 50.5f + font.LenString(t) / 2;
  begin();
  font.AffString(50, 0, t, 1, 1, 1);
  const Frame plain = end();
  begin();
  font.AffString_c2(centre, 0, t, 1, 1, 1, 1);
  const Frame scaled = end();
  begin();
  font.AffString_c(centre, 0, t, 1, 1, 1);
  const Frame half = end();
  EXPECT_TRUE(plain.px == scaled.px);
  EXPECT_FALSE(plain.px == half.px);
}

}  // namespace

namespace {

// The player's frame-rate font: the generated strip cut with sMemLoad and
// drawn in red, against the same text composited from the reference strip.
TEST_F(FonteDraw, FrameRateFontMatchesTheReferenceStrip) {
  if (!qor_test::have_python_modules("freetype numpy"))
    QOR_SKIP_OR_FAIL("python3-freetype and python3-numpy are needed");
  const char* sans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  const unsigned params[][2] = {{1, 0xFFFFFF}, {8, 0}, {2, 48}, {11, 12}, {5, 0}, {6, 0x000A000A}, {13, 150}};
  CFont2DGenerator gen;
  gen.init();
  std::string args;
  for (const auto& p : params) {
    gen.setParams(p[0], p[1]);
    args += " " + std::to_string(p[0]) + "=" + std::to_string(p[1]);
  }
  ASSERT_TRUE(gen.load(sans));
  uint8_t* strip = gen.generate();
  ASSERT_NE(strip, nullptr);
  Fonte rfont;
  rfont.SetAPI(&Render);
  Render.SetParams(PARAM_TEXTURE_OPTIONS, 16);
  rfont.sMemLoad(reinterpret_cast<char*>(strip), gen.image_width, gen.image_height, nullptr, 1014);
  Render.SetParams(PARAM_TEXTURE_OPTIONS, 15);
  rfont.SetEspace(12);
  rfont.SetEspacement(5);
  const std::string text = "FPS: 59";
  begin();
  rfont.AffString2(2, 10, text.c_str(), 1.0f, 1, 0, 0);
  const Frame f = end();
  const std::string out = std::string(QOR_BINARY_DIR) + "/rfont_text_" + std::to_string(getpid()) + ".raw";
  ASSERT_TRUE(qor_test::run("/usr/bin/python3 " QOR_SOURCE_DIR "/tests/ui/rfont_reference.py " + std::string(sans) +
                            " '" + text + "' 2 10 " + std::to_string(kSurfaceW) + " " + std::to_string(kSurfaceH) +
                            " " + out + args));
  const std::vector<uint8_t> ref = qor_test::read_bytes(out);
  unlink(out.c_str());
  ASSERT_EQ(ref.size(), size_t(kSurfaceW) * kSurfaceH);
  int within1 = 0, worst = 0, inked = 0;
  for (int y = 0; y < kSurfaceH; y++)
    for (int x = 0; x < kSurfaceW; x++) {
      const int d = std::abs(int(f.at(x, y)[0]) - int(ref[size_t(y) * kSurfaceW + size_t(x)]));
      within1 += d <= 1;
      worst = std::max(worst, d);
      inked += ref[size_t(y) * kSurfaceW + size_t(x)] > 0;
      EXPECT_EQ(f.at(x, y)[1], 0) << x << "," << y;
    }
  EXPECT_GT(inked, 1000);
  EXPECT_GE(within1, int(0.995 * kSurfaceW * kSurfaceH));
  EXPECT_LE(worst, 8);
}

}  // namespace
