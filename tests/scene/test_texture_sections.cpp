// The texture, bump map and lightmap sections: packages written by the
// writer load back into slots and atlas tiles that read back from the GPU
// as the peers decode the same copies; refused values stop the load with
// their message.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "gl_scene.h"
#include "mesh/object3d.h"
#include "scene/classQOR.h"
#include "scene/load_flags.h"
#include "scene/slots_internal.h"
#include "scene_fixture.h"
#include "scene_peer.h"
#include "tests/support/peer_server.h"
#include "tests/support/support.h"

using scenetest::gpu_texture;
using scenetest::TestScene;

namespace {

std::vector<char> saved(TestScene& t, bool lighting, int jpeg, bool pack, int flags, const std::string& name) {
  return scenetest::SavedBytes(t.s(), lighting, jpeg, pack, flags, name);
}

// The loads make no effect slots: the sections do not touch them, and
// building them is most of a load's time.
struct TextureSectionLoad {
  std::unique_ptr<QOR> q = std::make_unique<QOR>();
  bool load(const std::vector<char>& bytes, uint32_t flags = 0) {
    q->Load("memory", bytes.data(), (int)bytes.size(), flags | LOAD_NO_EFFECTS);
    return q->LoadError[0] == 0;
  }
  ~TextureSectionLoad() { q->Clean(); }
};

class Sections : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!scenetest::gl_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
    Render.FreeAllTextures();
    Render.ReleaseLightmaps();
  }
  void TearDown() override {
    Render.FreeAllTextures();
    Render.ReleaseLightmaps();
    SetLightMapSize(16);
  }
};

std::vector<uint8_t> rgb_of(const std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) out.insert(out.end(), rgba.begin() + i, rgba.begin() + i + 3);
  return out;
}

}  // namespace

TEST_F(Sections, PngTexturesRoundTripAndReadBackThroughGL) {
  TestScene t;
  t.s().TextureLoadMode = 1;  // glow copies
  t.s().BumpSlotValue = 1;    // header byte 358 nonzero: pixels stay
  const std::vector<uint8_t> source(t.s().Textures[3].pixels, t.s().Textures[3].pixels + 40 * 40 * 4);
  const std::string dir = speer::scratch("png_round_trip");
  speer::save(dir + "/t3.png", std::vector<uint8_t>(t.s().Textures[3].png, t.s().Textures[3].png + t.s().Textures[3].pngSize));
  TextureSectionLoad l;
  ASSERT_TRUE(l.load(saved(t, true, 0, false, 0, "png_textures.qor"))) << l.q->LoadError;
  const InfoTexture& s = l.q->Textures[3];
  ASSERT_EQ(s.used, 1);
  ASSERT_EQ(s.width, 40);
  EXPECT_EQ(s.opacity, 80);
  EXPECT_EQ(s.powerType, 3);
  EXPECT_EQ(s.powerFactors, 0x123);
  EXPECT_EQ(s.animation, 7);
  ASSERT_NE(s.pixels, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(s.pixels, s.pixels + source.size()), source);
  if (speer::have("convert")) {
    ASSERT_TRUE(speer::sh("convert " + dir + "/t3.png -depth 8 rgba:" + dir + "/t3.rgba"));
    EXPECT_EQ(speer::load(dir + "/t3.rgba"), source);  // libpng through ImageMagick
  }
  int w = 0, h = 0;
  EXPECT_EQ(gpu_texture(Render.Textures, 3, &w, &h), source);
  EXPECT_EQ(w, 40);
  // Glow mode 3, gains 3, 2, 1 for red, green, blue.
  const std::vector<uint8_t> glow = gpu_texture(Render.Textures, 3 + TEX_GLOW);
  ASSERT_EQ(glow.size(), source.size());
  for (size_t i = 0; i < source.size(); i += 4) {
    EXPECT_EQ(glow[i], std::min(3 * source[i] >> 2, 255));
    EXPECT_EQ(glow[i + 2], std::min(1 * source[i + 2] >> 2, 255));
  }
  EXPECT_TRUE(Render.IsActiveTexture(0));
  EXPECT_EQ(s.detailFlags & DETAIL_RELEASE, 0);

  // Header byte 358 zero: every slot ends without its CPU pixels.
  t.s().BumpSlotValue = 0;
  TextureSectionLoad released;
  ASSERT_TRUE(released.load(saved(t, true, 0, false, 0, "png_released.qor")));
  EXPECT_EQ(released.q->Textures[3].pixels, nullptr);
  EXPECT_NE(released.q->Textures[3].detailFlags & DETAIL_RELEASE, 0);
  EXPECT_EQ(gpu_texture(Render.Textures, 3), source);
  // Load flag 0x8000: no glow copies.
  Render.FreeAllTextures();
  TextureSectionLoad noGlow;
  ASSERT_TRUE(noGlow.load(saved(t, true, 0, false, 0, "png_no_glow.qor"), 0x8000));
  EXPECT_TRUE(Render.IsActiveTexture(3));
  EXPECT_FALSE(Render.IsActiveTexture(3 + TEX_GLOW));
}

