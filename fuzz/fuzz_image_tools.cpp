// The image size tools over pictures of any size and content: resampling
// (RESAMPLEIMGWH), the FSR upscalers, the height-field smoothing and the
// 2 x 2 tile split and join. A header of six bytes gives the width, the
// height (1 to 16), the target width and height (1 to 32) and the tools
// to run; the rest fills the pixels, repeated. Every result must hold
// pixels for the size it reports.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "formats/filters.h"
#include "formats/image.h"
#include "formats/imagefiles.h"
#include "formats/jpeg2000.h"

namespace {

// Reads the last byte of a w x h picture of bpp bytes a pixel, so the
// address checker sees a buffer shorter than its size.
void touch(const unsigned char* p, int w, int h, int bpp) {
  if (!p || w <= 0 || h <= 0) return;
  volatile unsigned char last = p[static_cast<size_t>(w) * h * bpp - 1];
  (void)last;
}

unsigned char* filled(const uint8_t* data, size_t size, size_t bytes) {
  unsigned char* p = static_cast<unsigned char*>(malloc(bytes));
  for (size_t i = 0; i < bytes; i++) p[i] = size ? data[i % size] : static_cast<unsigned char>(i);
  return p;
}

IMAGE_DATAS picture(const uint8_t* data, size_t size, int w, int h, bool grey) {
  IMAGE_DATAS im;
  im.width = w;
  im.height = h;
  im.grayscale = grey;
  im.data = filled(data, size, static_cast<size_t>(w) * h * (grey ? 1 : 4));
  return im;
}

void tiles(const IMAGE_DATAS& im, bool rgba) {
  IMAGE_DATAS t[4], back;
  const int split = rgba ? CreateTiles2x2IMAGEDATASRGBA(&im, &t[0], &t[1], &t[2], &t[3])
                         : CreateTiles2x2IMAGEDATAS(&im, &t[0], &t[1], &t[2], &t[3]);
  if (split == 0) {
    for (const IMAGE_DATAS& x : t) touch(x.data, x.width, x.height, x.grayscale ? 1 : 4);
    const int join = rgba ? CreateIMAGEDATASFromTilesRGBA(&back, &t[0], &t[1], &t[2], &t[3])
                          : CreateIMAGEDATASFromTiles(&back, &t[0], &t[1], &t[2], &t[3]);
    if (join == 0) touch(back.data, back.width, back.height, back.grayscale ? 1 : 4);
  }
  for (IMAGE_DATAS& x : t) free(x.data);
  free(back.data);
  IMAGE_DATAS u[4];
  if (CreateTilesIMAGEDATAS(&im, &u[0], &u[1], &u[2], &u[3]) == 0)
    for (const IMAGE_DATAS& x : u) touch(x.data, x.width, x.height, x.grayscale ? 1 : 4);
  for (IMAGE_DATAS& x : u) free(x.data);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6 || size > 65536) return 0;
  // The upscalers cost about a thousand counted operations a target pixel
  // under the coverage counters: small sizes keep every ratio, odd size and
  // border within reach at a thousand inputs a second.
  const int w = data[0] % 16 + 1, h = data[1] % 16 + 1;
  const int W = data[2] % 32 + 1, H = data[3] % 32 + 1;
  const uint8_t tools = data[4], grey = data[5] & 1;
  data += 6;
  size -= 6;
  const size_t rgba_bytes = static_cast<size_t>(w) * h * 4, grey_bytes = static_cast<size_t>(w) * h;

  if (tools & 1) {
    IMAGE_DATAS im = picture(data, size, w, h, grey);
    if (RESAMPLEIMGWH(&im, W, H) == 0) touch(im.data, im.width, im.height, grey ? 1 : 4);
    free(im.data);
  }
  if (tools & 2) {
    unsigned char* src = filled(data, size, rgba_bytes);
    unsigned char* two = FSRUpscaleRGBA2x(src, w, h);
    touch(two, 2 * w, 2 * h, 4);
    free(two);
    unsigned char* any = FSRUpscaleRGBA(src, w, h, W, H);
    touch(any, W, H, 4);
    free(any);
    free(src);
  }
  if (tools & 4) {
    unsigned char* src = filled(data, size, grey_bytes);
    unsigned char* two = FSRUpscaleBUMP2x(src, w, h);
    touch(two, 2 * w, 2 * h, 1);
    free(two);
    BumpMapSmooth(src, w, h);
    BumpMapBigSmooth(src, w, h);
    touch(src, w, h, 1);
    free(src);
  }
  if (tools & 8) {
    IMAGE_DATAS im = picture(data, size, w, h, grey);
    tiles(im, !grey);
    free(im.data);
  }
  return 0;
}
