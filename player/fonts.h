#pragma once
// The player's fonts: `font` and `fontz` from the glyph strip built into
// the program, `Rfont` generated from the bundle's fonts folder, and the
// frame-rate text drawn with it.
#include <cstddef>
#include <cstdint>

#include "ui/fonte.h"

extern Fonte font, fontz, Rfont, Rfont2;

// The PNG of the built-in strip (player/glyph_strip.png, linked in).
extern const unsigned char FILE_font5_png[];
extern const size_t FILE_font5_png_size;

// Gives the four fonts the render API.
void InitPlayerFontsAPI();
// Cuts `font` and `fontz` from the built-in strip.
void LoadPlayerFonts();
// Cuts the built-in strip into f as `Rfont` takes it when no font file
// renders (at Rfont's textures).
void LoadPlayerFontsInto(Fonte& f);
// Generates `Rfont` the first time, then loads it from the kept strip.
void MakeRfont();
// The smoothed frame rate as "FPS: %d" in red at the bottom left.
void DrawFrameRateText(float fps);
// Text at the top of the frame in yellow, on as many lines of the frame's
// width as it needs: what the user must know now (a script that does not
// run). The glyphs are drawn whole at whole pixels; a font much taller
// than a line of text is drawn smaller by a whole factor.
void DrawNoticeText(const char* text);
// The same with another font (the tests draw each glyph of the built-in
// strip through it).
void DrawNoticeTextWith(Fonte& font, const char* text);
// The dark transform of `fontz`'s colour bytes.
uint8_t DarkByte(uint8_t v);
