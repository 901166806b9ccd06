// Deferred textures: a load with load flag 0x80000 shows colour
// placeholders, decodes the largest copies first, at most cores - 1 at a
// time, uploads each finished slot and ends by releasing the CPU copies; a
// scene cleaned while decodes run waits for them.
#include <gtest/gtest.h>


#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "formats/png.h"
#include "gl_scene.h"
#include "scene/classQOR.h"
#include "scene/load_flags.h"
#include "scene/loader_threads.h"
#include "scene/scene_run.h"
#include "scene/secondary.h"
#include "scene/slots_internal.h"
#include "scene_fixture.h"
#include "tests/support/support.h"
#include "tests/support/sanitizers.h"

using scenetest::gpu_texture;
using scenetest::TestScene;

namespace {

constexpr uint32_t DEFER = 0x80000, DEFER_NO_START = 0x80000 | 0x800000;

// A package with textures of four sizes: slots 0 (8 x 8), 3 (40 x 40),
// 5 (64 x 48) and 7 (20 x 20).
std::vector<char> package(const char* name) {
  TestScene t;
  t.AddTexture(5, 64, 48);
  t.AddTexture(7, 20, 20);
  return scenetest::SavedBytes(t.s(), true, 0, false, 0, name);
}

int state(const QOR& q, int n) { return q.DeferredJobs[n].state.load(); }

// Returns when no job of the scene is decoding: asked again each time one
// of the scene's decode jobs ends.
void wait_decoded(QOR& q) {
  q.DecodeJobs.wait_until([&q] {
    for (int n = 0; n < QOR_TEXTURE_SLOTS; n++)
      if (state(q, n) == 1) return false;
    return true;
  });
}

class Deferred : public scenetest::GpuScene {
 protected:
  // The loads make no effect slots: the texture hand-over does not touch
  // them, and building them is most of a load's time.
  void load(uint32_t flags) {
    const std::vector<char> bytes = package("deferred.qor");
    q->Load("memory", bytes.data(), (int)bytes.size(), flags | LOAD_NO_EFFECTS);
    ASSERT_EQ(q->LoadError[0], 0) << q->LoadError;
  }
  void finish() {
    for (int pass = 0; pass < 100000 && q->DeferredPending; pass++) q->ProcessDeferredTextures();
    ASSERT_EQ(q->DeferredPending, 0);
  }
};

}  // namespace

TEST(DeferredLimits, ThreadsPerCoreCount) {
  const int cases[][2] = {{1, 1}, {2, 1}, {4, 3}, {8, 7}};
  for (const auto& c : cases) EXPECT_EQ(DeferredThreadsFor(c[0]), c[1]) << c[0];
}

TEST_F(Deferred, PlaceholdersThenLargestFirstWithinTheLimit) {
  load(DEFER_NO_START);
  ASSERT_EQ(q->DeferredPending, 1);
  EXPECT_EQ(q->DeferredLoadFlags, (int32_t)(DEFER_NO_START | LOAD_NO_EFFECTS));  // the load's own flags
  // Placeholders: 16 x 16 of the slot's colour for n and n + 2048.
  for (int n : {0, 3, 5, 7}) {
    int w = 0;
    const std::vector<uint8_t> p = gpu_texture(Render.Textures, n, &w);
    ASSERT_EQ(w, 16) << n;
    uint8_t colour[4];  // the slot's colour from the package's colour block
    const uint32_t stored = q->Textures[n].colour;
    memcpy(colour, &stored, 4);
    EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.begin() + 4), std::vector<uint8_t>(colour, colour + 4));
    EXPECT_EQ(gpu_texture(Render.Textures, n + TEX_GLOW).size(), 16u * 16 * 4);
    EXPECT_EQ(state(*q, n), 0);
  }
  EXPECT_EQ(state(*q, 1), -1);
  const uint32_t sizes[] = {q->Textures[0].pngSize, q->Textures[3].pngSize, q->Textures[5].pngSize,
                            q->Textures[7].pngSize};
  ASSERT_GT(sizes[2], sizes[1]);
  ASSERT_GT(sizes[1], sizes[3]);
  for (int limit : {1, 3}) {
    SCOPED_TRACE(limit);
    q->DeferredThreadLimit = limit;
    q->WaitDeferred();  // a decode of the last round ends before the states are reset
    wait_decoded(*q);
    for (int n : {0, 3, 5, 7}) q->DeferredJobs[n].state.store(0);
    q->ProcessDeferredTextures();
    EXPECT_EQ(q->DeferredRunning, limit);
    int started = 0;
    for (int n : {0, 3, 5, 7}) started += state(*q, n) != 0;
    EXPECT_EQ(started, limit);
    EXPECT_NE(state(*q, 5), 0);  // the largest copy goes first
    if (limit == 3) {
      EXPECT_EQ(state(*q, 0), 0);  // the smallest waits
    }
    wait_decoded(*q);
    // Decoded jobs upload at the next pass; they go back to no job.
    q->ProcessDeferredTextures();
    EXPECT_EQ(state(*q, 5), -1);
  }
}

