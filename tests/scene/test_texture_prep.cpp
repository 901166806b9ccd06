#include "scene/texture_prep.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/inflate.h"
#include "tests/scene/scene_peer.h"
#include "tests/support/support.h"

namespace {

using Bytes = std::vector<uint8_t>;

IMAGE_DATAS Image(int w, int h, int ch, uint8_t fill = 0) {
  IMAGE_DATAS im;
  im.width = w;
  im.height = h;
  im.grayscale = ch == 1;
  im.data = (uint8_t*)malloc((size_t)w * h * ch);
  memset(im.data, fill, (size_t)w * h * ch);
  return im;
}

// ---- reduction --------------------------------------------------------------

struct ReduceCase {
  int w, h;
  unsigned flags;
  int W, H;  // 0: left as it was
};

TEST(ReDim, SizesForTheReductionFlags) {
  const ReduceCase cases[] = {
      {4096, 4096, LOAD_REDUCE_128, 256, 256},
      {2048, 2048, LOAD_REDUCE_128, 128, 128},
      {2048, 2048, LOAD_REDUCE_128 | LOAD_REDUCE_256, 256, 256},
      {300, 100, LOAD_REDUCE_256, 0, 0},
      {1000, 600, LOAD_HALVE, 500, 300},
      {1000, 600, LOAD_HALVE | LOAD_REDUCE_128, 500, 300},
      {1024, 512, LOAD_REDUCE_128, 128, 128},
      {256, 1000, LOAD_HALVE, 0, 0},
      {128, 128, LOAD_REDUCE_128, 0, 0},
      {2000, 2000, LOAD_REDUCE_1024, 1024, 1024},
      {1024, 1024, LOAD_REDUCE_1024, 0, 0},
      {5000, 4100, LOAD_REDUCE_1024, 2048, 2048},
      {600, 600, LOAD_REDUCE_512, 512, 512},
      {600, 600, 0, 0, 0},
  };
  for (const ReduceCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " flags " << std::hex << c.flags);
    IMAGE_DATAS im = Image(c.w, c.h, 1);
    uint8_t* before = im.data;
    uint8_t* r = ReDim(&im, c.flags);
    if (c.W == 0) {
      EXPECT_EQ(r, nullptr);
      EXPECT_EQ(im.data, before);
      EXPECT_EQ(im.width, c.w);
    } else {
      EXPECT_EQ(r, im.data);
      EXPECT_EQ(im.width, c.W);
      EXPECT_EQ(im.height, c.H);
    }
    free(im.data);
  }
}

// ---- glow copies ------------------------------------------------------------

TEST(Glow, CurvesMatchPythonAndModeThreeUsesItsGains) {
  std::string out = speer::python("glow");
  std::vector<int> want;
  for (char* p = out.data(); *p;) {
    char* end;
    long v = strtol(p, &end, 10);
    if (end == p) break;
    want.push_back((int)v);
    p = end;
  }
  ASSERT_EQ(want.size(), 512u);
  for (int v = 0; v < 256; v++) {
    EXPECT_EQ(GLOW_CURVE_CUBE[v], want[v]) << v;
    EXPECT_EQ(GLOW_CURVE_SQUARE[v], want[256 + v]) << v;
  }
  IMAGE_DATAS im = Image(2, 1, 4);
  const uint8_t px[8] = {200, 100, 50, 77, 255, 128, 16, 9};
  memcpy(im.data, px, 8);
  uint8_t* g3 = OverglowTexture(&im, 0x048, 3);
  ASSERT_NE(g3, nullptr);
  const uint8_t want3[4] = {255, 100, 0, 77};
  EXPECT_EQ(memcmp(g3, want3, 4), 0);
  uint8_t* g1 = OverglowTexture(&im, 0, 1);
  EXPECT_EQ(g1[4], 253);
  EXPECT_EQ(g1[5], 32);
  EXPECT_EQ(g1[7], 9);
  uint8_t* g2 = OverglowTexture(&im, 0, 2);
  EXPECT_EQ(g2[4], 254);
  EXPECT_EQ(g2[6], 1);
  EXPECT_EQ(OverglowTexture(&im, 0x048, 0), nullptr);
  EXPECT_EQ(OverglowTexture(&im, 0x048, 4), nullptr);
  free(g1);
  free(g2);
  free(g3);
  free(im.data);
}

