#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "formats/tga.h"
#include "peer.h"
#include "tests/support/support.h"

namespace {

// The pixels of a binary PPM as RGBA with A = 255.
std::vector<uint8_t> ppm_rgba(const std::string& path) {
  std::vector<uint8_t> f = peer::load(path);
  int w = 0, h = 0, maxv = 0, n = 0;
  if (sscanf(reinterpret_cast<const char*>(f.data()), "P6 %d %d %d%n", &w, &h, &maxv, &n) != 3) return {};
  std::vector<uint8_t> out;
  for (size_t i = size_t(n) + 1; i + 2 < f.size() + 0 && out.size() < size_t(w) * h * 4; i += 3)
    out.insert(out.end(), {f[i], f[i + 1], f[i + 2], 255});
  return out;
}

std::vector<uint8_t> opaque(std::vector<uint8_t> px) {
  for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
  return px;
}

// An 18-byte header followed by body.
std::vector<uint8_t> tga(uint8_t mapType, uint8_t type, uint16_t mapLen, uint8_t mapBits, uint16_t w, uint16_t h,
                         uint8_t depth, uint8_t desc, const std::vector<uint8_t>& body) {
  const uint8_t head[18] = {0, mapType, type, 0, 0, uint8_t(mapLen), uint8_t(mapLen >> 8), mapBits, 0, 0, 0, 0,
                            uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), depth, desc};
  std::vector<uint8_t> t(sizeof head + body.size());
  memcpy(t.data(), head, sizeof head);
  if (!body.empty()) memcpy(t.data() + sizeof head, body.data(), body.size());
  return t;
}

class TgaPeers : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!peer::have("convert")) QOR_SKIP_OR_FAIL("ImageMagick missing");
    d = peer::dir("tga_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    src = peer::pattern(w, h, 9);
    peer::save(d + "/src.rgba", src);
    ASSERT_TRUE(peer::sh("convert -size 19x13 -depth 8 rgba:" + d + "/src.rgba " + d + "/src.png"));
  }
  std::string d;
  const int w = 19, h = 13;
  std::vector<uint8_t> src;
};

// ImageMagick's TGA files, bottom-up and top-down, raw and run-length, with
// and without alpha, read as the descriptor says: ImageMagick itself keeps
// the stored row order and records the orientation, so the reference is its
// -auto-orient result (and netpbm's, which follows the descriptor too).
TEST_F(TgaPeers, ImageMagickFilesReadUpright) {
  struct Case {
    const char* name;
    const char* opts;
    bool alpha;
  } cases[] = {
      {"rgba", "", true},
      {"rgba_rle", "-compress RLE", true},
      {"rgba_top", "-orient TopLeft", true},
      {"rgb", "-alpha off", false},
      {"rgb_rle_top", "-alpha off -compress RLE -orient TopLeft", false},
  };
  for (const Case& c : cases) {
    std::string path = d + "/" + c.name + ".tga";
    ASSERT_TRUE(peer::sh("convert " + d + "/src.png " + c.opts + " " + path));
    IMAGE_DATAS im;
    ASSERT_EQ(READ_TGA(path.c_str(), &im, 0), 0) << c.name << ": " << IMAGE_Error();
    EXPECT_EQ(im.alpha, c.alpha ? 1 : 0) << c.name;
    EXPECT_EQ(peer::pixels(im), peer::magick_pixels(path, "rgba", "-auto-orient")) << c.name;
    if (peer::have("tgatoppm") && peer::sh("tgatoppm " + path + " > " + path + ".ppm")) {
      EXPECT_EQ(opaque(peer::pixels(im)), ppm_rgba(path + ".ppm")) << c.name;
    }
    peer::free_record(im);
  }
}

TEST_F(TgaPeers, NetpbmFilesBothWays) {
  if (!peer::have("pamtotga") || !peer::have("tgatoppm")) QOR_SKIP_OR_FAIL("netpbm missing");
  ASSERT_TRUE(peer::sh("convert " + d + "/src.png -alpha off " + d + "/src.ppm"));
  for (const char* opts : {"-rgb", "-rgb -norle"}) {
    ASSERT_TRUE(peer::sh(std::string("pamtotga ") + opts + " " + d + "/src.ppm > " + d + "/p.tga"));
    IMAGE_DATAS im;
    ASSERT_EQ(READ_TGA((d + "/p.tga").c_str(), &im, 0), 0) << opts << ": " << IMAGE_Error();
    EXPECT_EQ(peer::pixels(im), opaque(src)) << opts;
    peer::free_record(im);
  }
  // Ours, read by tgatoppm and by ImageMagick (which also sees the alpha).
  for (int alpha : {0, 1}) {
    IMAGE_DATAS im = peer::record(src, w, h, alpha, 0);
    std::string path = d + "/ours" + std::to_string(alpha) + ".tga";
    ASSERT_EQ(SAVE_TGA(path.c_str(), &im), 0);
    ASSERT_TRUE(peer::sh("tgatoppm " + path + " > " + path + ".ppm"));
    EXPECT_EQ(ppm_rgba(path + ".ppm"), opaque(src)) << alpha;
    EXPECT_EQ(peer::magick_pixels(path, "rgba", "-auto-orient"), alpha ? src : opaque(src)) << alpha;
    IMAGE_DATAS back;
    ASSERT_EQ(READ_TGA(path.c_str(), &back, 0), 0);
    EXPECT_EQ(peer::pixels(back), alpha ? src : opaque(src));
    peer::free_record(back);
    peer::free_record(im);
  }
}