TEST_F(Deferred, EqualSizesStartWithTheLowerSlot) {
  load(DEFER_NO_START);
  q->Textures[3].pngSize = q->Textures[5].pngSize;
  q->DeferredThreadLimit = 1;
  q->ProcessDeferredTextures();
  EXPECT_NE(state(*q, 3), 0);
  EXPECT_EQ(state(*q, 5), 0);
}

TEST_F(Deferred, EveryTextureEndsAtFullSizeWithItsCopiesReleased) {
  TestScene reference;
  reference.AddTexture(5, 64, 48);
  load(DEFER);
  finish();
  for (int n : {0, 3, 5}) {
    int w = 0, h = 0;
    const std::vector<uint8_t> gpu = gpu_texture(Render.Textures, n, &w, &h);
    const InfoTexture& src = reference.s().Textures[n];
    EXPECT_EQ(w, src.width) << n;
    EXPECT_EQ(h, src.height) << n;
    EXPECT_EQ(gpu, std::vector<uint8_t>(src.pixels, src.pixels + (size_t)src.width * src.height * 4)) << n;
    const InfoTexture& t = q->Textures[n];
    EXPECT_EQ(t.pixels, nullptr);
    EXPECT_EQ(t.png, nullptr);
    EXPECT_NE(t.detailFlags & DETAIL_RELEASE, 0);
  }
  EXPECT_FALSE(q->ProcessDeferredTextures());
}

TEST_F(Deferred, DecodesRunInlineWhenNoWorkerStarts) {
  LoaderJobLimit = 0;
  load(DEFER);
  finish();
  LoaderJobLimit = qor::JOB_NO_LIMIT;
  EXPECT_EQ(gpu_texture(Render.Textures, 3).size(), 40u * 40 * 4);
}

// A secondary scene drawn in the primary one finishes its deferred textures
// in the per-frame pass, once per pass though two slots show it.
TEST_F(Deferred, SecondaryScenesFinishInThePerFramePass) {
  load(DEFER_NO_START);
  SecondaryScene a, b;
  a.scene = b.scene = q.get();
  Scene.registerSecondaryScene(&a);
  Scene.registerSecondaryScene(&b);
  EXPECT_TRUE(DeferringProcessing());
  int passes = 1;
  while (q->DeferredPending && passes < 100000) {
    DeferringProcessing();
    passes++;
  }
  Scene.deleteSecondaryScene(&a);
  Scene.deleteSecondaryScene(&b);
  EXPECT_EQ(q->DeferredPending, 0);
  EXPECT_EQ(gpu_texture(Render.Textures, 3).size(), 40u * 40 * 4);
  EXPECT_EQ(gpu_texture(Render.Textures, 5).size(), 64u * 48 * 4);
}

TEST_F(Deferred, NoUsedSlotEndsAtTheFirstPass) {
  for (QOR::DeferredJob& j : q->DeferredJobs) j.state.store(-1);
  q->DeferredPending = 1;
  EXPECT_TRUE(q->ProcessDeferredTextures());
  EXPECT_EQ(q->DeferredPending, 0);
}

// Cleaning a scene while its decodes run waits for them (ThreadSanitizer
// checks the hand-over: it reports an unordered access whatever the timing,
// so two rounds do there; the repeats vary when the clean meets the decodes).
TEST_F(Deferred, CleanWhileDecodesRun) {
  for (int round = 0; round < (qor_test::kThreadChecker ? 2 : 5); round++) {
    load(DEFER);
    q->Clean();
    for (int n = 0; n < QOR_TEXTURE_SLOTS; n++) ASSERT_NE(state(*q, n), 1);
  }
}

// ---- the same hand-over without a render API ---------------------------------
// No GL driver threads here, so ThreadSanitizer sees only the engine's own:
// a slot's pixels are read only after its job says decoded, and cleaning
// waits for the decodes that run.

namespace {

// Texture slot n of a scene: w x h RGBA texels with only a PNG copy, as a
// deferred load leaves it. Returns the texels.
std::vector<uint8_t> png_slot(QOR& q, int n, int w, int h) {
  std::vector<uint8_t> px((size_t)w * h * 4);
  for (size_t i = 0; i < px.size(); i++) px[i] = (uint8_t)(i * 31 + n * 7 + (i >> 7));
  IMAGE_DATAS img;
  img.data = px.data();
  img.width = w;
  img.height = h;
  img.alpha = 1;
  std::vector<uint8_t> out(PNG_EncodeBound(w, h, 4));
  int size = 0;
  EXPECT_EQ(COMPRESS_PNG_ALPHA(&img, 0, out.data(), out.size(), &size), 0);
  InfoTexture& t = q.Textures[n];
  t.used = 1;
  t.hasAlpha = 1;
  t.opacity = 100;
  t.storageKind = 1;
  t.width = w;
  t.height = h;
  t.png = (uint8_t*)malloc((size_t)size);
  memcpy(t.png, out.data(), (size_t)size);
  t.pngSize = (uint32_t)size;
  return px;
}

struct CpuScene {
  std::unique_ptr<QOR> q = std::make_unique<QOR>();
  std::vector<std::vector<uint8_t>> source = std::vector<std::vector<uint8_t>>(QOR_TEXTURE_SLOTS);
  // Slots of six sizes, none of two equal sizes.
  static constexpr int SLOTS[6][3] = {{1, 8, 8}, {2, 48, 40}, {4, 24, 24}, {6, 64, 64}, {9, 16, 12}, {11, 32, 36}};
  CpuScene() {
    q->RenderApi = nullptr;
    for (const auto& s : SLOTS) source[s[0]] = png_slot(*q, s[0], s[1], s[2]);
  }
  ~CpuScene() { q->Clean(); }
};

}  // namespace

