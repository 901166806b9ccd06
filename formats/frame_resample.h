#pragma once
// CPU pixel work for frames that reach texture slots: an 8-bit blend
// through a product table, bilinear resampling to a slot's size, mapping a
// frame onto a quadrilateral with blending, the seamless border
// cross-fades (RGBA and the 8x16y form) and the blend of two frames.
//
// Buffers are RGBA (R, G, B, A per pixel, rows top-down). The 8x16y form
// keeps an 8-bit value x in R and a value y = B + G / 255 in B and G, with
// A at 255.
#include <cstddef>
#include <cstdint>

// (f * d) >> 8 for f, d in 0..255, indexed [f * 256 + d]. Filled whole and
// the same way every time by FillPrecalcMuls (the video and GIF loaders do
// before any frame is produced); read-only afterwards, so any thread reads it.
extern int32_t precalcMuls[65536];
void FillPrecalcMuls();

// a blended toward b by f / 256 (f 0..255).
inline int Lerp8(int a, int b, int f) {
  return b < a ? a - precalcMuls[f * 256 + (a - b)] : a + precalcMuls[f * 256 + (b - a)];
}

// The fraction of the 8x16y form: v - trunc(v) for v > 0, 1 + v - trunc(v)
// otherwise, so fract(0) is 1.
float FrameFract(float v);

// Resamples an sw x sh frame to w x h. channels 4 writes all four bytes,
// 3 writes R, G and B and leaves A to the caller. A source of one row or
// column repeats its edge.
void ResampleFrame(const uint8_t* src, int sw, int sh, uint8_t* dst, int w, int h, int channels);

// The span table of the quadrilateral mapper holds this many rows.
constexpr int MAP_FRAME_ROWS = 8192;

struct FrameCorner {
  int x, y;
};
// Maps the sw x sh source onto the quadrilateral c[0..3] (source corners
// (0,0), (1,0), (1,1), (0,1)) inside the w x h destination, blending by
// the source's luminance when `luminance`, else by its alpha. -1, nothing
// drawn, for a destination taller than MAP_FRAME_ROWS or an unusable
// buffer; else 0. Each calling thread has its own span table.
int MappingFrame(const FrameCorner c[4], uint8_t* dst, int w, int h, const uint8_t* src, int sw, int sh,
                 bool luminance);

// The jitter of the 8x16y cross-fade: a seeded generator, so the same
// frame cross-fades the same way on every run. next() gives 0..32767.
struct FrameJitter {
  uint32_t state;
  explicit FrameJitter(uint32_t seed) : state(seed) {}
  int next() {
    state = state * 1103515245u + 12345u;
    return int((state >> 16) & 0x7FFF);
  }
};

// Cross-fades the left band with the right border (horizontal) and the top
// band with the bottom border (vertical) so that the frame repeats without a
// seam. Both flags clear leave the frame as it is. False when memory runs out.
bool RaccordRGBATex(uint8_t* pixels, int w, int h, bool horizontal, bool vertical);
bool RaccordXYTex(uint8_t* pixels, int w, int h, bool horizontal, bool vertical, FrameJitter& jitter);

// out = f0 + (f1 - f0) * wt for count pixels, byte by byte (RGBA) or in the
// 8x16y form.
void InterpolateFramesRGBA(const uint8_t* f0, const uint8_t* f1, float wt, uint8_t* out, size_t count);
void InterpolateFrames8x16y(const uint8_t* f0, const uint8_t* f1, float wt, uint8_t* out, size_t count);
