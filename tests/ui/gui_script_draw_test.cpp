// The console and the immediate interface drawn on Mesa: every cell's
// background read back at its centre, glyphs against the same glyph drawn
// straight through the font, the cursor block, and the interface items'
// quads and their handling of clicks and keys.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gui_fixture.h"
#include "script/runtime/console.h"
#include "script/runtime/hooks.h"
#include "script/runtime/interface_items.h"
#include "script/runtime/registry.h"
#include "script/runtime/script_globals.h"
#include "ui/builtins/gui_builtins.h"
#include "ui/builtins/script_draw.h"

namespace {

int32_t render_w = kSurfaceW, render_h = kSurfaceH;

struct Call {
  Variable v[SCRIPT_MAX_PARAMS];
  int k = 0;
  Call& i(int x) {
    v[k].type = VAR_INT;
    v[k++].value_int = x;
    return *this;
  }
  Call& s(const char* t) {
    v[k].type = VAR_TEXT;
    v[k].text = const_cast<char*>(t);
    v[k++].length = static_cast<int32_t>(std::strlen(t)) + 1;
    return *this;
  }
  Call& buf(char* t, int cap) {
    v[k].type = VAR_TEXT;
    v[k].text = t;
    v[k++].length = cap;
    return *this;
  }
  int run(const char* name) {
    const int row = qor::registry::find_builtin(name);
    EXPECT_GE(row, 0) << name;
    if (row < 0) return -999;
    if (Translate[row].fn_program) return Translate[row].fn_program(v, nullptr);
    return Translate[row].fn_int(v);
  }
};

class GuiScriptDraw : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    if (IsSkipped()) return;
    GuiBuiltinsInstall();
    engine_hooks.render_x = &render_w;
    engine_hooks.render_y = &render_h;
    script_draw_fonts = {&GI.guiFont, &GI.guiFont, &GI.guiFontDark};
    console_reset();
    interface_items_reset();
  }
  void TearDown() override {
    if (!IsSkipped()) {
      engine_hooks.render_x = engine_hooks.render_y = nullptr;
      script_draw_fonts = {};
      console_reset();
      interface_items_reset();
    }
    GuiTest::TearDown();
  }
  static int item(int n, int value, int code, const char* s = "") {
    return Call().i(n).i(value).i(code).s(s).run("interface");
  }
  Frame draw_items() {
    begin();
    item(0, 0, INTERFACE_DRAW);
    return end();
  }
  // A console of 8 x 4 cells with opaque backgrounds and a "W" of colour
  // (r, g, b) at cell (2, 1), 32 pixels a cell on the test surface.
  static void console_with_w(int r, int g, int b) {
    Call().i(8).i(4).run("initConsole");
    Call().i(r).i(g).i(b).run("color");
    Call().i(255).run("bgalpha");
    Call().i(2).i(1).run("locate");
    Call().s("W").run("print");
  }
  // That cell drawn straight through a font (none: the black cell alone),
  // at the place and scale the console uses.
  Frame direct_w(Fonte* font, float r, float g, float b) {
    begin();
    Render.SetTexture(TEXTURE_WHITE);
    Render.Quad(64, 32, 32, 32, 0, 0, 1, 1, 0, 0, 0, 1);
    if (font) font->AffString_c2(64 + 16, 32, "W", 0.83f * 32 / static_cast<float>(GI.guiFont.height), r, g, b);
    return end();
  }
};

bool same_rgb(const uint8_t* p, int r, int g, int b) { return p[0] == r && p[1] == g && p[2] == b; }

TEST_F(GuiScriptDraw, ConsoleBackgroundsAtEveryCellCentre) {
  Call().i(8).i(4).run("initConsole");
  Call().i(255).run("bgalpha");
  for (int j = 0; j < 4; j++)
    for (int k = 0; k < 8; k++) {
      Call().i(k * 30).i(j * 60).i(255 - k * 20).run("bgcolor");
      Call().i(' ').run("printchar");
    }
  tempo_cursor_console = 0;
  LEVELEDIT_TIME_DT = 1;
  begin();
  Call().i(0).run("drawConsole");
  Frame f = end();
  // The last character scrolled the grid up one row; the new last row is
  // cleared with the background then current.
  for (int j = 0; j < 4; j++)
    for (int k = 0; k < 8; k++) {
      const uint8_t* p = f.at(k * 32 + 16, j * 32 + 16);
      if (j < 3) EXPECT_TRUE(same_rgb(p, k * 30, (j + 1) * 60, 255 - k * 20)) << k << "," << j;
      else EXPECT_TRUE(same_rgb(p, 7 * 30, 3 * 60, 255 - 7 * 20)) << k << "," << j;
    }
  EXPECT_FLOAT_EQ(tempo_cursor_console, 1.0f);  // advanced, though no cursor was asked for
}

