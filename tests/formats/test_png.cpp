#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>

#include "formats/png.h"
#include "peer.h"
#include "tests/support/support.h"

namespace {

std::vector<uint8_t> to_grey(const std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> g(rgba.size() / 4);
  for (size_t i = 0; i < g.size(); i++) g[i] = rgba[4 * i + 1];
  return g;
}

std::vector<uint8_t> with_alpha(std::vector<uint8_t> rgba, uint8_t a) {
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = a;
  return rgba;
}

// Rewrites the CRC of the chunk whose type starts at offset at.
void reseal(std::vector<uint8_t>& png, size_t at) {
  uint32_t len = (png[at - 4] << 24) | (png[at - 3] << 16) | (png[at - 2] << 8) | png[at - 1];
  uint32_t c = crc(&png[at], &png[at + 4], int(len));
  for (int i = 0; i < 4; i++) png[at + 4 + len + i] = uint8_t(c >> (24 - 8 * i));
}

std::vector<uint8_t> encode_rgb(const std::vector<uint8_t>& px, int w, int h, int type = 0) {
  IMAGE_DATAS im = peer::record(px, w, h, 0, 0);
  std::vector<uint8_t> out(PNG_EncodeBound(w, h, 3));
  int size = 0;
  EXPECT_EQ(COMPRESS_PNG(&im, type, out.data(), out.size(), &size), 0);
  out.resize(size_t(size));
  peer::free_record(im);
  return out;
}

TEST(PngCrc, MatchesTheChunkCrc) {
  EXPECT_EQ(crc(reinterpret_cast<const unsigned char*>("IEND"), nullptr, 0), 0xAE426082u);
  const unsigned char data[5] = {1, 2, 3, 4, 5};
  EXPECT_EQ(update_crc(0xFFFFFFFFu, data, 5) ^ 0xFFFFFFFFu, unsigned(crc32(0, data, 5)));
  unsigned c = 0xFFFFFFFFu;
  for (int n = 0; n < 256; n++) c = crc_table[(c ^ unsigned(n)) & 0xFF] ^ (c >> 8);
  std::vector<unsigned char> all(256);
  for (int n = 0; n < 256; n++) all[size_t(n)] = uint8_t(n);
  EXPECT_EQ(c, update_crc(0xFFFFFFFFu, all.data(), 256));
  EXPECT_EQ(PAETH(10, 20, 15), 15u);
  EXPECT_EQ(PAETH(20, 10, 20), 10u);
  EXPECT_EQ(PAETH(10, 20, 5), 20u);
  EXPECT_EQ(PAETH(10, 20, 30), 10u);
  EXPECT_EQ(PAETH(100, 20, 60), 60u);
}

// libpng writes each colour type with each row filter; our reader must give
// the pixels libpng was given.
TEST(PngRead, LibpngFilesOfEveryTypeAndFilter) {
  std::string d = peer::dir("png_libpng");
  const int w = 37, h = 23;
  std::vector<uint8_t> rgba = peer::pattern(w, h);
  std::vector<uint8_t> palette;
  for (int i = 0; i < 256; i++) palette.insert(palette.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
  std::vector<uint8_t> idx = to_grey(rgba);
  for (int colour : {0, 2, 3, 6}) {
    for (int filter = 0; filter <= 4; filter++) {
      std::string path = d + "/c" + std::to_string(colour) + "f" + std::to_string(filter) + ".png";
      const std::vector<uint8_t>& src = (colour == 0 || colour == 3) ? idx : rgba;
      ASSERT_TRUE(peer::libpng_write(path, src, w, h, colour, filter, palette, filter == 4));
      IMAGE_DATAS im;
      ASSERT_EQ(READ_PNG(path.c_str(), &im, 0), 0) << path << ": " << IMAGE_Error();
      std::vector<uint8_t> want;
      if (colour == 0) want = idx;
      else if (colour == 6) want = rgba;
      else if (colour == 2) want = with_alpha(rgba, 255);
      else
        for (uint8_t i : idx) want.insert(want.end(), {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2], 255});
      EXPECT_EQ(im.grayscale, colour == 0 ? 1 : 0);
      EXPECT_EQ(im.alpha, colour == 6 ? 1 : 0);
      EXPECT_EQ(peer::pixels(im), want) << path;
      peer::free_record(im);
    }
  }
}

TEST(PngRead, ImageMagickFilesMatchItsPixels) {
  if (!peer::have("convert")) QOR_SKIP_OR_FAIL("ImageMagick missing");
  std::string d = peer::dir("png_magick");
  const int w = 40, h = 30;
  peer::save(d + "/src.rgba", peer::pattern(w, h, 3));
  const std::string src = "-size 40x30 -depth 8 rgba:" + d + "/src.rgba";
  struct Case {
    const char* name;
    const char* args;
    int grey;
  } cases[] = {
      {"rgba", "PNG32:", 0},
      {"rgb", "-alpha off PNG24:", 0},
      {"grey", "-alpha off -colorspace gray -define png:color-type=0 -define png:bit-depth=8 PNG:", 1},
      {"palette", "-alpha off -colors 50 -define png:color-type=3 PNG8:", 0},
  };
  for (const Case& c : cases) {
    std::string path = d + "/" + c.name + ".png";
    std::string args = c.args;
    size_t colon = args.rfind(' ');
    std::string opts = colon == std::string::npos ? "" : args.substr(0, colon);
    std::string fmt = colon == std::string::npos ? args : args.substr(colon + 1);
    ASSERT_TRUE(peer::sh("convert " + src + " " + opts + " " + fmt + path)) << c.name;
    IMAGE_DATAS im;
    ASSERT_EQ(READ_PNG(path.c_str(), &im, 0), 0) << c.name << ": " << IMAGE_Error();
    EXPECT_EQ(im.grayscale, c.grey) << c.name;
    EXPECT_EQ(peer::pixels(im), peer::magick_pixels(path, c.grey ? "gray" : "rgba")) << c.name;
    peer::free_record(im);
  }
}

// Our files pass pngcheck and read back through libpng, for each layout and
// filter type.
TEST(PngWrite, FilesPassPngcheckAndLibpng) {
  std::string d = peer::dir("png_write");
  const int w = 31, h = 17;
  std::vector<uint8_t> rgba = peer::pattern(w, h, 5);
  for (int layout = 0; layout < 3; layout++) {
    for (int type = 0; type <= 3; type++) {
      if (layout == 2 && type) continue;
      const bool grey = layout == 2, alpha = layout == 1;
      std::vector<uint8_t> src = grey ? to_grey(rgba) : rgba;
      IMAGE_DATAS im = peer::record(src, w, h, alpha, grey);
      std::vector<uint8_t> buf(PNG_EncodeBound(w, h, 4));
      int size = 0;
      int r = grey ? COMPRESS_PNG_GRAYSCALE(&im, 0, buf.data(), buf.size(), &size)
              : alpha ? COMPRESS_PNG_ALPHA(&im, type, buf.data(), buf.size(), &size)
                      : COMPRESS_PNG(&im, type, buf.data(), buf.size(), &size);
      ASSERT_EQ(r, 0) << IMAGE_Error();
      buf.resize(size_t(size));
      EXPECT_EQ(buf[25], grey ? 0 : alpha ? 6 : 2);
      uint32_t idat = (buf[33] << 24) | (buf[34] << 16) | (buf[35] << 8) | buf[36];
      EXPECT_EQ(size_t(size), 57 + idat);
      std::string path = d + "/l" + std::to_string(layout) + "t" + std::to_string(type) + ".png";
      peer::save(path, buf);
      if (peer::have("pngcheck")) {
        EXPECT_TRUE(peer::sh("pngcheck -q " + path)) << path;
      }
      std::vector<uint8_t> back;
      int bw = 0, bh = 0;
      ASSERT_TRUE(peer::libpng_read_rgba(path, back, bw, bh)) << path;
      std::vector<uint8_t> want = alpha ? rgba : with_alpha(rgba, 255);
      if (grey)
        for (size_t i = 0; i < want.size(); i += 4) want[i] = want[i + 2] = want[i + 1];
      EXPECT_EQ(back, want) << path;
      // And through our own reader.
      IMAGE_DATAS again;
      ASSERT_EQ(READ_PNG_FROM_MEM(buf.data(), buf.size(), &again, 0), 0);
      EXPECT_EQ(peer::pixels(again), grey ? src : want);
      peer::free_record(again);
      peer::free_record(im);
    }
  }
}

TEST(PngWrite, ExactBytesOfATinyRgbFile) {
  std::vector<uint8_t> png = encode_rgb({255, 0, 0, 77}, 1, 1);
  ASSERT_EQ(png.size(), 57 + size_t(png[36]));
  EXPECT_EQ(std::vector<uint8_t>(png.begin() + 24, png.begin() + 29), (std::vector<uint8_t>{8, 2, 0, 0, 0}));
  const uint8_t tail[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  EXPECT_EQ(memcmp(&png[png.size() - 12], tail, 12), 0);
  uint8_t raw[8];
  uLongf n = sizeof raw;
  ASSERT_EQ(uncompress(raw, &n, &png[41], png[36]), Z_OK);
  EXPECT_EQ(std::vector<uint8_t>(raw, raw + n), (std::vector<uint8_t>{0, 255, 0, 0}));
}

TEST(PngWrite, SaveChoosesTheLayoutAndReportsFailure) {
  std::string d = peer::dir("png_save");
  std::vector<uint8_t> rgba = peer::pattern(5, 4);
  struct Case {
    int alpha, grey, colour;
  } cases[] = {{0, 0, 2}, {1, 0, 6}, {0, 1, 0}, {1, 1, 0}};
  for (const Case& c : cases) {
    IMAGE_DATAS im = peer::record(c.grey ? to_grey(rgba) : rgba, 5, 4, c.alpha, c.grey);
    std::string path = d + "/s.png";
    ASSERT_EQ(SAVE_PNG(path.c_str(), &im, 2), 0);
    std::vector<uint8_t> f = peer::load(path);
    EXPECT_EQ(f[25], c.colour);
    uint8_t raw[200];
    uLongf n = sizeof raw;
    ASSERT_EQ(uncompress(raw, &n, &f[41], (f[35] << 8) | f[36]), Z_OK);
    const size_t row = 1 + 5 * size_t(c.colour == 0 ? 1 : c.colour == 6 ? 4 : 3);
    for (size_t y = 0; y < 4; y++) EXPECT_EQ(raw[y * row], c.colour == 2 ? 2 : 0);
    peer::free_record(im);
  }
  IMAGE_DATAS im = peer::record(rgba, 5, 4, 0, 0);
  EXPECT_EQ(SAVE_PNG((d + "/missing/dir/x.png").c_str(), &im, 0), -1);
  EXPECT_EQ(QUICKSAVE_PNG("/proc/forbidden.png", &im, 0), -1);
  std::vector<uint8_t> small(60);
  int size = -7;
  EXPECT_EQ(COMPRESS_PNG(&im, 0, small.data(), small.size(), &size), -1);
  EXPECT_EQ(size, -7);
  EXPECT_EQ(COMPRESS_PNG(&im, 4, small.data(), small.size(), &size), -1);
  IMAGE_DATAS grey = peer::record(to_grey(rgba), 5, 4, 0, 1);
  EXPECT_EQ(COMPRESS_PNG_ALPHA(&grey, 0, small.data(), small.size(), &size), -1);  // would read 4 bytes a pixel
  peer::free_record(grey);
  peer::free_record(im);
}

// Alpha modes of RGB images, file reader and memory reader.
TEST(PngRead, AlphaModes) {
  std::string d = peer::dir("png_alpha");
  const std::vector<uint8_t> px = {3, 3, 3, 0, 4, 3, 3, 0, 0, 100, 3, 0, 0, 200, 0, 0,
                                   255, 255, 255, 0, 255, 0, 255, 0, 252, 0, 255, 0};
  std::vector<uint8_t> png = encode_rgb(px, 7, 1);
  peer::save(d + "/a.png", png);
  struct Case {
    int mode;
    std::vector<int> file, mem;  // A per pixel; -1 means the pixel became 0,0,0,0
  } cases[] = {
      {0, {255, 255, 255, 255, 255, 255, 255}, {255, 255, 255, 255, 255, 255, 255}},
      {1, {0, 255, 255, 255, 255, 255, 255}, {0, 255, 255, 255, 255, 255, 255}},
      // (0, 200, 0) is 177.99998 before truncation in single precision.
      {2, {0, 0, 38, 177, 255, 51, 49}, {4, 4, 100, 200, 255, 109, 108}},
      {3, {128, 128, 128, 128, 128, 128, 128}, {128, 128, 128, 128, 128, 128, 128}},
      {6, {255, 255, 255, 255, 255, 255, 255}, {44, 44, 44, 44, 44, 44, 44}},
      {7, {255, 255, 255, 255, 255, -1, 255}, {255, 255, 255, 255, 255, -1, 255}},
  };
  for (const Case& c : cases) {
    IMAGE_DATAS f, m;
    ASSERT_EQ(READ_PNG((d + "/a.png").c_str(), &f, (signed char)c.mode), 0);
    ASSERT_EQ(_READ_PNG_FROM_MEM(png.data(), png.size(), &m, (signed char)c.mode, 300), 0);
    for (int i = 0; i < 7; i++) {
      for (auto [im, want] : {std::pair{&f, c.file[i]}, std::pair{&m, c.mem[i]}}) {
        const uint8_t* p = im->data + 4 * i;
        if (want < 0) EXPECT_EQ(p[0] | p[1] | p[2] | p[3], 0) << "mode " << c.mode << " pixel " << i;
        else EXPECT_EQ(p[3], want) << "mode " << c.mode << " pixel " << i << (im == &f ? " file" : " memory");
      }
    }
    EXPECT_EQ(f.alpha, 0);
    peer::free_record(f);
    peer::free_record(m);
  }
}

TEST(PngRead, PaletteIndicesWithModeX) {
  std::string d = peer::dir("png_index");
  std::vector<uint8_t> idx = {0, 1, 2, 1, 0, 2};
  ASSERT_TRUE(peer::libpng_write(d + "/p.png", idx, 3, 2, 3, 0, {10, 20, 30, 40, 50, 60, 70, 80, 90}));
  IMAGE_DATAS im;
  ASSERT_EQ(READ_PNG((d + "/p.png").c_str(), &im, 88), 0);
  EXPECT_EQ(std::vector<uint8_t>(im.data, im.data + 6), idx);
  // The record holds 4 bytes a pixel: past the indices it is all zeros.
  EXPECT_EQ(std::vector<uint8_t>(im.data + 6, im.data + 24), std::vector<uint8_t>(18, 0));
  EXPECT_EQ(im.grayscale, 0);
  peer::free_record(im);
  std::vector<uint8_t> bytes = peer::load(d + "/p.png");
  EXPECT_EQ(ALPHA_READ_PNG_FROM_MEM(bytes.data(), bytes.size(), nullptr, 0), 0);
  std::vector<uint8_t> rgba = peer::pattern(2, 2);
  IMAGE_DATAS a = peer::record(rgba, 2, 2, 1, 0);
  std::vector<uint8_t> buf(PNG_EncodeBound(2, 2, 4));
  int size = 0;
  ASSERT_EQ(COMPRESS_PNG_ALPHA(&a, 0, buf.data(), buf.size(), &size), 0);
  EXPECT_EQ(ALPHA_READ_PNG_FROM_MEM(buf.data(), size_t(size), nullptr, 0), 1);
  EXPECT_EQ(ALPHA_READ_PNG_FROM_MEM(buf.data(), 20, nullptr, 0), 0);
  peer::free_record(a);
}

// Rows of random filter bytes and random residues, as no encoder writes
// them, so every filter meets every pixel value and every row width class
// (shorter than a pixel step, one pixel, odd lengths). libpng decodes the
// same file for the expected pixels.
TEST(PngRead, RandomFiltersMatchLibpngAtEveryWidth) {
  std::string d = peer::dir("png_random_filters");
  uint32_t seed = 99;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u, uint8_t(seed >> 24); };
  for (int colour : {0, 2, 6}) {
    const int bpp = colour == 6 ? 4 : colour == 2 ? 3 : 1;
    for (int w : {1, 2, 3, 5, 6, 33, 64}) {
      const int h = 24;
      std::vector<uint8_t> raw;
      for (int y = 0; y < h; y++) {
        raw.push_back(uint8_t(y % 5));
        for (int i = 0; i < w * bpp; i++) raw.push_back(next());
      }
      std::vector<uint8_t> z(compressBound(uLong(raw.size())));
      uLongf zn = z.size();
      ASSERT_EQ(compress(z.data(), &zn, raw.data(), uLong(raw.size())), Z_OK);
      z.resize(zn);
      // A real file: any encoder's header and end chunk, our IDAT.
      std::vector<uint8_t> png = encode_rgb(peer::pattern(w, h), w, h);
      std::vector<uint8_t> file(png.begin(), png.begin() + 33);
      file[8 + 8 + 9] = uint8_t(colour);
      reseal(file, 12);
      for (int i = 0; i < 4; i++) file.push_back(uint8_t(z.size() >> (24 - 8 * i)));
      file.insert(file.end(), {'I', 'D', 'A', 'T'});
      file.insert(file.end(), z.begin(), z.end());
      file.insert(file.end(), 4, 0);
      reseal(file, file.size() - 8 - z.size());
      file.insert(file.end(), png.end() - 12, png.end());
      std::string path = d + "/c" + std::to_string(colour) + "w" + std::to_string(w) + ".png";
      peer::save(path, file);
      std::vector<uint8_t> want;
      int lw = 0, lh = 0;
      ASSERT_TRUE(peer::libpng_read_rgba(path, want, lw, lh)) << path;
      IMAGE_DATAS im;
      ASSERT_EQ(READ_PNG_FROM_MEM(file.data(), file.size(), &im, 0), 0) << path << ": " << IMAGE_Error();
      std::vector<uint8_t> got = peer::pixels(im);
      if (colour == 0) want = to_grey(want);
      EXPECT_EQ(got, want) << path;
      peer::free_record(im);
    }
  }
}

// The row functions reconstruct in place (packed and recon the same buffer)
// exactly as into a buffer of their own.
TEST(PngRead, RowFiltersInPlaceMatchCopies) {
  using RowFn = void (*)(int, unsigned char*, unsigned char*, HEADER*);
  const struct {
    int bpp;
    RowFn fn[5];
  } families[] = {
      {1, {gFilterNONE, gFilterSUB, gFilterUP, gFilterAVERAGE, gFilterPAETH}},
      {3, {FilterNONE, FilterSUB, FilterUP, FilterAVERAGE, FilterPAETH}},
      {4, {AFilterNONE, AFilterSUB, AFilterUP, AFilterAVERAGE, AFilterPAETH}},
  };
  uint32_t seed = 7;
  for (const auto& fam : families)
    for (int w : {1, 2, 5, 17}) {
      const size_t n = size_t(w) * fam.bpp;
      std::vector<uint8_t> packed(3 * n);
      for (auto& b : packed) b = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
      for (int type = 0; type < 5; type++) {
        HEADER hd{};
        hd.width = w;
        std::vector<uint8_t> copy(3 * n), inplace = packed;
        for (int r = 0; r < 3; r++) {
          fam.fn[type](r, packed.data(), copy.data(), &hd);
          fam.fn[type](r, inplace.data(), inplace.data(), &hd);
        }
        EXPECT_EQ(inplace, copy) << "bpp " << fam.bpp << " width " << w << " filter " << type;
      }
    }
}

// A filter byte above 4 is Paeth; an image taller than 16,384 rows decodes.
TEST(PngRead, OddFilterBytesAndTallImages) {
  std::vector<uint8_t> px = peer::pattern(3, 2);
  std::vector<uint8_t> png = encode_rgb(px, 3, 2, 0);
  // Rebuild the IDAT with filter byte 7 on row 1 holding Paeth residues.
  uint8_t raw[2 * 10];
  uLongf n = sizeof raw;
  ASSERT_EQ(uncompress(raw, &n, &png[41], png[36]), Z_OK);
  uint8_t* r1 = raw + 10;
  r1[0] = 7;
  for (int x = 0; x < 9; x++) {
    int a = x >= 3 ? px[(3 + (x - 3) / 3) * 4 + x % 3] : 0;  // reconstructed left, row 1
    int b = px[(x / 3) * 4 + x % 3];
    int c = x >= 3 ? px[((x - 3) / 3) * 4 + x % 3] : 0;
    r1[1 + x] = uint8_t(px[(3 + x / 3) * 4 + x % 3] - PAETH(unsigned(a), unsigned(b), unsigned(c)));
  }
  std::vector<uint8_t> z(100);
  uLongf zn = z.size();
  ASSERT_EQ(compress(z.data(), &zn, raw, n), Z_OK);
  std::vector<uint8_t> fixed(png.begin(), png.begin() + 33);
  fixed.insert(fixed.end(), {0, 0, 0, uint8_t(zn), 'I', 'D', 'A', 'T'});
  fixed.insert(fixed.end(), z.begin(), z.begin() + long(zn));
  fixed.insert(fixed.end(), 4, 0);
  fixed.insert(fixed.end(), png.end() - 12, png.end());
  reseal(fixed, 37);
  IMAGE_DATAS im;
  ASSERT_EQ(READ_PNG_FROM_MEM(fixed.data(), fixed.size(), &im, 0), 0) << IMAGE_Error();
  EXPECT_EQ(peer::pixels(im), with_alpha(px, 255));
  peer::free_record(im);

  std::vector<uint8_t> tall(size_t(20000) * 4);
  for (size_t i = 0; i < tall.size(); i++) tall[i] = uint8_t(i / 4);
  std::vector<uint8_t> tp = encode_rgb(tall, 1, 20000, 2);
  ASSERT_EQ(READ_PNG_FROM_MEM(tp.data(), tp.size(), &im, 0), 0);
  EXPECT_EQ(im.height, 20000);
  EXPECT_EQ(im.data[4 * 19999], uint8_t(19999));
  peer::free_record(im);
}

// Every refusal gives a clear error and the fallback image of its kind.
TEST(PngRead, RefusesWhatItCannotRead) {
  std::string d = peer::dir("png_bad");
  std::vector<uint8_t> good = encode_rgb(peer::pattern(4, 4), 4, 4);
  auto patched = [&](size_t at, uint8_t v, bool fixCrc) {
    std::vector<uint8_t> b = good;
    b[at] = v;
    if (fixCrc) reseal(b, 12);
    return b;
  };
  std::vector<uint8_t> plte = good;
  {
    std::vector<uint8_t> chunk = {0, 0, 3, 3, 'P', 'L', 'T', 'E'};
    chunk.resize(8 + 771, 9);
    uint32_t c = crc(&chunk[4], &chunk[8], 771);
    for (int i = 0; i < 4; i++) chunk.push_back(uint8_t(c >> (24 - 8 * i)));
    plte.insert(plte.begin() + 33, chunk.begin(), chunk.end());
  }
  std::vector<uint8_t> badIdat = good;
  badIdat[45] ^= 1;
  std::vector<uint8_t> headerAndEnd(good.begin(), good.begin() + 33);
  headerAndEnd.insert(headerAndEnd.end(), good.end() - 12, good.end());
  std::vector<uint8_t> wide = good;
  wide[17] = 0x10, wide[19] = 0x01;  // 1,048,577
  reseal(wide, 12);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    size_t size;
    const char* error;
    int fallbackSide;
  } cases[] = {
      {"header crc", patched(20, 9, false), 0, "CRC", 16},
      {"16-bit", patched(24, 16, true), 0, "bit depth", 16},
      {"interlaced", patched(28, 1, true), 0, "interlaced", 16},
      {"grey alpha", patched(25, 4, true), 0, "colour type 4", 16},
      {"long palette", plte, 0, "palette", 16},
      {"damaged data", badIdat, 0, "CRC", 16},
      {"truncated", good, good.size() - 30, "past the end", 16},
      {"no image data", std::vector<uint8_t>(good.begin(), good.begin() + 33), 0, "no IEND", 16},
      {"no IEND", std::vector<uint8_t>(good.begin(), good.end() - 12), 0, "no IEND", 16},
      {"IEND only", headerAndEnd, 0, "no image data", 16},
      {"not a png", std::vector<uint8_t>(100, 'x'), 0, "not a PNG", 16},
      {"too wide", wide, 0, "too large", 8},
  };
  // The memory and the file reader refuse alike.
  for (const Case& c : cases) {
    size_t size = c.size ? c.size : c.bytes.size();
    const std::string path = d + "/case.png";
    peer::save(path, std::vector<uint8_t>(c.bytes.begin(), c.bytes.begin() + long(size)));
    for (bool file : {false, true}) {
      IMAGE_DATAS im;
      EXPECT_EQ(file ? READ_PNG(path.c_str(), &im, 0) : READ_PNG_FROM_MEM(c.bytes.data(), size, &im, 0), -1)
          << c.name << (file ? " (file)" : "");
      EXPECT_NE(std::string(IMAGE_Error()).find(c.error), std::string::npos) << c.name << ": " << IMAGE_Error();
      EXPECT_EQ(im.width, c.fallbackSide) << c.name;
      EXPECT_EQ(im.data[0], c.fallbackSide == 8 ? 255 : 0) << c.name;
      EXPECT_EQ(im.alpha, c.fallbackSide == 8 ? 1 : 0) << c.name;
      peer::free_record(im);
    }
  }
  // A width of exactly 1,048,576 is not refused for its size.
  std::vector<uint8_t> edge = good;
  edge[17] = 0x10, edge[19] = 0x00;
  reseal(edge, 12);
  IMAGE_DATAS im;
  EXPECT_EQ(READ_PNG_FROM_MEM(edge.data(), edge.size(), &im, 0), -1);
  EXPECT_EQ(std::string(IMAGE_Error()).find("too large"), std::string::npos) << IMAGE_Error();
  peer::free_record(im);

