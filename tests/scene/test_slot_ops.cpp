// Slot operations of a running scene: the raw-pixel side file, detail
// switching between the full image and its 512 x 512 copy, and the slot and
// bump builders that no load path calls, against python3 references.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/maths.h"
#include "gl_scene.h"
#include "scene/classQOR.h"
#include "scene/lighting/lighting.h"
#include "scene/normalmaps.h"
#include "scene/settings.h"
#include "scene/slots_internal.h"
#include "scene_peer.h"
#include "tests/support/peer_server.h"
#include "tests/support/support.h"

using scenetest::gpu_texture;

namespace {

std::vector<uint8_t> bytes_of(int n, int seed) {
  std::vector<uint8_t> v((size_t)n);
  for (int i = 0; i < n; i++) v[(size_t)i] = (uint8_t)(i * 13 + seed * 29 + (i >> 5));
  return v;
}

uint8_t* dup(const std::vector<uint8_t>& v) {
  uint8_t* p = (uint8_t*)malloc(v.size());
  memcpy(p, v.data(), v.size());
  return p;
}

void fill_texture(QOR& q, int n, int w, int h, int seed) {
  InfoTexture& t = q.Textures[n];
  t.used = 1;
  t.width = w;
  t.height = h;
  t.pixels = dup(bytes_of(w * h * 4, seed));
}

void fill_bump(QOR& q, int n, int w, int h, int seed) {
  InfoTexture& b = q.BumpTextures[n];
  b.used = 1;
  b.width = w;
  b.height = h;
  b.pixels = dup(bytes_of(w * h, seed));
}

struct CpuSlots {
  std::unique_ptr<QOR> q = std::make_unique<QOR>();
  CpuSlots() { q->RenderApi = nullptr; }
  // Raw-texture modes keep pixels through a clean: back to 0 so that it frees them.
  ~CpuSlots() {
    q->RawTextureMode = 0;
    q->Clean();
  }
};

// normalmap_reference.py run on the arguments, through the process's one
// session of it; true when it succeeded.
bool reference(const std::string& args) {
  return qor_peer::Run(QOR_SOURCE_DIR "/tests/scene/normalmap_reference.py", args).status == 0;
}

std::vector<uint8_t> field(int w, int h) {
  std::vector<uint8_t> f((size_t)w * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) f[(size_t)y * w + x] = (uint8_t)(x < w / 3 ? 30 : (x * 37 + y * 11) % 200 + 20);
  return f;
}

using speer::expect_near;

}  // namespace

// ---- the raw-pixel side file -------------------------------------------------

TEST(RawData, WriteThenReadRestoresTexturesAndTheBumpsOfTheSameNumbers) {
  CpuSlots s;
  QOR& q = *s.q;
  const std::string path = speer::scratch("raw_data") + "/pixels.raw";
  q.SetParams(QOR_RAW_TEXTURES_KEEP);
  q.SetDumpName(path.c_str());
  fill_texture(q, 2, 5, 3, 1);
  fill_bump(q, 2, 5, 3, 2);
  fill_texture(q, 7, 4, 4, 3);  // no bump: written as 0 x 0
  fill_bump(q, 9, 2, 2, 4);     // a bump without texture is not written
  const std::vector<uint8_t> t2(q.Textures[2].pixels, q.Textures[2].pixels + 60);
  const std::vector<uint8_t> b2(q.BumpTextures[2].pixels, q.BumpTextures[2].pixels + 15);
  const std::vector<uint8_t> t7(q.Textures[7].pixels, q.Textures[7].pixels + 64);
  ASSERT_EQ(q.RawData(0), 0);
  EXPECT_EQ(q.PixelsInMemory, 0);
  EXPECT_EQ(q.Textures[2].pixels, nullptr);
  EXPECT_EQ(q.BumpTextures[2].pixels, nullptr);
  EXPECT_NE(q.BumpTextures[9].pixels, nullptr);
  // Records in slot order: number, size, texels, bump size, heights.
  std::vector<uint8_t> want;
  auto i32 = [&](int32_t v) { want.insert(want.end(), (uint8_t*)&v, (uint8_t*)&v + 4); };
  i32(2), i32(5), i32(3), want.insert(want.end(), t2.begin(), t2.end()), i32(5), i32(3);
  want.insert(want.end(), b2.begin(), b2.end());
  i32(7), i32(4), i32(4), want.insert(want.end(), t7.begin(), t7.end()), i32(0), i32(0);
  EXPECT_EQ(speer::load(path), want);
  ASSERT_EQ(q.RawData(1), 0);
  EXPECT_EQ(q.PixelsInMemory, 1);
  EXPECT_EQ(std::vector<uint8_t>(q.Textures[2].pixels, q.Textures[2].pixels + 60), t2);
  EXPECT_EQ(std::vector<uint8_t>(q.BumpTextures[2].pixels, q.BumpTextures[2].pixels + 15), b2);
  EXPECT_EQ(std::vector<uint8_t>(q.Textures[7].pixels, q.Textures[7].pixels + 64), t7);
  EXPECT_EQ(q.BumpTextures[7].pixels, nullptr);
}