TEST_F(Sections, Jpeg2000TexturesEqualOpjDecompress) {
  if (!speer::have("opj_decompress") || !speer::have("convert")) QOR_SKIP_OR_FAIL("OpenJPEG tools missing");
  TestScene t;
  t.s().BumpSlotValue = 1;
  TextureSectionLoad l;
  ASSERT_TRUE(l.load(saved(t, true, 1, false, 0, "j2k_textures.qor"))) << l.q->LoadError;
  const InfoTexture& s = l.q->Textures[3];
  ASSERT_NE(s.jp2, nullptr);
  EXPECT_EQ(s.storageKind, 2);
  const std::string dir = speer::scratch("j2k_round_trip");
  speer::save(dir + "/t.jp2", std::vector<uint8_t>(s.jp2, s.jp2 + s.jp2Size));
  ASSERT_TRUE(speer::sh("opj_decompress -i " + dir + "/t.jp2 -o " + dir + "/t.ppm >/dev/null"));
  ASSERT_TRUE(speer::sh("convert " + dir + "/t.ppm -depth 8 rgb:" + dir + "/t.rgb"));
  const std::vector<uint8_t> peer = speer::load(dir + "/t.rgb");
  ASSERT_EQ(peer.size(), 40u * 40 * 3);
  ASSERT_NE(s.pixels, nullptr);
  EXPECT_EQ(rgb_of(std::vector<uint8_t>(s.pixels, s.pixels + 40 * 40 * 4)), peer);
  EXPECT_EQ(rgb_of(gpu_texture(Render.Textures, 3)), peer);
  // The bump slot of 40 x 40 texels came as JPEG 2000 too and made its
  // normal map.
  EXPECT_EQ(l.q->BumpTextures[3].used, 1);
  EXPECT_TRUE(Render.IsActiveTexture(3 + TEX_NORMAL_MAP));
}

TEST_F(Sections, RawTexturesUploadAsReadAndKeepTheirPixels) {
  TestScene t;
  TextureSectionLoad l;
  ASSERT_TRUE(l.load(saved(t, true, 0, false, QOR_SAVE_RAW_TEXTURES, "raw_textures.qor"), 0x80000))
      << l.q->LoadError;
  const InfoTexture& s = l.q->Textures[3];
  ASSERT_NE(s.pixels, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(s.pixels, s.pixels + 40 * 40 * 4),
            std::vector<uint8_t>(t.s().Textures[3].pixels, t.s().Textures[3].pixels + 40 * 40 * 4));
  EXPECT_EQ(gpu_texture(Render.Textures, 3).size(), 40u * 40 * 4);
  EXPECT_EQ(l.q->TextureUnpacked[3], 1);
  EXPECT_EQ(l.q->DeferredPending, 0);  // raw packages are never deferred
  // The raw bump field waits with the deferred flag, and makes its derived
  // textures without it.
  EXPECT_EQ(l.q->BumpTextures[3].width, 40);
  EXPECT_NE(l.q->BumpTextures[3].pixels, nullptr);
  EXPECT_FALSE(Render.IsActiveTexture(3 + TEX_NORMAL_MAP));
  TextureSectionLoad now;
  ASSERT_TRUE(now.load(saved(t, true, 0, false, QOR_SAVE_RAW_TEXTURES, "raw_now.qor")));
  EXPECT_TRUE(Render.IsActiveTexture(3 + TEX_NORMAL_MAP));
}

