#include <cstdlib>
#include <cstring>
#include <vector>

#include "api_fixture.h"
#include "formats/png.h"
#include "render/api/texture_slots.h"

namespace {

std::vector<uint8_t> render_pixels(int n) {
  const CTextureAPI* t = Render.Textures->get(n);
  if (!t) return {};
  int w = 0, h = 0;
  uint8_t* p = MTLGetRawTexture(t->Id, 0, &w, &h);
  std::vector<uint8_t> out;
  if (p) out.assign(p, p + size_t(w) * size_t(h) * 4);
  free(p);
  return out;
}

class Slots : public ApiTest {
 protected:
  InfoTexture table[TEXTURE_SLOT_COUNT]{};
  void SetUp() override {
    ApiTest::SetUp();
    TextureSlots = table;
  }
  void TearDown() override {
    for (InfoTexture& s : table) {
      free(s.pixels);
      free(s.png);
    }
    TextureSlots = nullptr;
    Render.FreeAllTextures();
  }
};

}  // namespace

TEST_F(Slots, WhiteDefaultTexture) {
  InitTextureZero(0, 8);
  EXPECT_EQ(table[0].used, 1);
  EXPECT_EQ(table[0].marker, 1);
  EXPECT_GT(table[0].pngSize, 0u);
  ASSERT_NE(table[0].pixels, nullptr);
  for (int n : {0, 512}) {
    const std::vector<uint8_t> p = render_pixels(n);
    ASSERT_EQ(p.size(), 8u * 8u * 4u) << n;
    for (uint8_t b : p) ASSERT_EQ(b, 255) << n;
  }
  EXPECT_EQ(GetNumTexture(), 1);
  for (int i = 0; i < TEXTURE_SLOT_SEARCH; i++) table[i].used = 1;
  EXPECT_EQ(GetNumTexture(), -1);  // slot 300 is free but not searched
  InitTextureZero(TEXTURE_SLOT_COUNT, 8);  // not a slot
  InitTextureZero(-1, 8);
}

TEST_F(Slots, OpacityAndPowerTexture) {
  IMAGE_DATAS img;
  img.width = 2;
  img.height = 1;
  uint8_t px[8] = {255, 128, 0, 255, 10, 20, 30, 255};
  img.data = px;
  std::vector<uint8_t> png(PNG_EncodeBound(2, 1, 4));
  int size = 0;
  ASSERT_EQ(COMPRESS_PNG(&img, 0, png.data(), png.size(), &size), 0);
  table[5].png = static_cast<uint8_t*>(malloc(size_t(size)));
  memcpy(table[5].png, png.data(), size_t(size));
  table[5].pngSize = uint32_t(size);

  GetTexture(5, 50, 2, 1, 2, 3);
  EXPECT_EQ(table[5].width, 2);
  EXPECT_EQ(table[5].opacity, 50);
  EXPECT_EQ(table[5].powerFactors, 1 + 32 + 768);
  const std::vector<uint8_t> base = render_pixels(5);
  ASSERT_EQ(base.size(), 8u);
  EXPECT_EQ(base[3], 127);
  EXPECT_EQ(base[0], 255);
  const std::vector<uint8_t> power = render_pixels(5 + 512);
  ASSERT_EQ(power.size(), 8u);
  EXPECT_EQ(power[0], 255);
  EXPECT_NEAR(power[1], 64, 1);
  EXPECT_EQ(power[2], 0);
  EXPECT_EQ(power[3], 127);

  uint8_t* p3 = PowerImage(px, 2, 1, 3, 2, 1, 1);
  EXPECT_EQ(p3[0], uint8_t(510 & 0xFF));  // low 8 bits of 255 x 2
  free(p3);
}

// The packed copies go once each, also when the PNG and JPEG 2000 copies
// are one block.
TEST(PackedCopies, FreedOnceEvenWhenShared) {
  InfoTexture apart{}, shared{};
  apart.png = static_cast<uint8_t*>(malloc(8)), apart.pngSize = 8;
  apart.jp2 = static_cast<uint8_t*>(malloc(4)), apart.jp2Size = 4;
  shared.png = shared.jp2 = static_cast<uint8_t*>(malloc(8));
  shared.pngSize = shared.jp2Size = 8;
  for (InfoTexture* t : {&apart, &shared}) {
    FreePackedCopies(*t);
    EXPECT_EQ(t->png, nullptr);
    EXPECT_EQ(t->jp2, nullptr);
    EXPECT_EQ(t->pngSize, 0u);
    EXPECT_EQ(t->jp2Size, 0u);
  }
}