TEST(RawData, RefusesWhatItCannotTrust) {
  const std::string dir = speer::scratch("raw_data_refused");
  auto i32s = [](std::initializer_list<int32_t> v) {
    std::vector<uint8_t> b(v.size() * 4);
    memcpy(b.data(), v.begin(), b.size());
    return b;
  };
  const struct {
    const char* what;
    std::vector<uint8_t> file;
  } cases[] = {
      {"another scene's slot numbers", [&] {
         std::vector<uint8_t> f = i32s({5, 1, 1});
         for (int i = 0; i < 4; i++) f.push_back(9);
         const std::vector<uint8_t> tail = i32s({0, 0});
         f.insert(f.end(), tail.begin(), tail.end());
         return f;
       }()},
      {"texels past the end", i32s({2, 64, 64, 1, 2, 3})},
      {"a size beyond any image", i32s({2, 0x7FFFFFFF, 0x7FFFFFFF, 0, 0})},
      {"a negative size", i32s({2, -4, 4, 0, 0})},
      {"a record cut short", i32s({2})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CpuSlots s;
    QOR& q = *s.q;
    q.RawTextureMode = 1;
    const std::string path = dir + "/side.raw";
    speer::save(path, c.file);
    q.SetDumpName(path.c_str());
    q.Textures[2].used = 1;
    q.Textures[2].width = q.Textures[2].height = 1;
    EXPECT_EQ(q.RawData(1), -1);
  }
  CpuSlots s;
  QOR& q = *s.q;
  fill_texture(q, 1, 2, 2, 5);
  EXPECT_EQ(q.RawData(0), -1);  // no path
  q.SetDumpName((dir + "/kept.raw").c_str());
  EXPECT_EQ(q.RawData(0), 0);  // mode 0 keeps the pixels where they are
  EXPECT_NE(q.Textures[1].pixels, nullptr);
  EXPECT_NE(access((dir + "/kept.raw").c_str(), F_OK), 0);
  q.RawTextureMode = 1;
  q.PixelsInMemory = 0;
  q.SetDumpName((dir + "/no/such/folder.raw").c_str());
  EXPECT_EQ(q.RawData(1), -1);
  EXPECT_EQ(q.RawData(0), -1);
  EXPECT_EQ(q.PixelsInMemory, 0);
  EXPECT_NE(q.Textures[1].pixels, nullptr);
}

TEST(SlotOps, VegetationReloadWithoutVegetationPutsThePrecisionBack) {
  CpuSlots s;
  QOR& q = *s.q;
  for (int high : {1, 0}) {
    if (high) q.SetHighPrecision();
    else q.SetLowPrecision();
    SMALLF = SMALLF2 = SMALLF3 = 5;
    qor_lighting::ShadowMapsVegetalsReload(q);
    EXPECT_FLOAT_EQ(SMALLF, high ? 0.000001f : 0.00001f);
    EXPECT_FLOAT_EQ(SMALLF3, high ? 0.001f : 0.01f);
  }
}

TEST(SlotOps, InitTextureAndInitBumpCopyOnlyWhatTheCallerHolds) {
  CpuSlots s;
  QOR& q = *s.q;
  const int w = 13, h = 7;
  const std::vector<uint8_t> px = bytes_of(w * h * 4, 6);
  q.InitTexture(3, px.data(), w, h, px.size());
  const InfoTexture& t = q.Textures[3];
  ASSERT_EQ(t.used, 1);
  EXPECT_EQ(std::vector<uint8_t>(t.pixels, t.pixels + px.size()), px);
  EXPECT_EQ(q.SlotUploadPending[3][0], 1);
  // The PNG copy decodes, through ImageMagick, to the same texels.
  if (!speer::have("convert")) QOR_SKIP_OR_FAIL("ImageMagick missing");
  const std::string dir = speer::scratch("init_texture");
  ASSERT_GT(t.pngSize, 0u);
  speer::save(dir + "/t.png", std::vector<uint8_t>(t.png, t.png + t.pngSize));
  ASSERT_TRUE(speer::sh("convert " + dir + "/t.png -depth 8 rgba:" + dir + "/t.rgba"));
  EXPECT_EQ(speer::load(dir + "/t.rgba"), px);
  // Refused: no slot, no size, fewer bytes than the size names (also when
  // w x h x 4 wraps in 32 bits).
  const struct {
    int slot, w, h;
    size_t length;
  } refused[] = {{-1, w, h, px.size()}, {448, w, h, px.size()}, {5, 0, h, px.size()}, {5, w, -h, px.size()},
                 {5, w, h, px.size() - 1}, {5, 65536, 16384, px.size()}, {5, 1 << 30, 1 << 30, px.size()}};
  for (const auto& c : refused) {
    q.InitTexture(c.slot, px.data(), c.w, c.h, c.length);
    q.InitBump(c.slot, px.data(), c.w, c.h, c.length / 4);
  }
  EXPECT_EQ(q.Textures[5].used + q.BumpTextures[5].used, 0);
  q.InitBump(5, px.data(), w, h, (size_t)w * h);
  ASSERT_EQ(q.BumpTextures[5].used, 1);
  EXPECT_EQ(std::vector<uint8_t>(q.BumpTextures[5].pixels, q.BumpTextures[5].pixels + w * h),
            std::vector<uint8_t>(px.begin(), px.begin() + w * h));
  EXPECT_EQ(q.SlotUploadPending[5][1], 1);
}

// ---- builders without a GPU --------------------------------------------------

TEST(SlotBuilders, LightmapScalingsKeepEveryNthTexel) {
  CpuSlots s;
  QOR& q = *s.q;
  const struct {
    int side, step, out;
  } cases[] = {{8, 1, 8}, {8, 2, 4}, {8, 4, 2}, {3, 4, 0}, {1, 2, 0}, {512, 1, 0}, {512, 2, 256}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.side << " / " << c.step);
    q.LightmapSize = c.side;
    const std::vector<uint8_t> src = bytes_of(c.side * c.side * 4, c.side);
    uint8_t* scratch = c.step == 1 ? q.scale1(src.data()) : c.step == 2 ? q.scale2(src.data()) : q.scale4(src.data());
    uint8_t* fresh = c.step == 1 ? q.scale1mt(src.data()) : c.step == 2 ? q.scale2mt(src.data()) : q.scale4mt(src.data());
    if (c.out == 0) {
      EXPECT_EQ(scratch, nullptr);  // side below the factor, or more than the scratch holds
      if (c.side < c.step) {
        EXPECT_EQ(fresh, nullptr);
      }
      free(fresh);
      continue;
    }
    ASSERT_EQ(scratch, q.LightingScratch);
    ASSERT_NE(fresh, nullptr);
    for (int y = 0; y < c.out; y++)
      for (int x = 0; x < c.out; x++)
        for (int k = 0; k < 4; k++) {
          const uint8_t want = src[((size_t)y * c.step * c.side + (size_t)x * c.step) * 4 + k];
          ASSERT_EQ(scratch[((size_t)y * c.out + x) * 4 + k], want) << x << "," << y;
          ASSERT_EQ(fresh[((size_t)y * c.out + x) * 4 + k], want) << x << "," << y;
        }
    free(fresh);
  }
}

