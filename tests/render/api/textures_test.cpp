#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "api_fixture.h"

namespace {

// The GPU copy of a texture, read back through the bridge; empty when the
// level is not w x h.
std::vector<uint8_t> gpu_pixels(int id, int w, int h, int level = 0) {
  int gw = 0, gh = 0;
  uint8_t* p = MTLGetRawTexture(id, level, &gw, &gh);
  std::vector<uint8_t> out;
  if (p && gw == w && gh == h) out.assign(p, p + size_t(w) * size_t(h) * 4);
  free(p);
  return out;
}

// Width of one level of a texture; 0 when it has no such level.
int gpu_width(int id, int level) {
  int w = 0, h = 0;
  free(MTLGetRawTexture(id, level, &w, &h));
  return w;
}

std::vector<uint8_t> pattern(int w, int h) {
  std::vector<uint8_t> p(size_t(w) * size_t(h) * 4);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint8_t* t = &p[(size_t(y) * w + x) * 4];
      t[0] = uint8_t(x * 10);
      t[1] = uint8_t(y * 20);
      t[2] = uint8_t(x + y);
      t[3] = uint8_t(100 + x);
    }
  return p;
}

// Every test starts on an empty container: slot numbers of added textures
// are the first free ones.
class Textures : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    if (!IsSkipped()) Render.FreeAllTextures();
  }
  void TearDown() override {
    Render.Textures->setGroup(nullptr);
    Render.FreeAllTextures();
    Render.SetParams(PARAM_TEXTURE_OPTIONS, 16);
    Render.SetParams(PARAM_TEXTURE_OPTIONS, 9);
  }
};

}  // namespace

TEST_F(Textures, UploadCopiesOrResamplesAndForcesAlpha) {
  const std::vector<uint8_t> src = pattern(8, 4);
  const std::vector<uint8_t> same = pattern(4, 2);
  Render.CreateTexture(5, 4, 2, same.data(), 4, 2, 0);
  const CTextureAPI* t = Render.Textures->get(5);
  ASSERT_NE(t, nullptr);
  std::vector<uint8_t> got = gpu_pixels(t->Id, 4, 2);
  for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i], i % 4 == 3 ? 255 : same[i]) << i;

  const int n = Render.AddTexture(4, 2, src.data(), 8, 4, 1);  // keep alpha, resample
  ASSERT_GE(n, 0);
  got = gpu_pixels(Render.Textures->get(n)->Id, 4, 2);
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 4; x++)
      for (int c = 0; c < 4; c++)
        EXPECT_EQ(got[(y * 4 + x) * 4 + c], src[((2 * y) * 8 + 2 * x) * 4 + c]) << x << "," << y;
  EXPECT_EQ(Render.GetWidthTexture(n), 4);
  EXPECT_EQ(Render.GetHeightTexture(n), 2);
  EXPECT_EQ(Render.Textures->get(n)->getTextureInfo()->larger, 4);

  // Rectangle updates: RGB gets alpha 255.
  const uint8_t rgb[6] = {1, 2, 3, 4, 5, 6};
  Render.ModifyTextureFromMem_RGB(n, 1, 1, 2, 1, rgb);
  got = gpu_pixels(Render.Textures->get(n)->Id, 4, 2);
  EXPECT_EQ(got[(4 + 2) * 4 + 2], 6);
  EXPECT_EQ(got[(4 + 2) * 4 + 3], 255);
  Render.ModifyTextureFromMem_RGB(77, 0, 0, 2, 1, rgb);  // empty slot: nothing to update
}

TEST_F(Textures, MipMapsFromStateOrFlags) {
  EXPECT_EQ(MipLevels(256, 64), 6);
  EXPECT_EQ(MipLevels(256, 256), 8);
  EXPECT_EQ(MipLevels(2, 2), 1);
  EXPECT_EQ(MipLevels(1, 1), 1);
  const std::vector<uint8_t> src = pattern(8, 8);
  Render.SetParams(PARAM_TEXTURE_OPTIONS, 15);  // state 88: build mip-maps
  const int n = Render.AddTexture(8, src.data(), 8, 0);
  const CTextureAPI* t = Render.Textures->get(n);
  EXPECT_EQ(t->MipMapped, 1);
  EXPECT_EQ(gpu_width(t->Id, 3), 1);
  Render.SetParams(PARAM_TEXTURE_OPTIONS, 16);
  Render.SetParams(PARAM_TEXTURE_OPTIONS, 8);  // state 89: option bit
  const int m = Render.AddTexture(8, src.data(), 8, 0);
  EXPECT_EQ(Render.Textures->get(m)->MipMapped, 0);
  EXPECT_EQ(Render.Textures->get(m)->Info.option, 1);
}