// ---- slot work against decoders and reductions made elsewhere ----------------

class SlotWork : public testing::Test {
 protected:
  std::string dir = speer::scratch("slot_work");
  void SetUp() override { RawCacheOff(); }
  void TearDown() override { RawCacheOff(); }

  Bytes Pattern(int w, int h, int ch) { return speer::pattern(w, h, ch); }
  // The reduction of src to W x H, by python.
  Bytes Reduced(const Bytes& src, int w, int h, int ch, int W, int H) {
    std::string in = dir + "/in.raw", out = dir + "/out.raw";
    speer::save(in, src);
    EXPECT_TRUE(speer::py("reduce " + in + " " + std::to_string(w) + " " + std::to_string(h) + " " +
                          std::to_string(ch) + " " + std::to_string(W) + " " + std::to_string(H) + " " + out));
    return speer::load(out);
  }
  // A slot holding a malloc'd copy of bytes as its PNG (or packed) copy.
  static void Hold(InfoTexture& slot, uint8_t*& field, uint32_t& size, const Bytes& b) {
    field = (uint8_t*)malloc(b.size());
    memcpy(field, b.data(), b.size());
    size = (uint32_t)b.size();
    slot.used = 1;
  }
  static void Release(InfoTexture& s) {
    for (uint8_t* p : {s.pixels, s.png, s.jp2, s.glowPixels, s.normalMap}) free(p);
    s = InfoTexture();
  }
  static Bytes Pixels(const InfoTexture& s, int ch) {
    return s.pixels ? Bytes(s.pixels, s.pixels + (size_t)s.width * s.height * ch) : Bytes();
  }
};

TEST_F(SlotWork, PngTextureDecodesAndReducesAsThePythonReference) {
  const int w = 300, h = 260;
  Bytes raw = Pattern(w, h, 4);
  speer::save(dir + "/t.raw", raw);
  ASSERT_TRUE(speer::py("png " + dir + "/t.raw 300 260 " + dir + "/t.png"));
  Bytes png = speer::load(dir + "/t.png");
  const struct { unsigned flags; int W, H; } cases[] = {
      {0, w, h}, {LOAD_HALVE, 150, 130}, {LOAD_REDUCE_128, 128, 128}, {LOAD_REDUCE_256, 256, 256}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << std::hex << c.flags);
    InfoTexture slot{};
    Hold(slot, slot.png, slot.pngSize, png);
    slot.powerType = 2;
    EXPECT_TRUE(ProcessTexture(nullptr, &slot, (int)c.flags, 1));
    ASSERT_EQ(slot.width, c.W);
    ASSERT_EQ(slot.height, c.H);
    EXPECT_EQ(slot.hasAlpha, 1);
    Bytes want = c.flags ? Reduced(raw, w, h, 4, c.W, c.H) : raw;
    EXPECT_TRUE(Pixels(slot, 4) == want);
    ASSERT_NE(slot.glowPixels, nullptr);
    EXPECT_EQ(slot.glowPixels[0], GLOW_CURVE_SQUARE[slot.pixels[0]]);
    Release(slot);
  }
}