TEST(SlotBuilders, StretchesTo512EqualThePythonReduction) {
  const std::string dir = speer::scratch("stretch");
  for (int ch : {4, 1}) {
    const int w = 700, h = 300;
    const std::vector<uint8_t> src = speer::pattern(w, h, ch);
    speer::save(dir + "/in.raw", src);
    ASSERT_TRUE(reference("reduce " + dir + "/in.raw 700 300 " + std::to_string(ch) + " " + dir + "/out.raw"));
    uint8_t* out = ch == 4 ? StrechRGBATo512(src.data(), w, h) : StrechGrayTo512(src.data(), w, h);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 512 * 512 * ch), speer::load(dir + "/out.raw")) << ch;
    free(out);
  }
}

TEST(BumpBuilders, FakeNormalsAndTheirLitTextureEqualThePythonReference) {
  const std::string dir = speer::scratch("fake_bump");
  const int w = 21, h = 14;
  const std::vector<uint8_t> f = field(w, h);
  speer::save(dir + "/h.raw", f);
  ASSERT_TRUE(reference("fake " + dir + "/h.raw 21 14 " + dir + "/n.raw"));
  std::vector<uint8_t> normals((size_t)w * h * 4);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) FakeNormal(f.data(), w, h, x, y, &normals[((size_t)y * w + x) * 4]);
  expect_near(normals, speer::load(dir + "/n.raw"), 1);

  CpuSlots s;
  QOR& q = *s.q;
  fill_texture(q, 3, 30, 20, 8);
  q.SunDirection = {0.3f, -0.8f, 0.5f};
  speer::save(dir + "/t.raw", std::vector<uint8_t>(q.Textures[3].pixels, q.Textures[3].pixels + 30 * 20 * 4));
  ASSERT_TRUE(reference("fakelit " + dir + "/t.raw 30 20 " + dir + "/h.raw 21 14 0.3 -0.8 0.5 " + dir + "/lit.raw"));
  uint8_t* lit = q.FakeTexture(3, f.data(), w, h);
  ASSERT_NE(lit, nullptr);
  expect_near(std::vector<uint8_t>(lit, lit + 30 * 20 * 4), speer::load(dir + "/lit.raw"), 1);
  free(lit);
  EXPECT_EQ(q.FakeTexture(4, f.data(), w, h), nullptr);  // no texture pixels
  EXPECT_EQ(q.FakeTexture(448, f.data(), w, h), nullptr);
}