  IMAGE_DATAS kept;
  kept.width = 77;
  EXPECT_EQ(READ_PNG((d + "/none.png").c_str(), &kept, 0), -1);
  EXPECT_EQ(kept.width, 77);
  EXPECT_EQ(kept.data, nullptr);
}

TEST(PngHelpers, BilinearAndByteOrder) {
  // 2 x 2: the bottom-right pixel is its own average; the last column of
  // the top row averages the pixel with the one below, each twice.
  std::vector<uint8_t> px = {0, 0, 0, 0, 100, 40, 8, 4, 0, 0, 0, 0, 200, 80, 16, 8};
  IMAGE_DATAS im = peer::record(px, 2, 2, 1, 0);
  int r, g, b, a;
  BILINEAR(&im, 1, 1, r, g, b, a);
  EXPECT_EQ(std::vector<int>({r, g, b, a}), std::vector<int>({200, 80, 16, 8}));
  BILINEAR(&im, 1, 0, r, g, b, a);
  EXPECT_EQ(std::vector<int>({r, g, b, a}), std::vector<int>({150, 60, 12, 6}));
  BILINEAR(&im, 2, 0, r, g, b, a);
  EXPECT_EQ(r, 0);
  peer::free_record(im);
  EXPECT_EQ(ib(0x11223344u), 0x44332211u);
  const unsigned char be[4] = {0x11, 0x22, 0x33, 0x44};
  EXPECT_EQ(B00(be), 0x11223344u);
  EXPECT_EQ(_i_abs(-5), 5);
  EXPECT_EQ(iabs(-5), 5.0f);
}

}  // namespace
