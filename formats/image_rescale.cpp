// Image rescalers and the thumbnail drawer.
#include "formats/image_rescale.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

int32_t DARK_MODE = 0;

namespace {

constexpr uint32_t DARK_BACKGROUND = 0x1F1F1F;

bool has_pixels(const IMAGE_DATAS* im) { return im && im->data && im->width > 0 && im->height > 0; }

bool size_ok(int w, int h) { return w > 0 && h > 0 && (uint64_t)w * (uint64_t)h <= IMAGE_MAX_PIXELS; }

// Corner-aligned source index of target index i of n over a source of N:
// (N - 1) i / (n - 1) in unsigned integers; the centre when n is 1.
unsigned corner_index(unsigned N, unsigned i, unsigned n) { return n > 1 ? (N - 1) * i / (n - 1) : (N - 1) / 2; }

// The 2 x 2 average shrink shared by both in-place rescalers; `column`
// gives the source column of each target column.
template <int C, class Column>
uint8_t* shrink(const IMAGE_DATAS* im, int w, int h, Column column) {
  const unsigned W = (unsigned)im->width, H = (unsigned)im->height;
  uint8_t* out = (uint8_t*)malloc((size_t)w * (size_t)h * C);
  if (!out) return nullptr;
  const uint8_t* src = im->data;
  auto at = [src, W](unsigned x, unsigned y, int c) { return (unsigned)src[((size_t)y * W + x) * C + c]; };
  for (int i = 0; i < h; i++) {
    const unsigned sy = corner_index(H, (unsigned)i, (unsigned)h);
    for (int j = 0; j < w; j++) {
      const unsigned sx = column(j);
      const unsigned sx1 = sx < W - 1 ? sx + 1 : sx;
      uint8_t* d = out + ((size_t)i * w + j) * C;
      for (int c = 0; c < C; c++) {
        if (sy < H - 1)
          d[c] = (uint8_t)((at(sx, sy, c) + at(sx1, sy, c) + at(sx, sy + 1, c) + at(sx1, sy + 1, c)) >> 2);
        else
          d[c] = (uint8_t)((at(sx, sy, c) + at(sx1, sy, c)) >> 1);
      }
    }
  }
  return out;
}

void replace(IMAGE_DATAS* im, uint8_t* data, int w, int h) {
  free(im->data);
  im->data = data;
  im->width = w;
  im->height = h;
}

// The new size of an in-place shrink; false when nothing is to be done.
bool shrink_size(int maxW, int maxH, const IMAGE_DATAS* im, int& w, int& h) {
  if (!has_pixels(im)) return false;
  if ((unsigned)im->width <= (unsigned)maxW && (unsigned)im->height <= (unsigned)maxH) return false;
  w = (unsigned)im->width < (unsigned)maxW ? im->width : maxW;
  h = (unsigned)im->height < (unsigned)maxH ? im->height : maxH;
  return size_ok(w, h);
}

}  // namespace

void RescaleImageGrayscale(int maxW, int maxH, IMAGE_DATAS* im) {
  int w = 0, h = 0;
  if (!shrink_size(maxW, maxH, im, w, h)) return;
  const unsigned W = (unsigned)im->width;
  uint8_t* out = shrink<1>(im, w, h, [W, w](int j) { return corner_index(W, (unsigned)j, (unsigned)w); });
  if (out) replace(im, out, w, h);
}

bool RescaleImage(int maxW, int maxH, IMAGE_DATAS* im) {
  int w = 0, h = 0;
  if (!shrink_size(maxW, maxH, im, w, h)) return false;
  // The source column grows by a float step, trunc taken at each column.
  const float step = w > 1 ? (float)(im->width - 1) / (float)(w - 1) : 0.0f;
  const float first = w > 1 ? 0.0f : (float)((im->width - 1) / 2);
  const unsigned last = (unsigned)im->width - 1;
  uint8_t* out = shrink<4>(im, w, h, [step, first, last](int j) {
    const unsigned x = (unsigned)(first + step * (float)j);
    return x < last ? x : last;
  });
  if (!out) return false;
  replace(im, out, w, h);
  return true;
}