TEST(BumpBuilders, HeightsFromATextureAndTheSmallFilters) {
  CpuSlots s;
  QOR& q = *s.q;
  q.Textures[1].used = 1;
  q.Textures[1].width = 3;
  q.Textures[1].height = 1;
  const uint8_t rgba[12] = {255, 255, 255, 0, 100, 0, 0, 9, 0, 50, 250, 0};
  q.Textures[1].pixels = dup(std::vector<uint8_t>(rgba, rgba + 12));
  uint8_t* hf = q.CalculateBumpMap(1);
  ASSERT_NE(hf, nullptr);
  EXPECT_EQ(hf[0], 255);  // 0.3 + 0.6 + 0.1 of white, at most 255
  EXPECT_EQ(hf[1], 30);
  EXPECT_EQ(hf[2], 55);   // 30 + 25
  free(hf);
  EXPECT_EQ(q.CalculateBumpMap(2), nullptr);
  EXPECT_EQ(CreateRawNormalMap(nullptr, 4, 4), nullptr);
  EXPECT_EQ(CreateRawNormalMap(rgba, 0, 4), nullptr);

  // Conv: a missing neighbour counts as the centre.
  int32_t v[6] = {7, 0, 0, 0, 0, 14};
  Conv(v, 3, 2);
  const int32_t want[6] = {(7 + 7 + 21 + 0 + 0) / 7, (0 + 7 + 0 + 0 + 0) / 7, (0 + 0 + 0 + 14 + 0) / 7,
                           (7 + 0 + 0 + 0 + 0) / 7, (0 + 0 + 0 + 0 + 14) / 7, (0 + 0 + 42 + 14 + 14) / 7};
  for (int i = 0; i < 6; i++) EXPECT_EQ(v[i], want[i]) << i;

  // blury, neighbours wrapping: row 2 holds a run of five, a run of two and
  // a lone texel; the rows around it differ from every value in it.
  float curve[256];
  for (int i = 0; i < 256; i++) curve[i] = (float)i;
  uint8_t grid[5][8];
  for (int y = 0; y < 5; y++) memset(grid[y], 200 + 10 * y, 8);
  const uint8_t row[8] = {10, 10, 10, 10, 10, 40, 40, 90};
  memcpy(grid[2], row, 8);
  float* b = blury(&grid[0][0], 8, 5, curve);
  ASSERT_NE(b, nullptr);
  const float* r = b + 2 * 8;
  // Texel 2: its run goes on two further each way: the three-step form.
  EXPECT_FLOAT_EQ(r[2], (3 * 10 + (10 + 90) / 2.f + (10 + 40) / 2.f + (200 + 240) / 2.f + (240 + 200) / 2.f) / 7);
  // Texel 1: 10 on both sides, but 90 two steps left.
  EXPECT_FLOAT_EQ(r[1], (4 * 10 + 90 + 10 + 200 + 240) / 8.f);
  // Texel 6: equal to its left neighbour only.
  EXPECT_FLOAT_EQ(r[6], (2 * 40 + 40 + 90 + 210 + 230) / 6.f);
  EXPECT_FLOAT_EQ(r[7], 90);  // equal to no neighbour
  EXPECT_EQ(blury(nullptr, 8, 5, curve), nullptr);
  free(b);
}

