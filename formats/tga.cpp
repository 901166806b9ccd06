#include "formats/tga.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <utility>
#include <cstring>
#include <vector>

#include "foundation/bytereader.h"
#include "formats/image_internal.h"

int TGA_TYPE_READWRITE = 0;

void TGA_SetNativeReadWrite() { TGA_TYPE_READWRITE = 0; }
void TGA_SetNonNativeReadWrite() { TGA_TYPE_READWRITE = 1; }

void TGA_StoreInt(uint32_t v, FILE* f) {
  uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  if (TGA_TYPE_READWRITE) std::swap(b[0], b[3]), std::swap(b[1], b[2]);
  fwrite(b, 1, 4, f);
}

void TGA_StoreWord(uint16_t v, FILE* f) {
  uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
  if (TGA_TYPE_READWRITE) std::swap(b[0], b[1]);
  fwrite(b, 1, 2, f);
}

uint32_t TGA_GetInt(FILE* f) {
  uint8_t b[4] = {0, 0, 0, 0};
  if (fread(b, 1, 4, f) != 4) return 0;
  if (TGA_TYPE_READWRITE) std::swap(b[0], b[3]), std::swap(b[1], b[2]);
  return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

int16_t TGA_GetWord(FILE* f) {
  uint8_t b[2] = {0, 0};
  if (fread(b, 1, 2, f) != 2) return 0;
  if (TGA_TYPE_READWRITE) std::swap(b[0], b[1]);
  return int16_t(uint16_t(b[0] | (b[1] << 8)));
}

namespace {

inline uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

constexpr size_t kHeader = 18;
constexpr size_t kMaxTgaFile = IMAGE_MAX_PIXELS * 4 + (size_t(1) << 20);

int pixel_bytes(int bpp) { return (bpp + 7) / 8; }

bool colour_mapped(int type) { return type == 1 || type == 9; }

}  // namespace

TGAImg::~TGAImg() {
  delete[] img;
  delete[] palette;
  delete[] fileData;
}

int TGAImg::Load(const char* path) {
  std::vector<uint8_t> bytes;
  if (!path || !qor::read_whole_file(path, bytes, kMaxTgaFile)) {
    qor_img::fail("cannot read %s", path ? path : "(null)");
    return IMG_ERR_NO_FILE;
  }
  return LoadFromMem(bytes.data(), bytes.size());
}

int TGAImg::LoadFromMem(const void* data, size_t length) {
  delete[] img;
  delete[] palette;
  delete[] fileData;
  img = palette = fileData = nullptr;
  fileSize = 0;
  if (!data || length == 0) return qor_img::fail("no TGA data"), IMG_ERR_NO_FILE;
  fileData = new (std::nothrow) unsigned char[length];
  if (!fileData) return qor_img::fail("out of memory for a TGA"), IMG_ERR_MEM_FAIL;
  memcpy(fileData, data, length);
  fileSize = length;
  int r = ReadHeader();
  if (r == IMG_OK) r = Unpack();
  delete[] fileData;
  fileData = nullptr;
  return r;
}

size_t TGAImg::DataStart() const {
  size_t mapBytes = fileData[1] == 1 ? size_t(le16(fileData + 5)) * 3 : 0;
  return kHeader + fileData[0] + mapBytes;
}

int TGAImg::ReadHeader() {
  if (!fileData) return IMG_ERR_NO_FILE;
  if (fileSize < kHeader) return qor_img::fail("TGA shorter than its header"), IMG_ERR_BAD_FORMAT;
  const uint8_t* h = fileData;
  const int mapType = h[1];
  imageType = h[2];
  if (mapType > 1) return qor_img::fail("TGA colour map type %d", mapType), IMG_ERR_UNSUPPORTED;
  if (imageType != 1 && imageType != 2 && imageType != 3 && imageType != 9 && imageType != 10)
    return qor_img::fail("TGA image type %d is not supported", imageType), IMG_ERR_UNSUPPORTED;
  if (colour_mapped(imageType) != (mapType == 1))
    return qor_img::fail("TGA colour map does not match image type %d", imageType), IMG_ERR_BAD_FORMAT;
  if (mapType == 1) {
    int first = le16(h + 3), count = le16(h + 5), entry = h[7];
    if (first != 0 || count < 1 || count > 256 || entry != 24)
      return qor_img::fail("TGA colour map of %d entries of %d bits from %d", count, entry, first), IMG_ERR_UNSUPPORTED;
  }
  // The x and y origin place the image on a screen; they do not shrink it.
  width = int16_t(le16(h + 12));
  height = int16_t(le16(h + 14));
  bpp = h[16];
  if (width < 1 || height < 1) return qor_img::fail("TGA of %d x %d", width, height), IMG_ERR_BAD_FORMAT;
  if (!qor_img::size_ok(width, height)) return IMG_ERR_UNSUPPORTED;
  bool depthOk = (colour_mapped(imageType) || imageType == 3) ? bpp == 8
                                                              : (bpp == 15 || bpp == 16 || bpp == 24 || bpp == 32);
  if (!depthOk) return qor_img::fail("TGA of type %d with %d-bit pixels", imageType, bpp), IMG_ERR_UNSUPPORTED;
  if (h[17] & 0xC0) return qor_img::fail("interleaved TGA is not supported"), IMG_ERR_UNSUPPORTED;
  imageSize = int64_t(width) * height * pixel_bytes(bpp);
  if (DataStart() > fileSize) return qor_img::fail("TGA truncated before its pixels"), IMG_ERR_BAD_FORMAT;
  return IMG_OK;
}

int TGAImg::Unpack() {
  if (colour_mapped(imageType)) {
    int r = LoadTgaPalette();
    if (r != IMG_OK) return r;
  }
  int r = imageType >= 9 ? LoadTgaRLEData() : LoadRawData();
  if (r != IMG_OK) return r;
  if (imageType == 2 || imageType == 10) BGRtoRGB();
  const uint8_t desc = fileData[17];
  if (desc & 0x20) FlipImg();    // stored top row first
  if (desc & 0x10) MirrorImg();  // stored right to left
  return IMG_OK;
}

int TGAImg::LoadRawData() {
  const size_t start = DataStart();
  if (fileSize - start < size_t(imageSize)) return qor_img::fail("TGA pixel data truncated"), IMG_ERR_BAD_FORMAT;
  delete[] img;
  img = new (std::nothrow) unsigned char[size_t(imageSize)];
  if (!img) return qor_img::fail("out of memory for a TGA"), IMG_ERR_MEM_FAIL;
  memcpy(img, fileData + start, size_t(imageSize));
  return IMG_OK;
}

int TGAImg::LoadTgaRLEData() {
  const size_t pb = size_t(pixel_bytes(bpp)), total = size_t(imageSize);
  qor::ByteReader in(fileData, fileSize);
  in.seek(DataStart());
  // A packet of 1 + pb bytes yields at most 128 pixels.
  if (total / pb > (in.left() / (1 + pb) + 1) * 128) return qor_img::fail("TGA run-length data too short"), IMG_ERR_BAD_FORMAT;
  delete[] img;
  img = new (std::nothrow) unsigned char[total];
  if (!img) return qor_img::fail("out of memory for a TGA"), IMG_ERR_MEM_FAIL;
  size_t out = 0;
  while (out < total) {
    uint8_t h = 0;
    if (!in.get(h)) break;
    size_t count = size_t(h & 0x7F) + 1;
    size_t room = (total - out) / pb;
    if (count > room) count = room;
    if (h & 0x80) {
      const uint8_t* px = in.take(pb);
      if (!px) break;
      for (size_t i = 0; i < count; i++, out += pb) memcpy(img + out, px, pb);
    } else {
      const uint8_t* px = in.take(count * pb);
      if (!px) break;
      memcpy(img + out, px, count * pb);
      out += count * pb;
    }
  }
  if (out < total) return qor_img::fail("TGA run-length data ends early"), IMG_ERR_BAD_FORMAT;
  return IMG_OK;
}

int TGAImg::LoadTgaPalette() {
  const size_t start = kHeader + fileData[0], bytes = size_t(le16(fileData + 5)) * 3;
  if (start + bytes > fileSize) return qor_img::fail("TGA colour map truncated"), IMG_ERR_BAD_FORMAT;
  delete[] palette;
  palette = new (std::nothrow) unsigned char[768]();
  if (!palette) return IMG_ERR_MEM_FAIL;
  memcpy(palette, fileData + start, bytes);
  for (size_t i = 0; i < 768; i += 3) std::swap(palette[i], palette[i + 2]);
  return IMG_OK;
}

void TGAImg::BGRtoRGB() {
  const int pb = pixel_bytes(bpp);
  if (!img || pb < 3) return;
  for (int64_t i = 0; i + 2 < imageSize; i += pb) std::swap(img[i], img[i + 2]);
}

void TGAImg::FlipImg() {
  if (!img) return;
  const size_t row = size_t(width) * pixel_bytes(bpp);
  std::vector<unsigned char> tmp(row);
  for (int top = 0, bot = height - 1; top < bot; top++, bot--) {
    memcpy(tmp.data(), img + size_t(top) * row, row);
    memcpy(img + size_t(top) * row, img + size_t(bot) * row, row);
    memcpy(img + size_t(bot) * row, tmp.data(), row);
  }
}

void TGAImg::MirrorImg() {
  if (!img) return;
  const size_t pb = size_t(pixel_bytes(bpp)), row = size_t(width) * pb;
  unsigned char t[4];
  for (int y = 0; y < height; y++) {
    unsigned char* r = img + size_t(y) * row;
    for (size_t l = 0, rr = size_t(width) - 1; l < rr; l++, rr--) {
      memcpy(t, r + l * pb, pb);
      memcpy(r + l * pb, r + rr * pb, pb);
      memcpy(r + rr * pb, t, pb);
    }
  }
}

namespace {

// Converts the loader's bottom-up pixels into a top-down record.
int to_record(TGAImg& t, IMAGE_DATAS* im) {
  const size_t w = size_t(t.width), h = size_t(t.height), n = w * h;
  const bool grey = t.imageType == 3;
  unsigned char* out = static_cast<unsigned char*>(malloc(n * (grey ? 1 : 4)));
  if (!out) return qor_img::fail("out of memory for a TGA");
  const int pb = pixel_bytes(t.bpp);
  for (size_t y = 0; y < h; y++) {
    const unsigned char* s = t.img + (h - 1 - y) * w * pb;
    unsigned char* d = out + y * w * (grey ? 1 : 4);
    if (grey) {
      memcpy(d, s, w);
      continue;
    }
    for (size_t x = 0; x < w; x++, d += 4, s += pb) {
      if (t.bpp == 8) {
        memcpy(d, t.palette + 3 * s[0], 3);
        d[3] = 255;
      } else if (pb == 2) {
        unsigned v = s[0] | (s[1] << 8);
        d[0] = uint8_t(((v >> 10) & 31) * 255 / 31);
        d[1] = uint8_t(((v >> 5) & 31) * 255 / 31);
        d[2] = uint8_t((v & 31) * 255 / 31);
        d[3] = 255;
      } else {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        d[3] = pb == 4 ? s[3] : 255;
      }
    }
  }
  qor_img::set_record(im, out, t.width, t.height, pb == 4 ? 1 : 0, grey ? 1 : 0);
  return 0;
}

int read_with(TGAImg& t, int loaded, IMAGE_DATAS* im) {
  if (!im) return qor_img::fail("no image record");
  qor_img::set_record(im, nullptr, 0, 0, 0, 0);
  if (loaded != IMG_OK) return -1;
  return to_record(t, im);
}

}  // namespace

int READ_TGA(const char* path, IMAGE_DATAS* image, char) {
  qor_img::clear_error();
  TGAImg t;
  return read_with(t, t.Load(path), image);
}

int READ_TGA_FROM_MEM(const void* data, size_t length, IMAGE_DATAS* image, char) {
  qor_img::clear_error();
  TGAImg t;
  return read_with(t, t.LoadFromMem(data, length), image);
}

int SAVE_TGA(const char* path, const IMAGE_DATAS* im) {
  qor_img::clear_error();
  if (!path) return qor_img::fail("no path to write");
  if (!qor_img::record_ok(im)) return -1;
  if (im->width > 32767 || im->height > 32767) return qor_img::fail("TGA sides are limited to 32767");
  const size_t w = size_t(im->width), h = size_t(im->height);
  const int pb = im->grayscale ? 1 : im->alpha ? 4 : 3;
  std::vector<unsigned char> px(w * h * pb);
  for (size_t y = 0; y < h; y++) {
    unsigned char* d = px.data() + (h - 1 - y) * w * pb;
    const unsigned char* s = im->data + y * w * (im->grayscale ? 1 : 4);
    if (pb == 1) {
      memcpy(d, s, w);
      continue;
    }
    for (size_t x = 0; x < w; x++, s += 4, d += pb) {
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
      if (pb == 4) d[3] = s[3];
    }
  }
  FILE* f = fopen(path, "wb");
  if (!f) return qor_img::fail("cannot create %s", path);
  const unsigned char head[12] = {0, 0, uint8_t(pb == 1 ? 3 : 2), 0, 0, 0, 0, 0, 0, 0, 0, 0};
  fwrite(head, 1, sizeof head, f);
  TGA_StoreWord(uint16_t(w), f);
  TGA_StoreWord(uint16_t(h), f);
  // Bottom-left origin (bits 4 and 5 clear); the low bits count alpha bits.
  const unsigned char tail[2] = {uint8_t(pb * 8), uint8_t(pb == 4 ? 8 : 0)};
  fwrite(tail, 1, 2, f);
  bool ok = fwrite(px.data(), 1, px.size(), f) == px.size() && !ferror(f);
  ok = fclose(f) == 0 && ok;
  return ok ? 0 : qor_img::fail("cannot write %s", path);
}

int CNV_SQUARED(IMAGE_DATAS* im, int larger) {
  if (!qor_img::record_ok(im) || im->grayscale) return qor_img::fail("CNV_SQUARED needs an RGBA record");
  if (im->width == im->height) return 0;
  const int n = larger ? std::max(im->width, im->height) : std::min(im->width, im->height);
  if (!qor_img::size_ok(n, n)) return -1;
  unsigned char* out = static_cast<unsigned char*>(malloc(size_t(n) * n * 4));
  if (!out) return qor_img::fail("out of memory squaring an image");
  for (int y = 0; y < n; y++) {
    const size_t sy = size_t(uint64_t(im->height) * y / n);
    for (int x = 0; x < n; x++) {
      const size_t sx = size_t(uint64_t(im->width) * x / n);
      memcpy(out + (size_t(y) * n + x) * 4, im->data + (sy * im->width + sx) * 4, 4);
    }
  }
  free(im->data);
  im->data = out;
  im->width = im->height = n;
  return 0;
}

int CNV_COMPONENT(IMAGE_DATAS* im, int k) {
  if (!qor_img::record_ok(im) || im->grayscale || k < 0 || k > 4)
    return qor_img::fail("CNV_COMPONENT needs an RGBA record and a component 0..4");
  const size_t n = size_t(im->width) * im->height;
  unsigned char* out = static_cast<unsigned char*>(malloc(n));
  if (!out) return qor_img::fail("out of memory extracting a component");
  const unsigned char* s = im->data;
  for (size_t i = 0; i < n; i++, s += 4)
    out[i] = k == 4 ? uint8_t((30 * s[0] + 59 * s[1] + 11 * s[2]) / 100) : s[k];
  free(im->data);
  im->data = out;
  im->grayscale = 1;
  im->alpha = 0;
  return 0;
}
