// The GUI's set-up on the GPU: fonts and icons made by Init, released by
// Free, and the outline primitive read back from the frame.
#include <algorithm>

#include "gui_fixture.h"

namespace {

using GuiSetup = GuiTest;

TEST_F(GuiSetup, InitMakesTheThreeFontsAndTheIconsAndFreeReleasesThem) {
  for (int t = GUI_TEX_SELECTION; t <= GUI_TEX_DIRECTORY; t++) EXPECT_TRUE(Render.IsActiveTexture(t)) << t;
  EXPECT_TRUE(Render.IsActiveTexture(GUI_TEX_FONT));
  EXPECT_TRUE(Render.IsActiveTexture(GUI_TEX_FONT_DARK));
  EXPECT_TRUE(Render.IsActiveTexture(GUI_TEX_FONT_SYMBOLS));
  EXPECT_GT(GI.guiFontSymbols.height, GI.guiFont.height);
  EXPECT_EQ(GI.guiFontDark.height, GI.guiFont.height);
  EXPECT_EQ(GI.guiFont.glyph('_').width, 8);
  EXPECT_EQ(GI.guiFontDark.glyph('_').width, 8);
  EXPECT_NE(GI.guiFontSymbols.glyph('_').width, 8);
  EXPECT_FLOAT_EQ(GI.guiFont.espace, 3);
  EXPECT_FLOAT_EQ(GI.guiFontSymbols.espace, 10);
  EXPECT_EQ(Render.GetTextureGroup(), nullptr);
  GI.Free();
  for (int t = GUI_TEX_SELECTION; t <= GUI_TEX_FONT_SYMBOLS; t++) EXPECT_FALSE(Render.IsActiveTexture(t)) << t;
  EXPECT_TRUE(Render.IsActiveTexture(TEXTURE_WHITE));
  GI.Reload();
  EXPECT_EQ(GI.refreshBitmaps, 1);
  EXPECT_TRUE(Render.IsActiveTexture(GUI_TEX_FONT));
  GI.refreshBitmaps = 0;
}

TEST_F(GuiSetup, NarrowedUnderscoreKeepsTheMiddleColumns) {
  Fonte wide;
  wide.SetAPI(&Render);
  // The same generation without narrowing, at a texture range of its own.
  char path[4200];
  FontFilePath("DejaVuSans.ttf", path, sizeof path);
  CFont2DGenerator gen;
  gen.init();
  const unsigned params[][2] = {{1, 0xFFFFFF}, {8, 0x323232}, {2, 15}, {11, 0}, {5, 0}, {6, 3 * 65537u}, {13, 150}};
  for (const auto& p : params) gen.setParams(p[0], p[1]);
  ASSERT_TRUE(gen.load(path));
  uint8_t* strip = gen.generate();
  ASSERT_NE(strip, nullptr);
  Render.SetParams(PARAM_TEXTURE_OPTIONS, 16);
  wide.sMemLoad(reinterpret_cast<char*>(strip), gen.image_width, gen.image_height, nullptr, 3000);
  Render.SetParams(PARAM_TEXTURE_OPTIONS, 15);
  gen.clean();
  const FonteGlyph& w = wide.glyph('_');
  const FonteGlyph& n = GI.guiFont.glyph('_');
  EXPECT_EQ(n.tx, w.tx + (w.width - 8) / 2);
  EXPECT_EQ(n.ty, w.ty);
}

TEST_F(GuiSetup, QuadLineReliefDrawsBrightTopLeftAndDarkBottomRight) {
  struct Case {
    int relief;
    uint8_t black;
  } cases[] = {{0, 0}, {0, 1}, {2, 0}, {2, 1}};
  for (const Case& c : cases) {
    GI.reliefSize = c.relief;
    GI.blackOutlines = c.black;
    begin();
    GI.QuadLine(20, 20, 60, 40, 1, 0.8f, 0.6f);
    const Frame f = end();
    const bool plainBlack = c.relief == 0 && c.black;
    const uint8_t top = plainBlack ? 0 : 255;
    const uint8_t dark = c.relief ? uint8_t(0.35f * 255 + 0.5f) : top;
    // Mid-points of the four edges, and the second ring of a relief.
    EXPECT_NEAR(f.at(50, 20)[0], top, 2) << c.relief;
    // GL puts a vertical line at x in the column left of x or at x.
    EXPECT_NEAR(std::max(f.at(19, 40)[0], f.at(20, 40)[0]), top, 2) << c.relief;
    EXPECT_NEAR(std::max(f.at(79, 40)[0], f.at(80, 40)[0]), dark, 2) << c.relief;
    EXPECT_NEAR(f.at(50, 60)[0], dark, 2) << c.relief;
    EXPECT_EQ(f.at(50, 21)[0], c.relief == 2 ? 255 : 0) << c.relief;
    EXPECT_EQ(f.at(50, 40)[0], 0) << c.relief;
  }
  GI.outlines = 0;
  begin();
  GI.QuadLine(20, 20, 60, 40, 1, 1, 1);
  EXPECT_EQ(end().at(50, 20)[0], 0);
}

}  // namespace