uint8_t* RescaleImageTo(int w, int h, const IMAGE_DATAS* im) {
  if (!has_pixels(im) || !size_ok(w, h)) return nullptr;
  uint8_t* out = (uint8_t*)malloc((size_t)w * (size_t)h * 4);
  if (!out) return nullptr;
  const int W = im->width, H = im->height;
  const uint8_t* src = im->data;
  const float ky = h > 1 ? 1.0f / (float)(h - 1) : 0.0f, kx = w > 1 ? 1.0f / (float)(w - 1) : 0.0f;
  // Per target column: the two source columns and the weight, once.
  struct Col {
    int x0, x1;
    float tx;
  };
  Col* cols = (Col*)malloc(sizeof(Col) * (size_t)w);
  if (!cols) {
    free(out);
    return nullptr;
  }
  for (int j = 0; j < w; j++) {
    const float fx = w > 1 ? (float)j * (float)(W - 1) * kx : (float)(W - 1) * 0.5f;
    int x0 = (int)fx;
    if (x0 > W - 1) x0 = W - 1;
    cols[j] = {x0, x0 < W - 1 ? x0 + 1 : x0, fx - (float)x0};
  }
  for (int i = 0; i < h; i++) {
    const float fy = h > 1 ? (float)i * (float)(H - 1) * ky : (float)(H - 1) * 0.5f;
    int y0 = (int)fy;
    if (y0 > H - 1) y0 = H - 1;
    const float ty = fy - (float)y0;
    const int y1 = y0 < H - 1 ? y0 + 1 : y0;
    const uint8_t* r0 = src + (size_t)y0 * W * 4;
    const uint8_t* r1 = src + (size_t)y1 * W * 4;
    uint8_t* d = out + (size_t)i * w * 4;
    for (int j = 0; j < w; j++) {
      const Col& c = cols[j];
      const uint8_t *p00 = r0 + c.x0 * 4, *p01 = r1 + c.x0 * 4, *p10 = r0 + c.x1 * 4, *p11 = r1 + c.x1 * 4;
      for (int k = 0; k < 4; k++) {
        const float a = (float)p00[k] + (float)(p01[k] - p00[k]) * ty;
        const float b = (float)p10[k] + (float)(p11[k] - p10[k]) * ty;
        const int ia = (int)a, ib = (int)b;
        d[j * 4 + k] = (uint8_t)(int)((float)ia + (float)(ib - ia) * c.tx);
      }
    }
  }
  free(cols);
  return out;
}

uint8_t* DrawImageVisionnage(const IMAGE_DATAS* im, int w, int h, uint32_t background) {
  if (!has_pixels(im) || !size_ok(w, h)) return nullptr;
  uint8_t* out = (uint8_t*)calloc((size_t)w * (size_t)h, 4);
  if (!out) return nullptr;
  if (DARK_MODE) background = DARK_BACKGROUND;
  const uint8_t bg[4] = {(uint8_t)(background & 0xFF), (uint8_t)((background >> 8) & 0xFF),
                         (uint8_t)((background >> 16) & 0xFF), 255};
  const unsigned W = (unsigned)im->width, H = (unsigned)im->height;
  const bool wide = H < W;
  // The long side fills the target; the short side is centred with an
  // offset, rows or columns outside the image drawn as background.
  const float step = wide ? (float)(W - 1) / (float)w : (float)(H - 1) / (float)h;
  const float offset = std::trunc(((float)(wide ? H : W) - (float)(wide ? h : w) * step) * 0.5f);
  auto centred = [step, offset](int i, unsigned N) -> long {
    const float s = std::trunc((float)i * step + offset);
    if (!(s >= 0.0f) || s >= (float)N) return -1;
    return (long)s;
  };
  for (int i = 0; i < h; i++) {
    const long sy = wide ? centred(i, H) : (long)(((unsigned long)(H - 1) * (unsigned)i) / (unsigned)h);
    for (int j = 0; j < w; j++) {
      uint8_t* d = out + ((size_t)i * w + j) * 4;
      const long sx = wide ? (long)(((unsigned long)(W - 1) * (unsigned)j) / (unsigned)w) : centred(j, W);
      if (sy < 0 || sx < 0) {
        memcpy(d, bg, 4);
        continue;
      }
      if (im->grayscale) {
        const uint8_t v = im->data[(size_t)sy * W + (size_t)sx];
        d[0] = d[1] = d[2] = v;
        d[3] = 255;
        continue;
      }
      const uint8_t* s = im->data + ((size_t)sy * W + (size_t)sx) * 4;
      if (!im->alpha) {
        memcpy(d, s, 4);
        continue;
      }
      const float k = ((i / 32 + j / 32) % 2 == 0) ? 100.0f : 170.0f;
      const float a = (float)s[3] * 0.003921569f;
      for (int c = 0; c < 3; c++) d[c] = (uint8_t)(int)(((float)s[c] - k) * a + k);
      d[3] = s[3];
    }
  }
  return out;
}

int modulosign(int a, int b) {
  if (b == 0) return 0;
  if (b == -1) return 0;  // INT_MIN % -1 traps; every remainder by -1 is 0
  if (a >= 0) return a % b;
  const long r = (long)(b < 0 ? -(long)b : b) + (long)((a + 1) % b) - 1;
  return (int)r;
}