// ---- on the GPU --------------------------------------------------------------

class SlotsOnGpu : public scenetest::GpuScene {};

TEST_F(SlotsOnGpu, DetailSwitchesBetweenTheFullImageAndItsReducedCopy) {
  const int w = 600, h = 520;
  fill_texture(*q, 5, w, h, 1);
  InfoTexture& t = q->Textures[5];
  t.reducedPixels = Reduce512(t.pixels, w, h, 4);
  t.detailFlags = DETAIL_REDUCED;
  t.fullDetail = 1;
  q->GlowTextures = 1;
  const std::vector<uint8_t> full(t.pixels, t.pixels + (size_t)w * h * 4);
  q->UpdateTextureFromRaw(5);
  int gw = 0, gh = 0;
  q->SetTextureTo(5, 0);
  EXPECT_EQ(gpu_texture(Render.Textures, 5, &gw, &gh), std::vector<uint8_t>(t.reducedPixels, t.reducedPixels + 512 * 512 * 4));
  EXPECT_EQ(gw * 10000 + gh, 512 * 10000 + 512);
  EXPECT_EQ(t.fullDetail, 0);
  gpu_texture(Render.Textures, 5 + TEX_GLOW, &gw, &gh);
  EXPECT_EQ(gw, 512);
  // The same level again uploads nothing; 666 uploads the current level.
  t.reducedPixels[0] ^= 0xFF;
  q->SetTextureTo(5, 0);
  EXPECT_NE(gpu_texture(Render.Textures, 5)[0], t.reducedPixels[0]);
  q->SetTextureTo(5, 666);
  EXPECT_EQ(gpu_texture(Render.Textures, 5)[0], t.reducedPixels[0]);
  q->SetTextureTo(5, 7);  // no such level
  EXPECT_EQ(t.fullDetail, 0);
  // Full with the release bit: up, then the CPU copy goes.
  t.detailFlags |= DETAIL_RELEASE;
  q->SetTextureTo(5, 1);
  EXPECT_EQ(gpu_texture(Render.Textures, 5, &gw, &gh), full);
  EXPECT_EQ(gw, w);
  EXPECT_EQ(t.pixels, nullptr);
  EXPECT_EQ(t.fullDetail, 1);
  q->SetTextureTo(5, 1);  // once only: the full image stays on the GPU
  EXPECT_EQ(gpu_texture(Render.Textures, 5), full);
  q->SetTextureTo(5, 666);  // its pixels are gone: the GPU keeps the image
  EXPECT_EQ(gpu_texture(Render.Textures, 5), full);
  // A slot without a reduced copy never switches.
  fill_texture(*q, 6, 8, 8, 2);
  q->SetTextureTo(6, 0);
  EXPECT_EQ(q->Textures[6].fullDetail, 1);
  EXPECT_FALSE(Render.IsActiveTexture(6));
}

TEST_F(SlotsOnGpu, BumpDetailRebuildsTheNormalMapAtEachSize) {
  const int w = 520, h = 530;
  fill_bump(*q, 2, w, h, 3);
  InfoTexture& b = q->BumpTextures[2];
  b.reducedPixels = Reduce512(b.pixels, w, h, 1);
  b.detailFlags = DETAIL_REDUCED;
  b.fullDetail = 1;
  int gw = 0, gh = 0;
  q->SetBumpTo(2, 0);
  gpu_texture(Render.Textures, 2 + TEX_NORMAL_MAP, &gw, &gh);
  EXPECT_EQ(gw * 10000 + gh, 512 * 10000 + 512);
  uint8_t* nm = getnormalmapfromheightfield(b.reducedPixels, 512, 512);
  EXPECT_EQ(gpu_texture(Render.Textures, 2 + TEX_NORMAL_MAP), std::vector<uint8_t>(nm, nm + 512 * 512 * 4));
  free(nm);
  q->SetBumpTo(2, 1);
  gpu_texture(Render.Textures, 2 + TEX_NORMAL_MAP, &gw, &gh);
  EXPECT_EQ(gw * 10000 + gh, w * 10000 + h);
  EXPECT_EQ(b.fullDetail, 1);
  EXPECT_NE(b.pixels, nullptr);  // no release bit: the heights stay
}

