// PNG reader: chunks are walked by their lengths with every CRC checked, the
// IDAT payloads are inflated a block of rows at a time (no joined copy, no
// whole-image buffer), and rows are reconstructed into the record or, for RGB
// and palette images, through a two-row buffer that is then expanded to RGBA.
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/bytereader.h"
#include "foundation/hugepages.h"
#include "formats/image_internal.h"
#include "formats/png.h"
#include "formats/png_internal.h"

int PNG_Opacity = 255;
float PNG_valueofbeefsteack = 0.2f;
int crc_table_computed = 1;

namespace {

constexpr unsigned int crc_entry(unsigned int n) {
  unsigned int c = n;
  for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  return c;
}

struct CrcTable {
  unsigned int v[256];
  constexpr CrcTable() : v() {
    for (unsigned int n = 0; n < 256; n++) v[n] = crc_entry(n);
  }
};
constexpr CrcTable kCrc;

}  // namespace

const unsigned int crc_table[256] = {
#define E(i) kCrc.v[i]
#define E8(i) E(i), E(i + 1), E(i + 2), E(i + 3), E(i + 4), E(i + 5), E(i + 6), E(i + 7)
#define E64(i) E8(i), E8(i + 8), E8(i + 16), E8(i + 24), E8(i + 32), E8(i + 40), E8(i + 48), E8(i + 56)
    E64(0), E64(64), E64(128), E64(192)
#undef E64
#undef E8
#undef E
};

void make_crc_table() {}

// zlib's crc32 is the same CRC (table-driven, several bytes at a time); it
// takes and returns the complemented register.
unsigned int update_crc(unsigned int c, const unsigned char* buf, int len) {
  if (len <= 0) return c;
  return ~unsigned(crc32(~c & 0xFFFFFFFFu, buf, unsigned(len))) & 0xFFFFFFFFu;
}

unsigned int crc(const unsigned char* name, const unsigned char* buf, int len) {
  return update_crc(update_crc(0xFFFFFFFFu, name, 4), buf, len) ^ 0xFFFFFFFFu;
}