TEST_F(SlotWork, Jpeg2000BumpMapDecodesAsOpjDecompress) {
  if (!speer::have("opj_compress") || !speer::have("opj_decompress")) QOR_SKIP_OR_FAIL("OpenJPEG tools missing");
  const int w = 300, h = 280;
  speer::save(dir + "/b.raw", Pattern(w, h, 1));
  ASSERT_TRUE(speer::py("pgm " + dir + "/b.raw 300 280 " + dir + "/b.pgm"));
  ASSERT_TRUE(speer::sh("opj_compress -i " + dir + "/b.pgm -o " + dir + "/b.jp2"));
  ASSERT_TRUE(speer::sh("opj_decompress -i " + dir + "/b.jp2 -o " + dir + "/d.pgm"));
  ASSERT_TRUE(speer::py("unpgm " + dir + "/d.pgm " + dir + "/d.raw"));
  Bytes decoded = speer::load(dir + "/d.raw"), jp2 = speer::load(dir + "/b.jp2");
  int normals = 0;
  HeightFieldNormalMap = [](const uint8_t*, int w, int h) { return (uint8_t*)calloc((size_t)w * h, 4); };
  for (unsigned flags : {0u, (unsigned)LOAD_HALVE}) {
    InfoTexture slot{};
    Hold(slot, slot.jp2, slot.jp2Size, jp2);
    slot.width = w;
    slot.height = h;
    EXPECT_TRUE(ProcessBump(nullptr, &slot, (int)flags));
    Bytes want = flags ? Reduced(decoded, w, h, 1, w / 2, h / 2) : decoded;
    EXPECT_EQ(slot.width, flags ? w / 2 : w);
    Bytes got = Pixels(slot, 1);
    ASSERT_EQ(got.size(), want.size());
    size_t first = 0;
    while (first < got.size() && got[first] == want[first]) first++;
    EXPECT_EQ(first, got.size()) << "first difference at " << first;
    normals += slot.normalMap != nullptr;
    Release(slot);
  }
  HeightFieldNormalMap = nullptr;
  EXPECT_EQ(normals, 2);
}

TEST_F(SlotWork, Jpeg2000TextureDecodesAsOpjDecompress) {
  if (!speer::have("opj_compress") || !speer::have("opj_decompress")) QOR_SKIP_OR_FAIL("OpenJPEG tools missing");
  const int w = 150, h = 140;
  speer::save(dir + "/t.raw", Pattern(w, h, 3));
  ASSERT_TRUE(speer::py("ppm " + dir + "/t.raw 150 140 " + dir + "/t.ppm"));
  ASSERT_TRUE(speer::sh("opj_compress -i " + dir + "/t.ppm -o " + dir + "/t.jp2 -r 20 >/dev/null"));
  ASSERT_TRUE(speer::sh("opj_decompress -i " + dir + "/t.jp2 -o " + dir + "/d.ppm >/dev/null"));
  ASSERT_TRUE(speer::py("unpgm " + dir + "/d.ppm " + dir + "/d.raw"));
  const Bytes decoded = speer::load(dir + "/d.raw"), jp2 = speer::load(dir + "/t.jp2");
  for (unsigned flags : {0u, (unsigned)LOAD_REDUCE_128}) {
    InfoTexture slot{};
    Hold(slot, slot.jp2, slot.jp2Size, jp2);
    slot.opacity = 100;
    EXPECT_TRUE(ProcessTexture(nullptr, &slot, (int)flags, 0));
    EXPECT_EQ(slot.hasAlpha, 0);
    EXPECT_TRUE(Pixels(slot, 4) == (flags ? Reduced(decoded, w, h, 4, 128, 128) : decoded));
    Release(slot);
  }
  // A grey picture becomes RGBA with the slot's opacity as alpha.
  speer::save(dir + "/g.raw", Pattern(40, 30, 1));
  ASSERT_TRUE(speer::py("pgm " + dir + "/g.raw 40 30 " + dir + "/g.pgm"));
  ASSERT_TRUE(speer::sh("opj_compress -i " + dir + "/g.pgm -o " + dir + "/g.jp2 -n 3 >/dev/null"));
  InfoTexture grey{};
  Hold(grey, grey.jp2, grey.jp2Size, speer::load(dir + "/g.jp2"));
  grey.opacity = 50;
  EXPECT_TRUE(ProcessTexture(nullptr, &grey, 0, 0));
  const Bytes g = speer::load(dir + "/g.raw");
  ASSERT_EQ(grey.width * grey.height, 1200);
  EXPECT_EQ(grey.pixels[4 * 7 + 1], g[7]);
  EXPECT_EQ(grey.pixels[4 * 7 + 3], 127);
  Release(grey);
}

