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
// The same with `steps` texels per direction; neighbours wrap or, with
// `wrap` false, stop at the border.
uint8_t* HorizonMapOf(const uint8_t* smoothed, int w, int h, int steps, bool wrap);

// The fake normal of texel (x, y) of a w x h height field, through the
// height curve 50 sqrt(v / 255), neighbours wrapping (RGBA into out).
void FakeNormal(const uint8_t* heights, int w, int h, int x, int y, uint8_t out[4]);

class QOR;

// How a texture is lit through a normal map.
enum LitStyle {
  LIT_BUMP,           // mirrored normals, times the ambient colour, alpha kept
  LIT_FAKE_BUMP,      // as LIT_BUMP, each channel clamped and x 256, alpha opaque
  LIT_PLAIN_NORMALS,  // normals as stored, no ambient colour, alpha kept
};

// Texture slot n (its own size) lit towards the sun through a w x h normal
// map sampled at the nearest texel (RGBA, malloc'd); null without pixels.
uint8_t* LitTexture(const QOR& s, int n, const uint8_t* normals, int w, int h, LitStyle style);

// Builders kept beside the ones the loads use.
// A normal map of a height field, or null when there is none.
uint8_t* CreateRawNormalMap(const uint8_t* heights, int w, int h);
// In place on w x h values: (up + left + 3 x centre + down + right) / 7,
// a missing neighbour replaced by the centre.
void Conv(int32_t* values, int w, int h);
// The curve values of a w x h byte field softened across flat runs
// (malloc'd floats, neighbours wrapping): a texel inside a run of three
// along a row or column is averaged with the texels two steps away
// (4 x centre + four / 8), and with the means of the two- and three-step
// texels when the run is five long (3 x centre + four / 7); a texel equal
// to some direct neighbours only becomes (2 x centre + four neighbours) / 6.
float* blury(const uint8_t* bytes, int w, int h, const float curve[256]);