TEST_F(GuiScriptDraw, ConsoleGlyphsAndCursor) {
  console_with_w(255, 255, 0);
  Call().i(5).i(2).run("locate");
  tempo_cursor_console = 30;
  LEVELEDIT_TIME_DT = 0;
  begin();
  Call().i(1).run("drawConsole");
  Frame f = end();
  // The glyph straight through the font, over a black cell.
  Frame direct = direct_w(&GI.guiFont, 1, 1, 0);
  int lit = 0;
  for (int y = 32; y < 64; y++)
    for (int x = 64; x < 96; x++) {
      ASSERT_EQ(std::memcmp(f.at(x, y), direct.at(x, y), 3), 0) << x << "," << y;
      lit += f.at(x, y)[0] > 0;
    }
  EXPECT_GT(lit, 10);
  // The cursor: half-transparent white over the black cell.
  const uint8_t* c = f.at(5 * 32 + 16, 2 * 32 + 16);
  EXPECT_NEAR(c[0], 128, 1);
  EXPECT_NEAR(c[2], 128, 1);
  // drawConsoleBorder fits the grid into its rectangle.
  begin();
  Call().i(0).i(0).i(0).i(128).i(64).run("drawConsoleBorder");
  Frame half = end();
  int small = 0;  // the glyph's cell, a quarter of the size
  for (int y = 16; y < 32; y++)
    for (int x = 32; x < 48; x++) small += half.at(x, y)[0] > 0;
  EXPECT_GT(small, 3);
  EXPECT_EQ(half.at(200, 100)[0], 0);
}

// FONT picks the glyphs: an entry of the script font table (here the
// console font at half opacity), the console font for a negative or
// out-of-table number, nothing for an unloaded entry; a stop resets it.
TEST_F(GuiScriptDraw, ConsoleDrawsWithTheSelectedFont) {
  console_with_w(255, 255, 255);
  fonts[3] = GI.guiFont;
  fonts[3].SetAlpha(0.5f);
  auto console_with = [&](int font) {
    Call().i(font).run("setFont");
    begin();
    Call().i(0).run("drawConsole");
    return end();
  };
  struct Case {
    int font;
    Fonte* drawn;
  } cases[] = {{3, &fonts[3]}, {-1, &GI.guiFont}, {SCRIPT_FONTS, &GI.guiFont}, {5, nullptr}};
  for (const Case& c : cases) {
    Frame f = console_with(c.font), want = direct_w(c.drawn, 1, 1, 1);
    int lit = 0;
    for (int y = 32; y < 64; y++)
      for (int x = 64; x < 96; x++) {
        ASSERT_EQ(std::memcmp(f.at(x, y), want.at(x, y), 3), 0) << "font " << c.font << " at " << x << "," << y;
        lit += f.at(x, y)[0] > 0;
      }
    EXPECT_EQ(lit > 10, c.drawn != nullptr) << c.font;
  }
  ScriptDrawStop();
  EXPECT_EQ(FONT, -1);
  fonts[3] = Fonte();
}

TEST_F(GuiScriptDraw, AccentedCodesDrawLatin1) {
  EXPECT_EQ(ConsoleGlyph(0xD8), 0xF9);
  EXPECT_EQ(ConsoleGlyph(0xC1), 0xE7);
  EXPECT_EQ(ConsoleGlyph(0x1A), 0x1A);
  EXPECT_EQ(ConsoleGlyph('a'), 'a');
}

TEST_F(GuiScriptDraw, ButtonAndCheckBox) {
  item(0, INTERFACE_BUTTON, INTERFACE_SET, "10:10:60:20:200:100:50");
  item(1, INTERFACE_CHECK, INTERFACE_SET, "100:10:60:20:0:0:255");
  item(1, 1, INTERFACE_SETCHECK);
  snap.mouseX = 12;
  snap.mouseY = 12;
  snap.buttons[0] = 1;
  Frame f = draw_items();
  EXPECT_EQ(snap.buttons[0], 0);  // the click was taken
  EXPECT_EQ(item(0, 0, INTERFACE_GETSTATE), 1);
  EXPECT_TRUE(same_rgb(f.at(11, 28), 200, 100, 50));
  // The check box: its square in the colour, the inner square in the inverse.
  EXPECT_TRUE(same_rgb(f.at(101, 11), 0, 0, 255));
  EXPECT_TRUE(same_rgb(f.at(110, 20), 255, 255, 0));
  f = draw_items();
  EXPECT_EQ(item(0, 0, INTERFACE_GETSTATE), 0);
  EXPECT_TRUE(same_rgb(f.at(11, 28), 55, 155, 205));  // pressed: the inverse
  snap.mouseX = 105;
  snap.buttons[0] = 1;
  draw_items();
  EXPECT_EQ(item(1, 0, INTERFACE_GETCHECK), 0);
}