TEST_F(SlotWork, PackedHeightFieldsAndSmallBumpMaps) {
  Bytes heights = Pattern(33, 40, 1);
  Inflate* packed = InflateSub(heights.data(), heights.size());
  ASSERT_NE(packed, nullptr);
  Bytes stream(packed->data, packed->data + packed->packed_length);
  FreeInflate(packed);

  InfoTexture slot{};
  Hold(slot, slot.png, slot.pngSize, stream);
  slot.width = 33;
  slot.height = 40;
  EXPECT_TRUE(ProcessBump(nullptr, &slot, 0));
  EXPECT_TRUE(Pixels(slot, 1) == heights);
  Release(slot);

  // Recorded as 32 x 32: emptied without decoding.
  Hold(slot, slot.png, slot.pngSize, stream);
  slot.width = slot.height = 32;
  EXPECT_TRUE(ProcessBump(nullptr, &slot, 0));
  EXPECT_EQ(slot.used, 0);
  EXPECT_EQ(slot.png, nullptr);
  Release(slot);

  // A recorded size larger than the packed data holds: refused, flat field.
  Hold(slot, slot.png, slot.pngSize, stream);
  slot.width = 330;
  slot.height = 400;
  EXPECT_FALSE(ProcessBump(nullptr, &slot, 0));
  EXPECT_EQ(slot.width, 16);
  EXPECT_TRUE(Pixels(slot, 1) == Bytes(256, 0));
  Release(slot);

  // A size whose product passes 32 bits is refused before any allocation.
  Hold(slot, slot.png, slot.pngSize, stream);
  slot.width = 70000;
  slot.height = 70000;
  EXPECT_FALSE(ProcessBump(nullptr, &slot, 0));
  EXPECT_EQ(slot.width, 16);
  Release(slot);

  // The raw form: the height field is already in the pixels.
  slot.pixels = (uint8_t*)malloc(heights.size());
  memcpy(slot.pixels, heights.data(), heights.size());
  slot.used = 1;
  slot.width = 33;
  slot.height = 40;
  EXPECT_TRUE(ProcessBumpW(nullptr, &slot, 0));
  EXPECT_TRUE(Pixels(slot, 1) == heights);
  Release(slot);
  slot.used = 1;
  slot.width = 20;
  slot.height = 32;
  EXPECT_TRUE(ProcessBumpW(nullptr, &slot, 0));
  EXPECT_EQ(slot.used + slot.width, 0);
}

TEST_F(SlotWork, CopiesThatDoNotDecodeGetAPlaceholder) {
  const Bytes junk = {0x89, 'P', 'N', 'G', 1, 2, 3, 4, 5};
  InfoTexture t{};
  Hold(t, t.png, t.pngSize, junk);
  t.powerType = 1;
  EXPECT_FALSE(ProcessTexture(nullptr, &t, LOAD_REDUCE_128, 1));
  EXPECT_EQ(t.width, 8);
  EXPECT_EQ(t.height, 8);
  EXPECT_TRUE(Pixels(t, 4) == Bytes(256, 255));
  EXPECT_EQ(t.glowPixels, nullptr);
  Release(t);

  InfoTexture b{};
  Hold(b, b.jp2, b.jp2Size, junk);
  b.width = b.height = 64;
  EXPECT_FALSE(ProcessBump(nullptr, &b, 0));
  EXPECT_TRUE(Pixels(b, 1) == Bytes(256, 0));
  Release(b);
}

// ---- raw cache --------------------------------------------------------------