TEST(TextureMips, CreateMipMapWeightsTheNeighbours) {
  // 4 x 4 single-channel pattern replicated in the four bytes.
  const int v[16] = {8, 16, 24, 32, 40, 48, 56, 64, 72, 80, 88, 96, 104, 112, 120, 128};
  std::vector<uint8_t> src(64);
  for (int i = 0; i < 16; i++)
    for (int c = 0; c < 4; c++) src[i * 4 + c] = uint8_t(v[i]);
  uint8_t* out = CreateMipMap(src.data(), 4, 4, 4);
  auto at = [&](int x, int y) { return v[y * 4 + x]; };
  EXPECT_EQ(out[0], (6 * at(0, 0) + at(1, 0) + at(0, 1)) / 8);
  EXPECT_EQ(out[4], (5 * at(2, 0) + at(1, 0) + at(3, 0) + at(2, 1)) / 8);
  EXPECT_EQ(out[8], (5 * at(0, 2) + at(1, 2) + at(0, 1) + at(0, 3)) / 8);
  EXPECT_EQ(out[12], (4 * at(2, 2) + at(1, 2) + at(3, 2) + at(2, 1) + at(2, 3)) / 8);
  free(out);
}

TEST_F(Textures, NormalMapsFromHeights) {
  const int w = 6, h = 5;
  std::vector<uint8_t> heights(w * h);
  for (int i = 0; i < w * h; i++) heights[i] = uint8_t((i * 37) % 256);
  const float scale = 3.0f;
  Render.CreateBumpMap(9, heights.data(), w, h, scale);
  const int added = Render.AddBumpMap(heights.data(), w, w > h ? h : w, scale);  // square: 5 x 5 of the rows
  Render.Textures->createBump(10, heights.data(), w, h, scale);
  const std::vector<uint8_t> api = gpu_pixels(Render.Textures->get(9)->Id, w, h);
  const std::vector<uint8_t> own = gpu_pixels(Render.Textures->get(10)->Id, w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const double c = heights[y * w + x], r = heights[y * w + (x + 1) % w], d = heights[((y + 1) % h) * w + x];
      // The API's form: normalise((r - c) s, (d - c) s, 1), s = scale / 255.
      const double s = scale / 255.0;
      double v[3] = {(r - c) * s, (d - c) * s, 1};
      const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      const uint8_t* p = &api[(y * w + x) * 4];
      for (int k = 0; k < 3; k++) EXPECT_NEAR(p[k], std::trunc(v[k] / len * 127 + 128), 1) << x << "," << y;
      EXPECT_EQ(p[3], 255);
      // The texture object's form: a = -scale / 255, f = 127 / |(dx, 1, dy)|.
      const double a = -scale / 255.0, dx = a * (r - c), dy = a * (d - c);
      const double f = 127 / std::sqrt(dx * dx + 1 + dy * dy);
      const uint8_t* q = &own[(y * w + x) * 4];
      EXPECT_NEAR(q[0], std::trunc(dx * f + 128), 1);
      EXPECT_NEAR(q[1], std::trunc(dy * f + 128), 1);
      EXPECT_NEAR(q[2], std::trunc(128 - f), 1);
    }
  // The added map has z flipped.
  ASSERT_GE(added, 0);
  EXPECT_EQ(Render.GetWidthTexture(added), 5);
  const std::vector<uint8_t> flipped = gpu_pixels(Render.Textures->get(added)->Id, 5, 5);
  EXPECT_EQ(uint8_t(flipped[2] + api[2]), 0);
}