TEST_F(GuiScriptDraw, SliderFollowsTheClick) {
  item(2, INTERFACE_SLIDER, INTERFACE_SET, "10:40:120:16");
  snap.mouseY = 45;
  struct Case {
    int mx, want;
  } cases[] = {{10, 0}, {63, 50}, {114, 99}, {200, 99}};
  for (const Case& c : cases) {
    snap.mouseX = c.mx;
    snap.buttons[0] = 1;
    draw_items();
    EXPECT_EQ(item(2, 0, INTERFACE_GETSLIDER), c.want) << c.mx;
  }
}

TEST_F(GuiScriptDraw, ListScrollSelectionAndTyping) {
  item(3, INTERFACE_LIST, INTERFACE_SET, "10:10:100:12");
  item(3, 5, INTERFACE_LENGTH);
  for (int r = 0; r < 10; r++) item(3, r, INTERFACE_FILL, ("row " + std::to_string(r)).c_str());
  Frame f = draw_items();
  EXPECT_TRUE(same_rgb(f.at(10 + 100 + 5 + 1, 10 + 59), 180, 180, 180));  // the scroll bar's track
  InterfaceItem* it = interface_item(3);
  it->FreeRows();
  for (int r = 0; r < 5; r++) item(3, r, INTERFACE_FILL, "x");
  it->position = 3;
  draw_items();
  EXPECT_EQ(item(3, 0, INTERFACE_POSITION), 0);  // no scroll bar: back to the top
  // A click selects a row.
  snap.mouseX = 20;
  snap.mouseY = 10 + 2 * 12 + 3;
  snap.buttons[0] = 1;
  draw_items();
  EXPECT_EQ(item(3, 0, INTERFACE_SELECTED), 2);
  // Typing into an editable selected line, then Delete.
  item(3, 2, INTERFACE_FILL, "");
  item(3, 2, INTERFACE_EDIT);
  snap.keyDown = 1;
  snap.lastKeyDown = 'a';
  draw_items();
  char out[16] = "";
  Call().i(3).i(2).i(INTERFACE_GETTEXT).buf(out, sizeof out).run("interface");
  EXPECT_STREQ(out, "a");
  EXPECT_EQ(item(3, 0, INTERFACE_GETSTATE), 1);
  snap.keys[GUI_KEY_DELETE] = 1;
  draw_items();
  EXPECT_EQ(snap.keys[GUI_KEY_DELETE], 0);
  Call().i(3).i(2).i(INTERFACE_GETTEXT).buf(out, sizeof out).run("interface");
  EXPECT_STREQ(out, "");
  snap.keys[GUI_KEY_DELETE] = 1;
  draw_items();
  EXPECT_EQ(item(3, 0, INTERFACE_GETSTATE), 0);
  // Return on the last visible row moves the selection below the rows:
  // typing then does nothing.
  it->first = 4;
  snap.keys[GUI_KEY_RETURN] = 1;
  draw_items();
  EXPECT_EQ(it->first, 5);
  snap.keyDown = 1;
  snap.lastKeyDown = 'b';
  draw_items();
  EXPECT_EQ(snap.keyDown, 1);
}

TEST_F(GuiScriptDraw, TheCaretBlinksFourCallsInTen) {
  item(4, INTERFACE_LIST, INTERFACE_SET, "10:10:200:12");
  item(4, 1, INTERFACE_LENGTH);
  item(4, 0, INTERFACE_FILL, "");
  item(4, 0, INTERFACE_EDIT);
  interface_item(4)->first = 0;
  int shown = 0;
  for (int call = 0; call < 10; call++) {
    Frame f = draw_items();
    int lit = 0;
    for (int y = 10; y < 22; y++)
      for (int x = 10; x < 30; x++) lit += f.at(x, y)[0] > 100;
    shown += lit > 0;
  }
  EXPECT_EQ(shown, 4);
}

}  // namespace