TEST_F(SlotsOnGpu, DirectUploadKeepsACopyAndMakesASaturatedGlow) {
  const uint8_t px[8] = {255, 10, 255, 77, 3, 255, 0, 200};
  q->GlowTextures = 1;
  q->UploadTexture(9, px, 2, 1, sizeof px);
  ASSERT_EQ(q->Textures[9].used, 1);
  EXPECT_NE(q->Textures[9].pixels, px);
  EXPECT_EQ(gpu_texture(Render.Textures, 9), std::vector<uint8_t>(px, px + 8));
  // The glow copy goes up with alpha flag 0: the container makes it opaque.
  EXPECT_EQ(gpu_texture(Render.Textures, 9 + TEX_GLOW), (std::vector<uint8_t>{255, 0, 255, 255, 0, 255, 0, 255}));
  q->UploadTexture(10, px, 2, 2, sizeof px);  // four texels from eight bytes: refused
  q->UploadTexture(448, px, 2, 1, sizeof px);
  EXPECT_EQ(q->Textures[10].used, 0);
}

TEST_F(SlotsOnGpu, FastBumpMapRebuildsOneRectangle) {
  const std::string dir = speer::scratch("fast_bump");
  const int w = 24, h = 20;
  const std::vector<uint8_t> f = field(w, h);
  fill_bump(*q, 4, w, h, 0);
  memcpy(q->BumpTextures[4].pixels, f.data(), f.size());
  q->BumpMode = 1;
  const std::vector<uint8_t> zero((size_t)w * h * 4, 0);
  for (int n : {4 + TEX_NORMAL_MAP, 4 + TEX_FLAT_HEIGHT, 4 + TEX_HORIZON}) Render.CreateTexture(n, w, h, zero.data(), w, h, 1);
  const int x0 = 5, y0 = 3, rw = 10, rh = 9;
  q->FastBumpMap(4, x0, y0, rw, rh);
  q->FastBumpMap(4, 30, 30, 5, 5);  // outside the slot: nothing
  speer::save(dir + "/h.raw", f);
  ASSERT_TRUE(reference("fake " + dir + "/h.raw 24 20 " + dir + "/n.raw"));
  const std::vector<uint8_t> fake = speer::load(dir + "/n.raw");
  std::vector<uint8_t> rect((size_t)rw * rh);
  for (int y = 0; y < rh; y++)
    for (int x = 0; x < rw; x++) rect[(size_t)y * rw + x] = f[(size_t)(y0 + y) * w + x0 + x];
  for (int p = 0; p < 8; p++) Smooth(rect.data(), rw, rh);
  speer::save(dir + "/r.raw", rect);
  ASSERT_TRUE(reference("horizon " + dir + "/r.raw 10 9 " + dir + "/z.raw 15 clamp"));
  const std::vector<uint8_t> horizon = speer::load(dir + "/z.raw");
  const std::vector<uint8_t> nm = gpu_texture(Render.Textures, 4 + TEX_NORMAL_MAP);
  const std::vector<uint8_t> flat = gpu_texture(Render.Textures, 4 + TEX_FLAT_HEIGHT);
  const std::vector<uint8_t> hz = gpu_texture(Render.Textures, 4 + TEX_HORIZON);
  ASSERT_EQ(nm.size(), zero.size());
  int worst = 0;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const bool inside = x >= x0 && x < x0 + rw && y >= y0 && y < y0 + rh;
      const size_t g = ((size_t)y * w + x) * 4, r = (((size_t)(y - y0) * rw) + (x - x0)) * 4;
      for (int k = 0; k < 4; k++) {
        if (!inside) {
          ASSERT_EQ(nm[g + k] + flat[g + k] + hz[g + k], 0) << x << "," << y;
          continue;
        }
        worst = std::max(worst, std::abs(nm[g + k] - fake[g + k]));
        worst = std::max(worst, std::abs(hz[g + k] - horizon[r + k]));
      }
      if (inside) {
        ASSERT_EQ(flat[g + 3], rect[(size_t)(y - y0) * rw + (x - x0)]);
      }
    }
  EXPECT_LE(worst, 1);
}