unsigned int PAETH(unsigned int a, unsigned int b, unsigned int c) {
  int p = int(a) + int(b) - int(c);
  int pa = abs(p - int(a)), pb = abs(p - int(b)), pc = abs(p - int(c));
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

namespace {

const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

inline uint32_t be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// The row family of the header: row r of packed and recon, width x bpp bytes.
void filter_family(int type, int bpp, int row, unsigned char* packed, unsigned char* recon, HEADER* h) {
  if (!packed || !recon || !h || row < 0 || h->width <= 0) return;
  size_t n = size_t(h->width) * bpp;
  std::vector<uint8_t> zero;
  const uint8_t* prev;
  if (row == 0) {
    zero.assign(n, 0);
    prev = zero.data();
  } else {
    prev = recon + (size_t(row) - 1) * n;
  }
  qor_png::unfilter_row(bpp, type, packed + size_t(row) * n, prev, recon + size_t(row) * n, n);
}

}  // namespace

#define QOR_ROW(name, type, bpp) \
  void name(int r, unsigned char* p, unsigned char* q, HEADER* h) { filter_family(type, bpp, r, p, q, h); }
QOR_ROW(FilterNONE, 0, 3)
QOR_ROW(FilterSUB, 1, 3)
QOR_ROW(FilterUP, 2, 3)
QOR_ROW(FilterAVERAGE, 3, 3)
QOR_ROW(FilterPAETH, 4, 3)
QOR_ROW(AFilterNONE, 0, 4)
QOR_ROW(AFilterSUB, 1, 4)
QOR_ROW(AFilterUP, 2, 4)
QOR_ROW(AFilterAVERAGE, 3, 4)
QOR_ROW(AFilterPAETH, 4, 4)
QOR_ROW(gFilterNONE, 0, 1)
QOR_ROW(gFilterSUB, 1, 1)
QOR_ROW(gFilterUP, 2, 1)
QOR_ROW(gFilterAVERAGE, 3, 1)
QOR_ROW(gFilterPAETH, 4, 1)
#undef QOR_ROW

namespace {

struct Chunk {
  const uint8_t* data;
  uint32_t length;
};

struct PngFile {
  uint32_t width = 0, height = 0;
  int colour = 0;
  int bpp = 0;
  uint8_t palette[768] = {};
  bool hasPalette = false;
  std::vector<Chunk> idat;
  uint64_t idatBytes = 0;
};

enum class Parse { ok, failed, too_large };

// Checks the signature, the header and every chunk's CRC, and collects the
// palette and the IDAT payloads.
Parse parse(const uint8_t* d, size_t n, PngFile& f) {
  qor::ByteReader in(d, n);
  const uint8_t* sig = in.take(8);
  if (!sig || memcmp(sig, kSignature, 8) != 0) return qor_img::fail("not a PNG file"), Parse::failed;
  bool first = true, ended = false;
  while (!ended && in.left() > 0) {
    const uint8_t* head = in.take(8);
    if (!head) return qor_img::fail("PNG truncated in a chunk header"), Parse::failed;
    uint32_t len = be32(head);
    if (len > 0x7FFFFFFFu || len > in.left() || in.left() - len < 4)
      return qor_img::fail("PNG chunk runs past the end of the data"), Parse::failed;
    const uint8_t* body = in.take(len);
    uint32_t stored = be32(in.take(4));
    if (crc(head + 4, body, int(len)) != stored)
      return qor_img::fail("PNG chunk %.4s has a bad CRC", (const char*)head + 4), Parse::failed;
    const uint8_t* type = head + 4;
    if (first) {
      if (memcmp(type, "IHDR", 4) != 0 || len != 13) return qor_img::fail("PNG does not begin with IHDR"), Parse::failed;
      f.width = be32(body);
      f.height = be32(body + 4);
      f.colour = body[9];
      if (f.width > uint32_t(IMAGE_MAX_SIDE) || f.height > uint32_t(IMAGE_MAX_SIDE) ||
          uint64_t(f.width) * f.height > IMAGE_MAX_PIXELS)
        return qor_img::fail("PNG of %u x %u is too large", f.width, f.height), Parse::too_large;
      if (f.width == 0 || f.height == 0) return qor_img::fail("PNG has an empty size"), Parse::failed;
      if (body[8] != 8) return qor_img::fail("a PNG of bit depth %d: only 8-bit PNG pictures are read", body[8]), Parse::failed;
      if (f.colour != 0 && f.colour != 2 && f.colour != 3 && f.colour != 6)
        return qor_img::fail("PNG colour type %d is not supported", f.colour), Parse::failed;
      if (body[10] != 0 || body[11] != 0) return qor_img::fail("PNG compression or filter method unknown"), Parse::failed;
      if (body[12] != 0) return qor_img::fail("interlaced PNG is not supported"), Parse::failed;
      f.bpp = f.colour == 6 ? 4 : f.colour == 2 ? 3 : 1;
      first = false;
    } else if (memcmp(type, "PLTE", 4) == 0) {
      if (len == 0 || len % 3 != 0 || len > 768) return qor_img::fail("PNG palette of %u bytes", len), Parse::failed;
      memcpy(f.palette, body, len);
      f.hasPalette = true;
    } else if (memcmp(type, "IDAT", 4) == 0) {
      f.idat.push_back({body, len});
      f.idatBytes += len;
    } else if (memcmp(type, "IEND", 4) == 0) {
      ended = true;
    }
  }
  if (first) return qor_img::fail("PNG has no header"), Parse::failed;
  // A file cut after its image data still lacks IEND: it is truncated.
  if (!ended) return qor_img::fail("PNG truncated: no IEND chunk"), Parse::failed;
  if (f.idat.empty()) return qor_img::fail("PNG has no image data"), Parse::failed;
  if (f.colour == 3 && !f.hasPalette) return qor_img::fail("palette PNG without a palette"), Parse::failed;
  return Parse::ok;
}

// The IDAT payloads inflated a block of rows at a time, so a decode keeps its
// raw rows in cache instead of a whole-image buffer.
class IdatStream {
 public:
  IdatStream(const PngFile& f, size_t total) : f_(f), total_(total) {}
  ~IdatStream() {
    if (started_) inflateEnd(&z_);
  }
  bool open() {
    if (inflateInit(&z_) != Z_OK) return qor_img::fail("zlib cannot start"), false;
    started_ = true;
#if ZLIB_VERNUM >= 0x1290
    // Every chunk's CRC is checked already, and the reader stops at the last
    // row, usually before zlib reaches the stream's Adler-32 trailer: the
    // running sum over every output byte would cost a tenth of the decode
    // for a check that is rarely made.
    inflateValidate(&z_, 0);
#endif
    return true;
  }
  // Exactly n more bytes into out (n below 4 GiB), or false with the reason.
  bool read(uint8_t* out, size_t n) {
    z_.next_out = out;
    z_.avail_out = uInt(n);
    while (z_.avail_out > 0) {
      if (z_.avail_in == 0) {
        if (ended_ || next_ == f_.idat.size()) return short_data(n);
        z_.next_in = const_cast<Bytef*>(f_.idat[next_].data);
        z_.avail_in = f_.idat[next_].length;
        next_++;
        continue;
      }
      int ret = inflate(&z_, Z_NO_FLUSH);
      if (ret == Z_STREAM_END) {
        ended_ = true;
        if (z_.avail_out > 0) return short_data(n);
      } else if (ret != Z_OK && !(ret == Z_BUF_ERROR && z_.avail_in == 0)) {
        return qor_img::fail("PNG image data is damaged (zlib %d)", ret), false;
      }
    }
    done_ += n;
    return true;
  }

 private:
  bool short_data(size_t n) {
    size_t got = done_ + n - z_.avail_out;
    return qor_img::fail("PNG image data is short: %zu of %zu bytes", got, total_), false;
  }
  const PngFile& f_;
  size_t total_;
  z_stream z_{};
  size_t next_ = 0;  // next IDAT payload to feed
  size_t done_ = 0;  // bytes read by earlier calls
  bool started_ = false;
  bool ended_ = false;
};

inline float luminance(int r, int g, int b) {
  const float wr = float(0.2 / 255), wg = float(0.7 / 255), wb = float(0.1 / 255);
  return (float(r) * wr + float(g) * wg) + float(b) * wb;
}

// The A byte of an RGB pixel (the pixel itself is changed by the colour key).
inline void rgb_alpha(uint8_t* px, int mode, uint8_t opacity, bool fileRules) {
  int r = px[0], g = px[1], b = px[2];
  switch (mode) {
    case 1: px[3] = r + g + b <= 9 ? 0 : uint8_t(PNG_Opacity); break;
    case 2: {
      float L = luminance(r, g, b);
      if (L > 0.7f) px[3] = 255;
      else if (!fileRules) px[3] = uint8_t(int(L * 364.28574f));
      else if (L >= PNG_valueofbeefsteack) px[3] = uint8_t(int((L - PNG_valueofbeefsteack) * 510.0f));
      else px[3] = 0;
      break;
    }
    case 3: px[3] = 128; break;
    case 4: px[3] = 70; break;
    case 5: px[3] = 150; break;
    case 6: px[3] = opacity; break;
    case 7:
      if (r >= 253 && g <= 2 && b >= 253) px[0] = px[1] = px[2] = px[3] = 0;
      else px[3] = uint8_t(PNG_Opacity);
      break;
    default: px[3] = 255; break;
  }
}

void expand_rgb(const uint8_t* src, uint8_t* dst, size_t w, int mode, uint8_t opacity, bool fileRules) {
  bool fixed = mode == 0 || mode == 3 || mode == 4 || mode == 5 || mode == 6 || mode < 0 || mode > 7;
  if (fixed) {
    uint8_t px[4] = {0, 0, 0, 0};
    rgb_alpha(px, mode, opacity, fileRules);
    // A 4-byte load takes the pixel and the next one's first byte, which the
    // alpha replaces; the last pixel has no next byte and is copied alone.
    const uint32_t a = uint32_t(px[3]) << 24;
    size_t x = 0;
    for (; x + 1 < w; x++, src += 3, dst += 4) {
      uint32_t v;
      memcpy(&v, src, 4);
      v = (v & 0x00FFFFFFu) | a;
      memcpy(dst, &v, 4);
    }
    if (x < w) {
      dst[0] = src[0];
      dst[1] = src[1];
      dst[2] = src[2];
      dst[3] = px[3];
    }
    return;
  }
  for (size_t x = 0; x < w; x++, src += 3, dst += 4) {
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
    rgb_alpha(dst, mode, opacity, fileRules);
  }
}

void expand_palette(const uint8_t* src, uint8_t* dst, size_t w, const uint8_t* pal) {
  for (size_t x = 0; x < w; x++, dst += 4) {
    const uint8_t* c = pal + 3 * src[x];
    dst[0] = c[0];
    dst[1] = c[1];
    dst[2] = c[2];
    dst[3] = 255;
  }
}

// Raw rows are inflated a block at a time (about 32 KiB, at least one row):
// fewer calls into zlib, and the block stays in cache until its rows are
// reconstructed.
constexpr size_t kRawBlock = 32 * 1024;

// Reads and reconstructs every row (filter byte + stride bytes) into the
// record's pixels.
bool reconstruct(const PngFile& f, IdatStream& in, IMAGE_DATAS* im, int mode, uint8_t opacity, bool fileRules) {
  const size_t w = f.width, stride = w * f.bpp, raw = stride + 1;
  const bool direct = f.colour == 6 || f.colour == 0;
  const bool indices = f.colour == 3 && mode == 88 && fileRules;
  // Indices fill the first quarter of a 4-byte-per-pixel record: the rest is
  // zeroed so the caller never sees bytes nobody wrote.
  if (indices) memset(im->data + w * f.height, 0, 3 * w * f.height);
  std::vector<uint8_t> ring(direct ? stride : 3 * stride, 0);
  const size_t blockRows = raw >= kRawBlock ? 1 : kRawBlock / raw;
  std::vector<uint8_t> block(blockRows * raw);
  uint8_t* zero = ring.data();
  for (size_t y0 = 0; y0 < f.height; y0 += blockRows) {
    const size_t rows = std::min<size_t>(blockRows, f.height - y0);
    if (!in.read(block.data(), rows * raw)) return false;
    for (size_t y = y0; y < y0 + rows; y++) {
      const uint8_t* src = block.data() + (y - y0) * raw;
      uint8_t* dst;
      const uint8_t* prev;
      if (direct || indices) {
        dst = im->data + y * stride;
        prev = y ? dst - stride : zero;
      } else {
        dst = ring.data() + stride * (1 + (y & 1));
        prev = y ? ring.data() + stride * (1 + ((y - 1) & 1)) : zero;
      }
      qor_png::unfilter_row(f.bpp, src[0], src + 1, prev, dst, stride);
      if (f.colour == 2) expand_rgb(dst, im->data + y * w * 4, w, mode, opacity, fileRules);
      else if (f.colour == 3 && !indices) expand_palette(dst, im->data + y * w * 4, w, f.palette);
    }
  }
  return true;
}

void failure_image(IMAGE_DATAS* im) {
  qor_img::set_record(im, static_cast<unsigned char*>(calloc(1024, 1)), 16, 16, 0, 0);
}

void too_large_image(IMAGE_DATAS* im) {
  unsigned char* d = static_cast<unsigned char*>(malloc(256));
  if (d) memset(d, 255, 256);
  qor_img::set_record(im, d, 8, 8, 1, 0);
}

int decode(const void* data, size_t size, IMAGE_DATAS* im, int mode, int opacity, bool fileRules) {
  if (!im) return qor_img::fail("no image record");
  qor_img::clear_error();
  PngFile f;
  Parse p = data ? parse(static_cast<const uint8_t*>(data), size, f) : (qor_img::fail("no PNG data"), Parse::failed);
  if (p == Parse::too_large) return too_large_image(im), -1;
  if (p == Parse::failed) return failure_image(im), -1;
  const size_t stride = size_t(f.width) * f.bpp;
  const uint64_t rawSize = uint64_t(f.height) * (stride + 1);
  // Deflate expands by at most 1032:1; larger claims cannot be honest.
  if (rawSize > f.idatBytes * 1032 + 1024)
    return qor_img::fail("PNG image data too short for %u x %u", f.width, f.height), failure_image(im), -1;
  const bool grey = f.colour == 0;
  const size_t outBytes = size_t(f.width) * f.height * (grey ? 1 : 4);
  uint8_t* out = static_cast<uint8_t*>(malloc(outBytes));
  if (out) AdviseHugePages(out, outBytes);
  bool ok = out != nullptr;
  if (!ok) qor_img::fail("out of memory for a PNG of %u x %u", f.width, f.height);
  IdatStream in(f, size_t(rawSize));
  ok = ok && in.open();
  IMAGE_DATAS tmp;
  if (ok) {
    qor_img::set_record(&tmp, out, int(f.width), int(f.height), f.colour == 6, grey);
    ok = reconstruct(f, in, &tmp, mode, uint8_t(opacity), fileRules);
  }
  if (ok) *im = tmp;
  if (!ok) {
    free(out);
    failure_image(im);
    return -1;
  }
  return 0;
}

// PNG files are bounded by what a record can hold, compressed.
constexpr size_t kMaxFile = size_t(1) << 31;

}  // namespace

int READ_PNG(const char* path, IMAGE_DATAS* image, signed char mode) {
  std::vector<uint8_t> bytes;
  if (!image) return qor_img::fail("no image record");
  if (!qor::read_whole_file(path, bytes, kMaxFile)) return qor_img::fail("cannot read %s", path ? path : "(null)");
  return decode(bytes.data(), bytes.size(), image, mode, PNG_Opacity, true);
}

int _READ_PNG_FROM_MEM(const void* data, size_t size, IMAGE_DATAS* image, signed char mode, int opacity) {
  return decode(data, size, image, mode, opacity, false);
}

int READ_PNG_FROM_MEM(const void* data, size_t size, IMAGE_DATAS* image, signed char mode) {
  return _READ_PNG_FROM_MEM(data, size, image, mode, PNG_Opacity);
}

int ALPHA_READ_PNG_FROM_MEM(const void* data, size_t size, IMAGE_DATAS*, int) {
  return data && size > 25 && static_cast<const uint8_t*>(data)[25] == 6 ? 1 : 0;
}
