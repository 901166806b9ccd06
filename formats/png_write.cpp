// PNG writers: rows filtered with one type, compressed at zlib level 2
// straight into the output behind the header, then the chunk trailers.
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "formats/image_internal.h"
#include "formats/png.h"

namespace {

enum Layout { kRGB = 2, kRGBA = 6, kGrey = 0 };

constexpr size_t kOverhead = 57;

int out_bytes(Layout l) { return l == kRGBA ? 4 : l == kRGB ? 3 : 1; }

inline void put32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// Writes the CRC of the chunk whose type starts at p and whose data length
// is len, just behind its data.
void seal_chunk(uint8_t* type, uint32_t len) {
  put32(type + 4 + len, crc(type, type + 4, int(len)));
}

// One raw row: the filter byte, then each channel minus its predictor. a is
// the channel of the input pixel to the left, b of the input pixel above.
void filter_row(int type, const uint8_t* in, const uint8_t* above, size_t w, int inBpp, int outBpp, uint8_t* out) {
  *out++ = uint8_t(type);
  if (type == 0 && inBpp == outBpp) {
    memcpy(out, in, w * size_t(outBpp));
    return;
  }
  for (size_t x = 0; x < w; x++) {
    const uint8_t* p = in + x * inBpp;
    for (int c = 0; c < outBpp; c++) {
      int v = p[c];
      int a = x ? p[c - inBpp] : 0;
      int b = above ? above[x * inBpp + c] : 0;
      int pred = type == 1 ? a : type == 2 ? b : type == 3 ? (a + b) >> 1 : 0;
      *out++ = uint8_t(v - pred);
    }
  }
}

size_t raw_size(size_t w, size_t h, int bpp) { return h * (1 + w * size_t(bpp)); }

size_t compressed_room(size_t raw) {
  size_t a = size_t(float(raw) * 1.2f), b = compressBound(uLong(raw));
  return a > b ? a : b;
}

int encode(const IMAGE_DATAS* im, Layout layout, int type, uint8_t* out, size_t cap, size_t* length) {
  qor_img::clear_error();
  if (!qor_img::record_ok(im)) return -1;
  if (layout != kGrey && im->grayscale) return qor_img::fail("grey record given to a colour PNG encoder");
  if (type < 0 || type > 3) return qor_img::fail("PNG filter type %d is not written", type);
  if (!out || cap < kOverhead) return qor_img::fail("PNG output buffer too small");
  const size_t w = size_t(im->width), h = size_t(im->height);
  const int inBpp = layout == kGrey ? 1 : 4, ob = out_bytes(layout);
  const size_t rawBytes = raw_size(w, h, ob);
  if (rawBytes > 0xFFFFFFFFu) return qor_img::fail("image too large for one PNG stream");
  uint8_t* raw = static_cast<uint8_t*>(malloc(rawBytes));
  if (!raw) return qor_img::fail("out of memory encoding a PNG");
  const size_t inStride = w * inBpp;
  for (size_t y = 0; y < h; y++) {
    const uint8_t* row = im->data + y * inStride;
    filter_row(type, row, y ? row - inStride : nullptr, w, inBpp, ob, raw + y * (1 + w * ob));
  }
  uLongf n = uLongf(cap - kOverhead);
  int z = compress2(out + 41, &n, raw, uLong(rawBytes), 2);
  free(raw);
  if (z != Z_OK) return qor_img::fail(z == Z_BUF_ERROR ? "PNG output buffer too small" : "zlib failed (%d)", z);
  static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  memcpy(out, sig, 8);
  put32(out + 8, 13);
  memcpy(out + 12, "IHDR", 4);
  put32(out + 16, uint32_t(w));
  put32(out + 20, uint32_t(h));
  const uint8_t rest[5] = {8, uint8_t(layout), 0, 0, 0};
  memcpy(out + 24, rest, 5);
  seal_chunk(out + 12, 13);
  put32(out + 33, uint32_t(n));
  memcpy(out + 37, "IDAT", 4);
  seal_chunk(out + 37, uint32_t(n));
  uint8_t* end = out + 45 + n;
  put32(end, 0);
  memcpy(end + 4, "IEND", 4);
  seal_chunk(end + 4, 0);
  *length = kOverhead + n;
  return 0;
}

int encode_to(const IMAGE_DATAS* im, Layout l, int type, unsigned char* out, size_t cap, int* size) {
  size_t n = 0;
  if (encode(im, l, type, out, cap, &n) != 0) return -1;
  if (n > 0x7FFFFFFFu) return qor_img::fail("PNG larger than 2 GiB");
  if (size) *size = int(n);
  return 0;
}

int save(const char* path, const IMAGE_DATAS* im, Layout l, int type) {
  if (!path) return qor_img::fail("no path to write");
  if (!qor_img::record_ok(im)) return -1;
  size_t cap = PNG_EncodeBound(im->width, im->height, out_bytes(l));
  uint8_t* buf = static_cast<uint8_t*>(malloc(cap));
  if (!buf) return qor_img::fail("out of memory encoding a PNG");
  size_t n = 0;
  int r = encode(im, l, type, buf, cap, &n);
  if (r == 0) {
    FILE* f = fopen(path, "wb");
    if (!f) r = qor_img::fail("cannot create %s", path);
    else {
      bool ok = fwrite(buf, 1, n, f) == n;
      ok = (fclose(f) == 0) && ok;
      if (!ok) r = qor_img::fail("cannot write %s", path);
    }
  }
  free(buf);
  return r;
}

}  // namespace

