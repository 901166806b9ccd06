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
// Generates `Rfont` the first time, then loads it from the kept strip.
void MakeRfont();
// The smoothed frame rate as "FPS: %d" in red at the bottom left.
void DrawFrameRateText(float fps);
// One line of text at the top of the frame on a dark band, shrunk to the
// frame's width: what the user must know now (a script that does not run).
void DrawNoticeText(const char* text);
// The dark transform of `fontz`'s colour bytes.
uint8_t DarkByte(uint8_t v);