TEST(DeferredThreads, DecodesEqualTheSourceLargestFirstWithinTheLimit) {
  for (int cores : {1, 2, 4}) {
    SCOPED_TRACE(cores);
    CpuScene c;
    QOR& q = *c.q;
    std::vector<uint32_t> sizes(QOR_TEXTURE_SLOTS);
    for (int n = 0; n < QOR_TEXTURE_SLOTS; n++) sizes[n] = q.Textures[n].pngSize;
    q.SetupDeferredTextures(DEFER_NO_START);
    q.DeferredThreadLimit = DeferredThreadsFor(cores);
    std::vector<std::pair<int, int>> started;  // (pass, slot)
    std::vector<bool> checked(QOR_TEXTURE_SLOTS, false);
    for (int pass = 0; pass < 200000 && q.DeferredPending; pass++) {
      // A decode that ends while a call scans the slots is uploaded (and,
      // for the last ones, released) by that call before the test sees it:
      // the running decodes end first, so each is seen decoded. The decodes
      // a call starts still run side by side.
      wait_decoded(q);
      // A decoded slot's pixels are the decoder's until the state says 666.
      for (const auto& s : CpuScene::SLOTS) {
        const int n = s[0];
        if (checked[n] || state(q, n) != 666) continue;
        checked[n] = true;
        const InfoTexture& t = q.Textures[n];
        ASSERT_NE(t.pixels, nullptr) << n;
        EXPECT_EQ(std::vector<uint8_t>(t.pixels, t.pixels + c.source[n].size()), c.source[n]) << n;
      }
      std::vector<int> before(QOR_TEXTURE_SLOTS);
      for (int n = 0; n < QOR_TEXTURE_SLOTS; n++) before[n] = state(q, n);
      q.ProcessDeferredTextures();
      EXPECT_LE(q.DeferredRunning, q.DeferredThreadLimit);
      for (int n = 0; n < QOR_TEXTURE_SLOTS; n++)
        if (before[n] == 0 && state(q, n) != 0) started.push_back({pass, n});
    }
    ASSERT_EQ(q.DeferredPending, 0);
    for (const auto& s : CpuScene::SLOTS) {
      EXPECT_TRUE(checked[s[0]]) << s[0];
      EXPECT_EQ(q.Textures[s[0]].pixels, nullptr) << s[0];  // released at the end
      EXPECT_NE(q.Textures[s[0]].detailFlags & DETAIL_RELEASE, 0) << s[0];
    }
    // Largest compressed copy first: every decode started before another
    // is at least as large.
    ASSERT_EQ(started.size(), 6u);
    for (const auto& [pa, a] : started)
      for (const auto& [pb, b] : started)
        if (pa < pb) {
          EXPECT_GE(sizes[a], sizes[b]) << a << " before " << b;
        }
  }
}

TEST(DeferredThreads, CleanWhileDecodesRun) {
  for (int round = 0; round < (qor_test::kThreadChecker ? 2 : 8); round++) {
    CpuScene c;
    c.q->SetupDeferredTextures(DEFER);
    c.q->DeferredThreadLimit = 4;
    c.q->ProcessDeferredTextures();
    c.q->Clean();
    for (int n = 0; n < QOR_TEXTURE_SLOTS; n++) ASSERT_NE(state(*c.q, n), 1) << n;
  }
}

// The load steps that give every texture a flat bump map write the slots
// the decodes just started read: they run with the decodes stopped, and
// the decodes go on after them.
TEST(DeferredThreads, FlatBumpMapsAfterTheDecodesStartWaitForThem) {
  for (int round = 0; round < (qor_test::kThreadChecker ? 1 : 4); round++) {
    CpuScene c;
    QOR& q = *c.q;
    q.DeferredLoadFlags = (int32_t)DEFER;
    q.FinishLoad();
    for (int pass = 0; pass < 200000 && q.DeferredPending; pass++) {
      wait_decoded(q);
      q.ProcessDeferredTextures();
    }
    ASSERT_EQ(q.DeferredPending, 0);
    for (const auto& s : CpuScene::SLOTS) {
      EXPECT_NE(q.Textures[s[0]].detailFlags & DETAIL_RELEASE, 0) << s[0];
      EXPECT_TRUE(q.BumpTextures[s[0]].used) << s[0];
    }
  }
}