size_t PNG_EncodeBound(int width, int height, int bytesPerPixel) {
  if (width < 1 || height < 1 || bytesPerPixel < 1) return kOverhead;
  return kOverhead + compressed_room(raw_size(size_t(width), size_t(height), bytesPerPixel));
}

int SAVE_PNG(const char* path, const IMAGE_DATAS* image, int type) {
  if (!image) return qor_img::fail("no image record");
  // A grey record holds 1 byte per pixel, whatever its alpha flag says.
  if (image->grayscale) return save(path, image, kGrey, 0);
  if (image->alpha) return save(path, image, kRGBA, 0);
  return save(path, image, kRGB, type);
}

int QUICKSAVE_PNG(const char* path, const IMAGE_DATAS* image, int type) { return save(path, image, kRGB, type); }

int COMPRESS_PNG(const IMAGE_DATAS* image, int type, unsigned char* out, size_t capacity, int* size) {
  return encode_to(image, kRGB, type, out, capacity, size);
}

int COMPRESS_PNG_ALPHA(const IMAGE_DATAS* image, int type, unsigned char* out, size_t capacity, int* size) {
  return encode_to(image, kRGBA, type, out, capacity, size);
}

int COMPRESS_PNG_GRAYSCALE(const IMAGE_DATAS* image, int, unsigned char* out, size_t capacity, int* size) {
  return encode_to(image, kGrey, 0, out, capacity, size);
}

void BILINEAR(const IMAGE_DATAS* im, int x, int y, int& r, int& g, int& b, int& a) {
  r = g = b = a = 0;
  if (!im || !im->data || im->grayscale || x < 0 || y < 0 || x >= im->width || y >= im->height) return;
  const size_t w = size_t(im->width);
  const int x1 = x + 1 < im->width ? x + 1 : x, y1 = y + 1 < im->height ? y + 1 : y;
  const uint8_t* p00 = im->data + (size_t(y) * w + x) * 4;
  const uint8_t* p10 = im->data + (size_t(y) * w + x1) * 4;
  const uint8_t* p01 = im->data + (size_t(y1) * w + x) * 4;
  const uint8_t* p11 = im->data + (size_t(y1) * w + x1) * 4;
  int* out[4] = {&r, &g, &b, &a};
  for (int c = 0; c < 4; c++) *out[c] = (p00[c] + p10[c] + p01[c] + p11[c]) >> 2;
}

unsigned int B00(const unsigned char* p) {
  return (unsigned(p[0]) << 24) | (unsigned(p[1]) << 16) | (unsigned(p[2]) << 8) | p[3];
}

unsigned int ib(unsigned int v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

int _i_abs(int v) { return v < 0 ? -v : v; }

float iabs(int v) { return float(_i_abs(v)); }
