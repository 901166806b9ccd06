#pragma once
// Per-pixel tools over raw RGBA images (4 bytes a pixel, rows without
// padding): the agreement score of two images of one size and the pixel
// under wrapped texture coordinates.
#include <cstdint>

// Starts at width x height and goes down for every pixel both images fill
// (r + g + b above 0) whose r, g, b differ by 3 or less in all: by 1, plus
// 1 for each of the two pixels compared before it that agreed too (a run
// of agreeing pixels counts 1, 2, 3, 3, ...). Empty pixels leave the run
// as it was. Lower means more alike. Null images give width x height.
int ComparePTex(const unsigned char* a, const unsigned char* b, int width, int height);

// The pixel number x + w y of texture coordinates (u, v) wrapped into a w x h
// image: x = trunc(w u) mod w, y = trunc(h v) mod h, the remainder taken
// into 0..w-1 for any coordinate (u = 1 wraps to column 0). -1 for an image
// without extent or a coordinate that is not finite.
int64_t TexelIndex(int width, int height, float u, float v);
