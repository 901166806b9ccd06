#pragma once
// Normal maps from height fields, and the helpers of the bump-derived
// textures. Every buffer is the call's own, so loader threads build normal
// maps side by side.
#include <cstdint>

// 1 / sqrt(x) from the bit pattern 0x5F3759DF and two Newton steps.
float normalinvsqrtf(float x);

// Per-texel slopes of one line of heights (length >= 1) into out[length].
// Plateaus keep their height up to their end when the step after them is 2
// or more; the line wraps.
void linesmooth(const uint8_t* line, int length, float* out);

// RGBA normal map of a w x h height field (malloc'd, the caller frees):
// R, G the horizontal components and B the vertical one as 128 + 127 x c,
// A the height minus 32 (0 up to 32). Null for an empty field.
uint8_t* getnormalmapfromheightfield(const uint8_t* heights, int w, int h);

// One pass of the binomial 3 x 3 kernel (1 2 1 / 2 4 2 / 1 2 1) / 16 in
// place; texels outside the field count as 0.
void Smooth(uint8_t* bytes, int w, int h);

// The four-direction horizon map of a smoothed height field (RGBA,
// malloc'd): channel i is the horizon of direction (1,0), (0,1), (-1,0),
// (0,-1) over 7 texels, wrapping.
uint8_t* HorizonMap(const uint8_t* smoothed, int w, int h);