TEST_F(TgaPeers, GreyAndColourMapped) {
  ASSERT_TRUE(peer::sh("convert " + d + "/src.png -alpha off -colorspace gray -type grayscale " + d + "/g.tga"));
  IMAGE_DATAS im;
  ASSERT_EQ(READ_TGA((d + "/g.tga").c_str(), &im, 0), 0) << IMAGE_Error();
  EXPECT_EQ(im.grayscale, 1);
  EXPECT_EQ(peer::pixels(im), peer::magick_pixels(d + "/g.tga", "gray", "-auto-orient"));
  peer::free_record(im);
  for (const char* opts : {"-colors 40 -type palette", "-colors 40 -type palette -compress RLE"}) {
    ASSERT_TRUE(peer::sh("convert " + d + "/src.png -alpha off " + opts + " " + d + "/m.tga"));
    ASSERT_EQ(READ_TGA((d + "/m.tga").c_str(), &im, 0), 0) << opts << ": " << IMAGE_Error();
    EXPECT_EQ(peer::pixels(im), peer::magick_pixels(d + "/m.tga", "rgba", "-auto-orient")) << opts;
    peer::free_record(im);
  }
}

TEST(Tga, DescriptorBitsOrientTheRows) {
  // 2 x 2, true colour, blue 1, 2 in the first row of the file, 3, 4 in the second.
  const std::vector<uint8_t> body = {1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0};
  struct Case {
    uint8_t desc;
    std::vector<uint8_t> blues;  // B of the top-down record
  } cases[] = {{0x00, {3, 4, 1, 2}}, {0x20, {1, 2, 3, 4}}, {0x10, {4, 3, 2, 1}}, {0x30, {2, 1, 4, 3}}};
  for (const Case& c : cases) {
    std::vector<uint8_t> f = tga(0, 2, 0, 0, 2, 2, 24, c.desc, body);
    IMAGE_DATAS im;
    ASSERT_EQ(READ_TGA_FROM_MEM(f.data(), f.size(), &im, 0), 0);
    std::vector<uint8_t> blues;
    for (int i = 0; i < 4; i++) blues.push_back(im.data[4 * i + 2]);
    EXPECT_EQ(blues, c.blues) << int(c.desc);
    peer::free_record(im);
  }
}

// 16-bit pixels (5 bits a channel, blue lowest) widen to RGBA.
TEST(Tga, SixteenBitPixels) {
  std::vector<uint8_t> f = tga(0, 2, 0, 0, 3, 1, 16, 0, {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00});
  IMAGE_DATAS im;
  ASSERT_EQ(READ_TGA_FROM_MEM(f.data(), f.size(), &im, 0), 0) << IMAGE_Error();
  EXPECT_EQ(peer::pixels(im), (std::vector<uint8_t>{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255}));
  EXPECT_EQ(im.alpha, 0);
  peer::free_record(im);
}

TEST(Tga, RunLengthPackets) {
  // 0x80 repeats one pixel once, 0xFF 128 times, 0x7F copies 128 pixels.
  std::vector<uint8_t> body = {0x80, 9, 8, 7, 0xFF, 1, 2, 3, 0x7F};
  for (int i = 0; i < 128; i++) body.insert(body.end(), {uint8_t(i), 0, 0});
  std::vector<uint8_t> f = tga(0, 10, 0, 0, 257, 1, 24, 0, body);
  IMAGE_DATAS im;
  ASSERT_EQ(READ_TGA_FROM_MEM(f.data(), f.size(), &im, 0), 0) << IMAGE_Error();
  EXPECT_EQ(im.data[0], 7);
  EXPECT_EQ(im.data[2], 9);
  EXPECT_EQ(im.data[4 * 1], 3);
  EXPECT_EQ(im.data[4 * 128], 3);
  EXPECT_EQ(im.data[4 * 129 + 2], 0);
  EXPECT_EQ(im.data[4 * 256 + 2], 127);
  peer::free_record(im);
}