TEST_F(Textures, SlotsClonesGroupsAndMaterials) {
  const std::vector<uint8_t> src = pattern(2, 2);
  Render.CreateTexture(3, 2, src.data(), 2, 0);
  CTextureAPIContainer& c = *Render.Textures;
  const CTextureAPI* old = c.get(3);
  Render.CreateTexture(3, 2, src.data(), 2, 0);  // re-creating frees the old GPU texture at once
  EXPECT_EQ(old->Id, -1);
  EXPECT_NE(c.get(3), old);

  const int clone = Render.CloneTexture(3);
  ASSERT_GE(clone, 0);
  EXPECT_EQ(c.get(clone)->Id, c.get(3)->Id);
  EXPECT_EQ(Render.GetWidthTexture(clone), 2);
  EXPECT_EQ(c.get(clone)->Info.slot, clone);
  CMaterial* m = Render.Material(3);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(Render.Material(3), m);
  EXPECT_EQ(m->Power, 20);
  Render.DuplicateTexture(20, 3);
  EXPECT_EQ(c.get(20)->Material, m);
  Render.FreeTexture(clone);
  Render.FreeTexture(20);
  EXPECT_FALSE(Render.IsActiveTexture(clone));
  EXPECT_GT(gpu_width(c.get(3)->Id, 0), 0);  // the source stays drawable
  EXPECT_EQ(Render.Material(3)->Power, 20);

  char level[] = "level", menu[] = "menu";
  c.setGroup(level);
  const int a = Render.AddTexture(2, src.data(), 2, 0);
  c.setGroup(menu);
  const int b = Render.AddTexture(2, src.data(), 2, 0);
  c.setGroup(level);
  c.delAll();
  EXPECT_FALSE(c.is(a));
  EXPECT_TRUE(c.is(b));
  EXPECT_TRUE(c.is(3));  // no group: kept
  c.setGroup(nullptr);

  // Bad slot numbers are refused.
  EXPECT_FALSE(Render.IsActiveTexture(-1));
  EXPECT_EQ(Render.Material(-3), nullptr);
  EXPECT_EQ(Render.Material(4096), nullptr);
  EXPECT_EQ(Render.Material(77), nullptr);
  Render.CreateTexture(4096, 2, src.data(), 2, 0);
  Render.CreateTexture(-1, 2, src.data(), 2, 0);
  Render.CreateBumpMap(5000, src.data(), 2, 1.0f);
  EXPECT_EQ(c.clone(4096, 3), nullptr);
  EXPECT_EQ(c.clone(30, 9999), nullptr);
  EXPECT_EQ(Render.CloneTexture(-7), -1);
  Render.FreeTexture(-1);
  Render.FreeTexture(1 << 20);
  EXPECT_EQ(Render.GetWidthTexture(4096), 0);
  EXPECT_EQ(c.addRef(4096), nullptr);
  Render.DuplicateTexture(3, 3);
  EXPECT_TRUE(c.is(3));
}

TEST_F(Textures, FullContainerAndStages) {
  CTextureAPIContainer own;
  own.init(&Render);
  for (int i = 0; i < API_TEXTURE_SLOTS; i++) ASSERT_NE(own.newRef(), nullptr);
  EXPECT_EQ(own.newRef(), nullptr);
  EXPECT_EQ(own.add(2, 2, nullptr, 2, 2, 0), -1);
  own.clean();
  EXPECT_EQ(own.Slots, nullptr);
  EXPECT_EQ(own.List.count, 0);

  // Pending quads are drawn only when the texture changes.
  Render.SetTexture(4);
  Render.StageLightmap[0] = 2;
  Render.Quad(0, 0, 4, 4, 0, 0, 1, 1, 1, 1, 1);
  Render.SetTexture(4);
  EXPECT_EQ(Render.QuadCount, 1);
  EXPECT_EQ(Render.StageLightmap[0], -666);
  Render.SetTexture(-3);
  EXPECT_EQ(Render.QuadCount, 0);
  Render.SetTexture8(11);
  EXPECT_EQ(Render.StageTexture[7], 11);
  Render.SetTexture(8, 1);  // no stage 8
  Render.SetTexture(-1, 1);
  Render.SaveStates();
  Render.SetTexture2(6);
  Render.ReloadStates();
  EXPECT_EQ(Render.StageTexture[1], Render.SavedStageTexture[1]);
  for (int s = 0; s < API_STAGES; s++) Render.SetTexture(s, RS_NO_TEXTURE);
}