// The upload pass for one slot: which images are reduced, and the reduction
// against the point-sampled copy computed by python3.
TEST_F(Sections, BigCompressedSlotsGoUpReducedToTheirPointSampledCopy) {
  struct Case {
    int w, h, state;
    bool reduced;
  } cases[] = {{1100, 1030, 1, true}, {2048, 1000, 1, false}, {1024, 1200, 1, false}, {1100, 1030, 0, false}};
  const std::string dir = speer::scratch("reduce");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    Render.FreeAllTextures();
    auto q = std::make_unique<QOR>();
    q->GlowTextures = 1;
    InfoTexture& s = q->Textures[9];
    s.used = 1;
    s.opacity = 100;
    s.hasAlpha = 1;
    s.width = c.w;
    s.height = c.h;
    const std::vector<uint8_t> px = speer::pattern(c.w, c.h, 4);
    s.pixels = (uint8_t*)malloc(px.size());
    memcpy(s.pixels, px.data(), px.size());
    q->TextureStatus[9] = c.state;
    UploadTextureSlot(*q, 9, 0);
    int w = 0, h = 0;
    const std::vector<uint8_t> gpu = gpu_texture(Render.Textures, 9, &w, &h);
    EXPECT_EQ(s.fullDetail, c.reduced ? 0 : 1);
    EXPECT_EQ(s.detailFlags & DETAIL_REDUCED, c.reduced ? 1 : 0);
    EXPECT_EQ(w, c.reduced ? REDUCED_SIDE : c.w);
    if (c.reduced) {
      speer::save(dir + "/in.raw", px);
      ASSERT_EQ(qor_peer::Run(QOR_SOURCE_DIR "/tests/scene/normalmap_reference.py",
                                  "reduce " + dir + "/in.raw " + std::to_string(c.w) + " " + std::to_string(c.h) +
                                      " 4 " + dir + "/out.raw")
                    .status,
                0);
      const std::vector<uint8_t> ref = speer::load(dir + "/out.raw");
      EXPECT_EQ(gpu, ref);
      EXPECT_EQ(std::vector<uint8_t>(s.reducedPixels, s.reducedPixels + ref.size()), ref);
      EXPECT_EQ(q->SlotDecodedImages[0][9], s.pixels);
    } else {
      EXPECT_EQ(gpu, px);
    }
    // No glow image was prepared: the glow texture is the texture itself.
    EXPECT_EQ(Render.Textures->get(9 + TEX_GLOW)->Id, Render.Textures->get(9)->Id);
    q->Clean();
  }
}

TEST_F(Sections, LightmapsLoadIntoTheAtlasTileByTile) {
  TestScene t;
  QOR& src = t.s();
  src.nbLightmaps = 10;  // above 8: format 5 patches only what faces use
  for (int i = 1; i < 10; i++) {
    src.Lightmaps[i].factor = i % 3 == 0 ? 1 : i % 3 == 1 ? 2 : 4;
    const int d = src.Lightmaps[i].factor * 16 / 4;
    free(src.Lightmaps[i].pixels);
    src.Lightmaps[i].pixels = (uint8_t*)malloc((size_t)d * d * 4);
    for (int p = 0; p < d * d * 4; p++) src.Lightmaps[i].pixels[p] = (uint8_t)(p * 3 + i * 40);
  }
  for (bool pack : {true, false}) {
    SCOPED_TRACE(pack ? "format 3" : "format 5");
    Render.ReleaseLightmaps();
    TextureSectionLoad l;
    ASSERT_TRUE(l.load(saved(t, true, 0, pack, 0, pack ? "lm3.qor" : "lm5.qor"))) << l.q->LoadError;
    EXPECT_EQ(l.q->Header.LightmapsMode, pack ? 3 : 5);
    ASSERT_EQ(Render.Atlas->LightmapTiles.count, 10);
    EXPECT_EQ(Render.Atlas->Tile(0)->page, LIGHTMAP_CACHE_PAGES);
    for (int i = 0; i < 10; i++) {
      const CLightmap* tile = Render.Atlas->Tile(i);
      ASSERT_NE(tile, nullptr);
      const int d = SIZE_LIGHTMAPS * tile->width / 4;
      if (i > 0) {
        EXPECT_EQ(tile->width, src.Lightmaps[i].factor) << i;
      }
      int pw = 0;
      const std::vector<uint8_t> page = gpu_texture(Render.Lightmaps, tile->page, &pw);
      ASSERT_EQ(pw, TILE_LIGHTMAPS);
      const int x0 = SIZE_LIGHTMAPS * tile->tileX + SIZE_LIGHTMAPS * tile->offsetX / 4;
      const int y0 = SIZE_LIGHTMAPS * tile->tileY + SIZE_LIGHTMAPS * tile->offsetY / 4;
      // Format 5 leaves lightmaps 8 and 9 (no face names them) unpatched.
      const bool patched = pack || i < 8;
      for (int y = 0; y < d; y++)
        for (int x = 0; x < d; x++)
          for (int c = 0; c < 3; c++) {
            const uint8_t want = patched && src.Lightmaps[i].pixels ? src.Lightmaps[i].pixels[(y * d + x) * 4 + c] : 0;
            ASSERT_EQ(page[((size_t)(y0 + y) * TILE_LIGHTMAPS + x0 + x) * 4 + c], want) << i << " " << x << "," << y;
          }
      ASSERT_NE(l.q->Lightmaps[i].pixels, nullptr);
    }
  }
}