TEST_F(SlotWork, CacheKeyAndNameMatchZlibCrc32) {
  Bytes src = Pattern(51, 37, 1);
  speer::save(dir + "/src.bin", src);
  std::string key = speer::python("key " + dir + "/src.bin");
  EXPECT_EQ(std::to_string(RawCacheKey(src.data(), (uint32_t)src.size())), key.substr(0, key.find('\n')));
  ASSERT_EQ(RawCacheInit(dir.c_str()), 0);
  char name[4200];
  ASSERT_TRUE(RawCacheFileName(name, sizeof name, 123456789, 51234, 0));
  EXPECT_EQ(std::string(name), dir + "/RAW/raw12345678951234.dat");
  ASSERT_TRUE(RawCacheFileName(name, sizeof name, 123456789, 51234, LOAD_REDUCE_128 | LOAD_HALVE));
  EXPECT_EQ(std::string(name), dir + "/RAW/raw12345678951234H.dat");
  struct stat st;
  ASSERT_EQ(stat((dir + "/RAW").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(SlotWork, CacheFilesRoundTripAndRefuseWhatDoesNotMatch) {
  ASSERT_EQ(RawCacheInit(dir.c_str()), 0);
  const std::string path = dir + "/RAW/one.dat";
  Bytes px = Pattern(5, 3, 4);
  ASSERT_EQ(RawCacheSave(path.c_str(), 999, px.data(), 5, 3, 1, 1, 0x1234567890ull), 0);
  EXPECT_EQ(speer::load(path).size(), 24u + 60u);
  int w = 0, h = 0, a = 0;
  uint8_t* back = RawCacheLoad(path.c_str(), 999, w, h, a, 1, 0x1234567890ull);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(w * 100 + h * 10 + a, 531);
  EXPECT_EQ(memcmp(back, px.data(), px.size()), 0);
  free(back);

  // Misses: another source length, another key, read as a grey image (its
  // sizes then disagree with the file's length), a file cut short, sizes
  // that overflow.
  EXPECT_EQ(RawCacheLoad(path.c_str(), 998, w, h, a, 1, 0x1234567890ull), nullptr);
  EXPECT_EQ(RawCacheLoad(path.c_str(), 999, w, h, a, 1, 0x1234567891ull), nullptr);
  EXPECT_EQ(RawCacheLoad(path.c_str(), 999, w, h, a, 0, 0x1234567890ull), nullptr);
  Bytes file = speer::load(path);
  speer::save(path, Bytes(file.begin(), file.end() - 1));
  EXPECT_EQ(RawCacheLoad(path.c_str(), 999, w, h, a, 1, 0x1234567890ull), nullptr);
  Bytes huge = file;
  huge[4] = huge[5] = huge[6] = 0xFF, huge[7] = 0x7F;
  speer::save(path, huge);
  EXPECT_EQ(RawCacheLoad(path.c_str(), 999, w, h, a, 1, 0x1234567890ull), nullptr);
  // No temporary files are left behind.
  EXPECT_TRUE(speer::sh("test -z \"$(ls " + dir + "/RAW | grep -v '\\.dat$')\""));
}

TEST_F(SlotWork, SecondLoadReadsTheCacheAndEachReductionHasItsFile) {
  ASSERT_EQ(RawCacheInit(dir.c_str()), 0);
  Bytes raw = Pattern(300, 260, 4);
  speer::save(dir + "/c.raw", raw);
  ASSERT_TRUE(speer::py("png " + dir + "/c.raw 300 260 " + dir + "/c.png"));
  Bytes png = speer::load(dir + "/c.png");
  for (unsigned flags : {0u, (unsigned)LOAD_REDUCE_128}) {
    InfoTexture first{};
    Hold(first, first.png, first.pngSize, png);
    ASSERT_TRUE(ProcessTexture(nullptr, &first, (int)flags, 0));
    char name[4200];
    RawCacheFileName(name, sizeof name, RawCacheKey(png.data(), (uint32_t)png.size()), (uint32_t)png.size(), flags);
    ASSERT_EQ(access(name, R_OK), 0) << name;
    // The cached file is what the next load takes, as it is: plant other
    // pixels of the same size in it and they come back.
    Bytes cached = speer::load(name);
    for (size_t i = 24; i < cached.size(); i++) cached[i] = 7;
    speer::save(name, cached);
    InfoTexture second{};
    Hold(second, second.png, second.pngSize, png);
    second.powerType = 1;
    ASSERT_TRUE(ProcessTexture(nullptr, &second, (int)flags, 1));
    EXPECT_EQ(second.width, first.width);
    EXPECT_TRUE(Pixels(second, 4) == Bytes(cached.begin() + 24, cached.end()));
    EXPECT_EQ(second.glowPixels, nullptr) << "a cache hit makes no glow copy";
    Release(first);
    Release(second);
  }
}

TEST_F(SlotWork, CacheStaysOffForALinkedFolder) {
  const std::string base = dir + "/linked", elsewhere = dir + "/elsewhere";
  ASSERT_TRUE(speer::sh("mkdir -p " + base + " " + elsewhere + " && ln -sfn " + elsewhere + " " + base + "/RAW"));
  EXPECT_EQ(RawCacheInit(base.c_str()), -1);
  EXPECT_EQ(TEMPORARY_DIRECTORY_FOR_FILES_RAW_TEXTURES[0], 0);
  EXPECT_EQ(RawCacheInit(""), -1);
}

}  // namespace
