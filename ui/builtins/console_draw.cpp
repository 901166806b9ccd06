// The console drawn over the frame: one background rectangle per cell,
// then one glyph per non-blank cell, then the blinking cursor block, all
// batched through the render API. Store rows past the store's end (a view
// offset near it) draw as empty, transparent cells.
#include "render/api/api.h"
#include "script/runtime/console.h"
#include "script/runtime/hooks.h"
#include "script/runtime/script_globals.h"
#include "ui/fonte.h"
#include "ui/gui.h"
#include "ui/builtins/gui_builtins.h"
#include "ui/builtins/script_draw.h"

ScriptDrawFonts script_draw_fonts;
Fonte fonts[SCRIPT_FONTS];
int32_t FONT = -1;

Fonte* ScriptSelectedFont() {
  return FONT >= 0 && FONT < SCRIPT_FONTS ? &fonts[FONT] : script_draw_fonts.console;
}

int32_t script_setfonte(Variable* v) {
  FONT = v[0].value_int;
  return 0;
}

void ScriptDrawStop() { FONT = -1; }

namespace {

constexpr float kGlyphFill = 0.83f;    // a glyph's height over its cell's
constexpr float kBlinkCycle = 50.0f;   // sixtieths of a second
constexpr float kBlinkOn = 25.0f;

float byte_of(uint32_t c, int k) { return static_cast<float>((c >> (8 * k)) & 0xFF) / 255.0f; }

struct Layout {
  float x0 = 0, y0 = 0;  // the grid's top left
  float cw = 0, ch = 0;  // one cell
  int offset = 0;        // first store row shown
};

void white_quad(float x, float y, float w, float h, float r, float g, float b, float a) {
  Render.SetTexture(TEXTURE_WHITE);
  Render.Quad(x, y, w, h, 0, 0, 1, 1, r, g, b, a);
}

void draw_grid(const Layout& l, int show) {
  const int w = console_w, h = console_h;
  Render.SetParams(PARAM_DEPTH, 0);
  Render.SetParams(PARAM_BLEND, 1);
  if (w >= 1 && h >= 1) {
    for (int j = 0; j < h; j++)
      for (int k = 0; k < w; k++) {
        const int idx = console_cell(k, j + l.offset);
        const uint32_t c = idx >= 0 ? console_backs[idx] : 0u;
        white_quad(l.x0 + static_cast<float>(k) * l.cw, l.y0 + static_cast<float>(j) * l.ch, l.cw, l.ch,
                   byte_of(c, 0), byte_of(c, 1), byte_of(c, 2), byte_of(c, 3));
      }
    // The glyphs are sized by the console font whichever font draws them.
    const Fonte* sizing = script_draw_fonts.console;
    Fonte* font = ScriptSelectedFont();
    if (font && sizing && sizing->height > 0) {
      const float s = kGlyphFill * l.ch / static_cast<float>(sizing->height);
      for (int j = 0; j < h; j++)
        for (int k = 0; k < w; k++) {
          const int idx = console_cell(k, j + l.offset);
          if (idx < 0 || console_blank(console_chars[idx])) continue;
          const uint32_t c = console_colors[idx];
          const char text[2] = {static_cast<char>(ConsoleGlyph(console_chars[idx])), 0};
          font->AffString_c2(l.x0 + (static_cast<float>(k) + 0.5f) * l.cw, l.y0 + static_cast<float>(j) * l.ch,
                             text, s, byte_of(c, 0), byte_of(c, 1), byte_of(c, 2));
        }
    }
  }
  tempo_cursor_console += LEVELEDIT_TIME_DT;
  if (tempo_cursor_console > kBlinkCycle) tempo_cursor_console -= kBlinkCycle;
  if (tempo_cursor_console > kBlinkOn && show != 0)
    white_quad(l.x0 + static_cast<float>(console_x) * l.cw, l.y0 + static_cast<float>(console_y) * l.ch, l.cw,
               l.ch, 1, 1, 1, 0.5f);
  Render.SetParams(PARAM_DEPTH, 1);
  Render.SetParams(PARAM_BLEND, 0);
}

// The render size the player chose, else the surface's.
int render_side(const int32_t* chosen, int surface) { return chosen ? *chosen : surface; }

float side(int pixels, int cells) { return static_cast<float>(pixels) / static_cast<float>(cells < 1 ? 1 : cells); }

}  // namespace

uint8_t ConsoleGlyph(uint8_t c) {
  if (c < 0x80) return c;
  for (int i = 0; i < 18; i++)
    if (static_cast<uint8_t>(accentin[i]) == c) return static_cast<uint8_t>(accentout[i]);
  return c;
}

int32_t script_draw_console(Variable* v) {
  Layout l;
  l.cw = side(render_side(engine_hooks.render_x, Render.GetWidth()), console_w);
  l.ch = side(render_side(engine_hooks.render_y, Render.GetHeight()), console_h);
  l.offset = console_view_offset();
  draw_grid(l, v[0].value_int);
  return 0;
}

int32_t script_draw_console_WH(Variable* v) {
  Layout l;
  l.x0 = static_cast<float>(v[1].value_int);
  l.y0 = static_cast<float>(v[2].value_int);
  l.cw = side(v[3].value_int - v[1].value_int, console_w);
  l.ch = side(v[4].value_int - v[2].value_int, console_h);
  draw_grid(l, v[0].value_int);
  return 0;
}
