#include "scene/texture_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "scene/classQOR.h"
#include "scene/loader_threads.h"
#include "scene/texture_prep.h"
#include "tests/scene/scene_peer.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(TexturePool, WorkerCountPerCoreCount) {
  const int cases[][2] = {{1, 2}, {2, 2}, {4, 2}, {5, 2}, {6, 3}, {7, 3}, {16, 8}, {64, 32}, {200, 32}};
  for (const auto& c : cases) EXPECT_EQ(LoadTextureWorkers(c[0]), c[1]) << c[0] << " cores";
}

class Pool : public testing::Test {
 protected:
  std::unique_ptr<QOR> scene = std::make_unique<QOR>();
  // An RGBA and an RGB picture of 24 x 20, written by python once.
  static Bytes rgba, rgb;
  static void SetUpTestSuite() {
    std::string d = speer::scratch("texture_pool");
    speer::save(d + "/a.raw", speer::pattern(24, 20, 4));
    speer::save(d + "/b.raw", speer::pattern(24, 20, 3));
    speer::py("png " + d + "/a.raw 24 20 " + d + "/a.png");
    speer::py("png " + d + "/b.raw 24 20 " + d + "/b.png 3");
    rgba = speer::load(d + "/a.png");
    rgb = speer::load(d + "/b.png");
  }
  void SetUp() override {
    ASSERT_FALSE(rgba.empty() || rgb.empty()) << "python3 did not write the pictures";
    RawCacheOff();
  }
  void TearDown() override {
    LoaderJobLimit = qor::JOB_NO_LIMIT;
    for (InfoTexture* table : {scene->Textures, scene->BumpTextures})
      for (int i = 0; i < QOR_TEXTURE_SLOTS; i++)
        for (uint8_t* p : {table[i].pixels, table[i].png, table[i].jp2, table[i].glowPixels, table[i].normalMap}) free(p);
  }
  void Fill(int n, const Bytes& png) {
    InfoTexture& t = scene->Textures[n];
    t.used = 1;
    free(t.png);
    t.png = (uint8_t*)malloc(png.size());
    memcpy(t.png, png.data(), png.size());
    t.pngSize = (uint32_t)png.size();
    t.powerType = 1;
  }
};

Bytes Pool::rgba, Pool::rgb;

TEST_F(Pool, RunsEverySlotInUseAndCopiesTheStatusWords) {
  scene->GlowTextures = 1;
  for (int n = 0; n < 120; n += 3) Fill(n, rgba);
  scene->TextureStatus[3] = 0x10001;  // stays compressed: no glow copy
  EXPECT_EQ(LoadTextureRun(scene.get(), LOAD_TEXTURES, 0, 0), 0);
  for (int n = 0; n < 120; n++) {
    const InfoTexture& t = scene->Textures[n];
    if (n % 3) {
      EXPECT_EQ(t.pixels, nullptr);
      continue;
    }
    EXPECT_EQ(t.width * 100 + t.height, 2420) << "slot " << n;
    EXPECT_EQ(t.glowPixels == nullptr, n == 3) << "slot " << n;
  }
  EXPECT_EQ(scene->Textures[3].detailFlags, 1);
}

TEST_F(Pool, EmptyRunAndMergeRunStartAndStopTheWorkers) {
  EXPECT_EQ(LoadTextureRun(scene.get(), LOAD_TEXTURES, 0, 0), 0);
  Fill(5, rgba);
  Fill(20, rgba);
  // A merge prepares only the slots it loaded.
  EXPECT_EQ(LoadTextureRun(scene.get(), LOAD_TEXTURES, 0, 10), 0);
  EXPECT_EQ(scene->Textures[5].pixels, nullptr);
  EXPECT_NE(scene->Textures[20].pixels, nullptr);
}

// On the calling thread alone, one job at a time, and as many as the pool
// runs.
TEST_F(Pool, SlotsAreDoneWhateverTheJobLimit) {
  for (int limit : {0, 1, qor::JOB_NO_LIMIT}) {
    LoaderJobLimit = limit;
    for (int n = 0; n < 30; n++) {
      free(scene->Textures[n].pixels);
      scene->Textures[n].pixels = nullptr;
      Fill(n, rgba);
    }
    EXPECT_EQ(LoadTextureRun(scene.get(), LOAD_TEXTURES, 0, 0), 0);
    for (int n = 0; n < 30; n++) EXPECT_NE(scene->Textures[n].pixels, nullptr) << "slot " << n;
  }
}

TEST_F(Pool, FailedCopiesAreCountedAndKeepAPlaceholder) {
  Fill(1, rgba);
  Fill(2, Bytes{1, 2, 3});
  EXPECT_EQ(LoadTextureRun(scene.get(), LOAD_TEXTURES, 0, 0), 1);
  EXPECT_EQ(scene->Textures[2].width, 8);
  EXPECT_NE(scene->Textures[2].pixels, nullptr);
}

TEST_F(Pool, UnpackTextureDecodesASlotOnceAndFillsItsOpacity) {
  Fill(7, rgb);
  scene->Textures[7].opacity = 50;
  scene->BumpTextures[7].used = 1;
  scene->BumpTextures[7].width = scene->BumpTextures[7].height = 8;
  EXPECT_TRUE(scene->UnpackTexture(7));
  const InfoTexture& t = scene->Textures[7];
  ASSERT_NE(t.pixels, nullptr);
  EXPECT_EQ(t.hasAlpha, 0);
  for (int i = 0; i < t.width * t.height; i++) ASSERT_EQ(t.pixels[4 * i + 3], 127) << i;
  EXPECT_EQ(scene->BumpTextures[7].used, 0) << "the bump map of the same number was prepared";
  EXPECT_FALSE(scene->UnpackTexture(7));
  EXPECT_FALSE(scene->UnpackTexture(8)) << "not in use";
  EXPECT_FALSE(scene->UnpackTexture(-1));
  EXPECT_FALSE(scene->UnpackTexture(448));
  // A damaged package's opacity above 100 per cent gives opaque pixels, not
  // a wrapped alpha (200 per cent wrapped to 254, 101 to 1).
  for (int percent : {101, 200, 255}) {
    const int slot = 9 + (percent & 3);
    Fill(slot, rgb);
    scene->Textures[slot].opacity = (uint8_t)percent;
    ASSERT_TRUE(scene->UnpackTexture(slot)) << percent;
    const InfoTexture& o = scene->Textures[slot];
    ASSERT_NE(o.pixels, nullptr);
    for (int i = 0; i < o.width * o.height; i++) ASSERT_EQ(o.pixels[4 * i + 3], 255) << percent << " at " << i;
  }
}

TEST_F(Pool, UnpackTextureRacesDecodeEachSlotOnce) {
  for (int n = 0; n < 16; n++) Fill(n, rgba);
  std::atomic<int> decoded{0};
  std::vector<pthread_t> threads(8);
  struct Arg { QOR* s; std::atomic<int>* d; } arg{scene.get(), &decoded};
  for (pthread_t& t : threads)
    pthread_create(&t, nullptr, [](void* p) -> void* {
      Arg* a = (Arg*)p;
      for (int n = 0; n < 16; n++) a->d->fetch_add(a->s->UnpackTexture(n, 0));
      return nullptr;
    }, &arg);
  for (pthread_t& t : threads) pthread_join(t, nullptr);
  EXPECT_EQ(decoded.load(), 16);
}

}  // namespace