TEST_F(Sections, NoLightmapsLeaveTheAtlasAndMergeLoadsReleaseIt) {
  TestScene t;
  t.s().nbLightmaps = 0;
  TextureSectionLoad none;
  Render.SetParams(PARAM_LIGHTMAP_PAGES, 1);
  Render.BeginLightmapsCache(0, 0, 0);
  ASSERT_TRUE(none.load(saved(t, true, 0, false, 0, "lm_none.qor"))) << none.q->LoadError;
  EXPECT_EQ(none.q->Header.LightmapsMode, 0);
  EXPECT_EQ(none.q->Header.PrecalcMode, 0);
  EXPECT_EQ(Render.Atlas->LightmapTiles.count, 1);

  TestScene u;
  TextureSectionLoad m;
  m.q->MergeLoad = 1;
  const std::vector<char> bytes = saved(u, true, 0, false, 0, "lm_merge.qor");
  SetLightMapSize(32);
  ASSERT_TRUE(m.load(bytes)) << m.q->LoadError;
  // The lightmap section reads past the merged pages; the world objects
  // section then releases the scene's pages and clears the lit-copy version.
  EXPECT_EQ(Render.Atlas->LightmapTiles.count, 0);
  EXPECT_EQ(m.q->Header.PrecalcMode, 0);
  EXPECT_EQ(SIZE_LIGHTMAPS, 16);  // the file's size is still taken
}

namespace {

// The package with the bytes at the first place of `find` replaced.
std::vector<char> patched(std::vector<char> bytes, const std::vector<uint8_t>& find, size_t at,
                          const std::vector<uint8_t>& put) {
  auto it = std::search(bytes.begin(), bytes.end(), find.begin(), find.end());
  EXPECT_NE(it, bytes.end());
  if (it != bytes.end()) std::copy(put.begin(), put.end(), it + (long)at);
  return bytes;
}

}  // namespace

TEST_F(Sections, RefusedValuesStopTheLoadWithTheirMessage) {
  TestScene t;
  const std::vector<char> raw = saved(t, true, 0, false, QOR_SAVE_RAW_TEXTURES, "refused_raw.qor");
  const std::vector<char> lm = saved(t, true, 0, false, 0, "refused_lm.qor");
  // Slot 0's raw record: index 0, animation 7, opacity 80, glow 3 / 0x123, 8 x 8.
  const std::vector<uint8_t> record = {0, 0, 0, 0, 7, 0, 0, 0, 80, 3, 0x23, 1, 8, 0, 0, 0, 8, 0, 0, 0};
  // The lightmap section: side 16, two lightmaps, the first of size 4.
  const std::vector<uint8_t> lightmaps = {16, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0};
  // Slot 0's stored record from its opacity on, and bump slot 3 (40 x 40).
  const std::vector<uint8_t> stored = {80, 3, 0x23, 1};
  const std::vector<uint8_t> bump = {3, 0, 0, 0, 40, 0, 0, 0, 40, 0, 0, 0};
  const struct {
    const std::vector<char>* base;
    const std::vector<uint8_t>* find;
    size_t at;
    std::vector<uint8_t> put;
    const char* message;
  } cases[] = {
      {&raw, &record, 0, {0xC0, 1, 0, 0}, "a texture slot number is out of range"},
      // 65536 x 65536 x 4 wraps to 0 in 32 bits.
      {&raw, &record, 12, {0, 0, 1, 0, 0, 0, 1, 0}, "a raw texture is larger than the package"},
      {&lm, &lightmaps, 0, {3, 0, 0, 0}, "the lightmap size is out of range"},
      {&lm, &lightmaps, 0, {0, 1, 0, 0}, "the lightmap size is larger than an atlas page"},
      {&lm, &lightmaps, 8, {8, 0, 0, 0}, "a lightmap size factor is not 1, 2 or 4"},
      {&lm, &lightmaps, 4, {0, 0x20, 0, 0}, "the lightmap count exceeds the table"},
      {&lm, &stored, 4, {0xF0, 0xFF, 0xFF, 0x7F}, "a stored texture is longer than the package"},
      {&lm, &bump, 0, {0xC0, 1, 0, 0}, "a bump map slot number is out of range"},
      {&lm, &bump, 4, {0, 0, 1, 0, 0, 0, 1, 0}, "a bump map is larger than the package"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    TextureSectionLoad l;
    EXPECT_FALSE(l.load(patched(*c.base, *c.find, c.at, c.put)));
    EXPECT_NE(strstr(l.q->LoadError, c.message), nullptr) << l.q->LoadError;
    EXPECT_EQ(l.q->Textures[0].used, 0);
  }
}