// Bad and unsupported files: the loader's code, an empty record, no crash.
TEST(Tga, RefusesBadFiles) {
  std::vector<uint8_t> pal(768, 5);
  std::vector<uint8_t> px(4, 1);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int code;
  } cases[] = {
      {"8-bit true colour", tga(0, 2, 0, 0, 2, 2, 8, 0, px), IMG_ERR_UNSUPPORTED},
      {"8-bit rle true colour", tga(0, 10, 0, 0, 2, 2, 8, 0, {0x83, 1}), IMG_ERR_UNSUPPORTED},
      {"rle palette cut short", tga(1, 9, 256, 24, 2, 2, 8, 0, std::vector<uint8_t>(300, 0)), IMG_ERR_BAD_FORMAT},
      {"raw truncated", tga(0, 2, 0, 0, 4, 4, 24, 0, px), IMG_ERR_BAD_FORMAT},
      {"rle ends early", tga(0, 10, 0, 0, 4, 4, 24, 0, {0x81, 1, 2, 3}), IMG_ERR_BAD_FORMAT},
      {"grey rle", tga(0, 11, 0, 0, 2, 2, 8, 0, {0x83, 1}), IMG_ERR_UNSUPPORTED},
      {"16-bit palette", tga(1, 1, 256, 16, 2, 2, 8, 0, pal), IMG_ERR_UNSUPPORTED},
      {"zero width", tga(0, 2, 0, 0, 0, 2, 24, 0, px), IMG_ERR_BAD_FORMAT},
      {"interleaved", tga(0, 2, 0, 0, 1, 1, 24, 0x40, {1, 2, 3}), IMG_ERR_UNSUPPORTED},
      {"huge rle", tga(0, 10, 0, 0, 16000, 16000, 32, 0, {0xFF, 1, 2, 3, 4}), IMG_ERR_BAD_FORMAT},
      {"header only", std::vector<uint8_t>(10, 0), IMG_ERR_BAD_FORMAT},
  };
  for (const Case& c : cases) {
    TGAImg t;
    EXPECT_EQ(t.LoadFromMem(c.bytes.data(), c.bytes.size()), c.code) << c.name;
    IMAGE_DATAS im;
    im.width = 5;
    EXPECT_EQ(READ_TGA_FROM_MEM(c.bytes.data(), c.bytes.size(), &im, 0), -1) << c.name;
    EXPECT_EQ(im.data, nullptr);
    EXPECT_EQ(im.width, 0);
    EXPECT_NE(IMAGE_Error()[0], 0) << c.name;
  }
  // 0x28 (top-left origin, 8 alpha bits) is the common 32-bit descriptor.
  std::vector<uint8_t> f = tga(0, 2, 0, 0, 1, 1, 32, 0x28, {1, 2, 3, 4});
  IMAGE_DATAS im;
  ASSERT_EQ(READ_TGA_FROM_MEM(f.data(), f.size(), &im, 0), 0);
  EXPECT_EQ(peer::pixels(im), (std::vector<uint8_t>{3, 2, 1, 4}));
  EXPECT_EQ(im.alpha, 1);
  peer::free_record(im);
  EXPECT_EQ(READ_TGA("/nonexistent/x.tga", &im, 0), -1);
}

TEST(Tga, Conversions) {
  std::vector<uint8_t> px = {255, 0, 0, 9, 0, 255, 0, 9, 0, 0, 255, 9, 1, 2, 3, 4};
  IMAGE_DATAS im = peer::record(px, 4, 1, 0, 0);
  ASSERT_EQ(CNV_COMPONENT(&im, 4), 0);
  EXPECT_EQ(peer::pixels(im), (std::vector<uint8_t>{76, 150, 28, 1}));
  EXPECT_EQ(im.grayscale, 1);
  EXPECT_EQ(CNV_COMPONENT(&im, 0), -1);  // already grey
  peer::free_record(im);

  std::vector<uint8_t> wide(4 * 2 * 4);
  for (size_t i = 0; i < wide.size(); i += 4) wide[i] = uint8_t(i / 4);
  for (int larger : {1, 0}) {
    IMAGE_DATAS s = peer::record(wide, 4, 2, 0, 0);
    ASSERT_EQ(CNV_SQUARED(&s, larger), 0);
    std::vector<uint8_t> reds;
    for (int i = 0; i < s.width * s.height; i++) reds.push_back(s.data[4 * i]);
    if (larger) EXPECT_EQ(reds, (std::vector<uint8_t>{0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 6, 7, 4, 5, 6, 7}));
    else EXPECT_EQ(reds, (std::vector<uint8_t>{0, 2, 4, 6}));
    peer::free_record(s);
  }
}

TEST(Tga, NonNativeWords) {
  std::string path = peer::dir("tga_words") + "/w.bin";
  FILE* f = fopen(path.c_str(), "wb+");
  TGA_SetNonNativeReadWrite();
  TGA_StoreWord(0x1234, f);
  TGA_StoreInt(0x11223344u, f);
  TGA_SetNativeReadWrite();
  TGA_StoreWord(0x1234, f);
  fseek(f, 0, SEEK_SET);
  EXPECT_EQ(TGA_GetWord(f), 0x3412);
  fclose(f);
  EXPECT_EQ(peer::load(path), (std::vector<uint8_t>{0x12, 0x34, 0x11, 0x22, 0x33, 0x44, 0x34, 0x12}));
}

}  // namespace
