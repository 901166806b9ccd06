// The image rescalers and the thumbnail drawer over pictures of any small
// size and content, with the sizes a script could pass: a header of eight
// bytes gives the width and height (1 to 16), the target width and height
// (signed: -4 to 27, so zero, one and negative sides come up), the grey and
// alpha switches and the thumbnail background; the rest fills the pixels,
// repeated. Every result must hold pixels for the size it reports.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "formats/image.h"
#include "formats/image_rescale.h"

namespace {

void touch(const unsigned char* p, int w, int h, int bpp) {
  if (!p || w <= 0 || h <= 0) return;
  volatile unsigned char last = p[static_cast<size_t>(w) * h * bpp - 1];
  (void)last;
}

IMAGE_DATAS picture(const uint8_t* data, size_t size, int w, int h, bool grey, int alpha) {
  IMAGE_DATAS im;
  im.width = w;
  im.height = h;
  im.grayscale = grey;
  im.alpha = alpha;
  const size_t bytes = static_cast<size_t>(w) * h * (grey ? 1 : 4);
  im.data = static_cast<unsigned char*>(malloc(bytes));
  for (size_t i = 0; i < bytes; i++) im.data[i] = size ? data[i % size] : static_cast<unsigned char>(i);
  return im;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8 || size > 65536) return 0;
  const int w = data[0] % 16 + 1, h = data[1] % 16 + 1;
  const int W = data[2] % 32 - 4, H = data[3] % 32 - 4;
  const bool grey = data[4] & 1;
  const int alpha = data[4] >> 1 & 1;
  const uint32_t background = static_cast<uint32_t>(data[5]) * 0x010101u;
  DARK_MODE = data[6] & 1;
  const int a = static_cast<int8_t>(data[7]);
  data += 8;
  size -= 8;

  IMAGE_DATAS g = picture(data, size, w, h, true, 0);
  RescaleImageGrayscale(W, H, &g);
  touch(g.data, g.width, g.height, 1);
  free(g.data);

  IMAGE_DATAS c = picture(data, size, w, h, false, alpha);
  RescaleImage(W, H, &c);
  touch(c.data, c.width, c.height, 4);
  uint8_t* to = RescaleImageTo(W, H, &c);
  touch(to, W, H, 4);
  free(to);
  free(c.data);

  IMAGE_DATAS t = picture(data, size, w, h, grey, alpha);
  uint8_t* thumb = DrawImageVisionnage(&t, W, H, background);
  touch(thumb, W, H, 4);
  free(thumb);
  free(t.data);

  volatile int m = modulosign(static_cast<int32_t>(static_cast<uint32_t>(a) * 16777259u), W * 7);
  (void)m;
  return 0;
}
