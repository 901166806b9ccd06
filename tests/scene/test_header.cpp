// The header record: its layout, reading it from short sources, the
// average texture colour and the debugging text of bits.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/myfile.h"
#include "scene/classQOR.h"
#include "scene_fixture.h"

using namespace scenetest;

TEST(Header, BinaireListsBitsLowestFirst) {
  EXPECT_STREQ(binaire(5), ("101" + std::string(29, '0')).c_str());
  EXPECT_STREQ(binaire(0x80000000u), (std::string(31, '0') + "1").c_str());
  EXPECT_EQ(strlen(binaire(0xFFFFFFFFu)), 32u);
}

TEST(Header, ReadFromShortSourcesFillsOnlyWholeFields) {
  // A header of known bytes, written by SaveHeader.
  QORHeader full;
  uint8_t* p = (uint8_t*)&full;
  for (size_t i = 0; i < sizeof full; i++) p[i] = (uint8_t)(i * 13 + 1);
  std::string path = TempPath("header.bin");
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_TRUE(QOR::SaveHeader(&full, f));
  fclose(f);
  std::vector<uint8_t> bytes(sizeof full);
  f = fopen(path.c_str(), "rb");
  ASSERT_EQ(fread(bytes.data(), 1, bytes.size(), f), bytes.size());
  fclose(f);
  EXPECT_EQ(memcmp(bytes.data(), &full, sizeof full), 0) << "the record is the file layout";

  struct Case {
    const char* what;
    size_t available;
    size_t filled;  // bytes of the record that must come from the source
  } cases[] = {
      {"whole header", 360, 360},
      {"100 bytes: magic only, the banner does not fit", 100, 4},
      {"262 bytes: magic and banner", 262, 260},
      {"300 bytes: up to the word at 296", 300, 300},
      {"325 bytes: single bytes go on", 325, 325},
      {"nothing", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int source = 0; source < 3; source++) {
      QORHeader h;
      memset(&h, 0xEE, sizeof h);
      std::vector<uint8_t> block(bytes.begin(), bytes.begin() + c.available);
      block.push_back(0);  // a spare byte so an empty block has an address
      MyFILE* m = nullptr;
      if (source == 0) {
        m = Myfopen(block.data(), (int)c.available);
      } else if (source == 1) {
        SetQORTemporaryFile(block.data(), (int)c.available);
        m = Myfopen("ignored", "rb");
      } else {
        std::string cut = TempPath("header_cut.bin");
        FILE* w = fopen(cut.c_str(), "wb");
        fwrite(block.data(), 1, c.available, w);
        fclose(w);
        m = Myfopen(cut.c_str(), "rb");
      }
      // (A block of size 0 is a disk handle without a stream: it reads nothing.)
      QOR::ReadHeader(&h, m);
      Myfclose(m);
      const uint8_t* got = (const uint8_t*)&h;
      size_t filled = c.filled;
      // A disk file gives whatever part of a field it still holds.
      if (source == 2) filled = c.available;
      for (size_t i = 0; i < sizeof h; i++) {
        uint8_t want = i < filled ? bytes[i] : 0xEE;
        if (got[i] != want) {
          ADD_FAILURE() << "source " << source << " byte " << i;
          break;
        }
      }
    }
  }
  ClearQORTemporaryFile();
}

TEST(Header, AverageColourOfTextureSlots) {
  auto s = std::make_unique<QOR>();
  // Slot 1: 4 x 4, every pixel (10, 20, 30, 40) but the centre (2, 2).
  InfoTexture& t = s->Textures[1];
  t.used = 1;
  t.width = t.height = 4;
  t.pixels = (uint8_t*)malloc(64);
  for (int i = 0; i < 16; i++) {
    uint8_t px[4] = {10, 20, 30, 40};
    memcpy(t.pixels + i * 4, px, 4);
  }
  uint8_t centre[4] = {60, 70, 80, 90};
  memcpy(t.pixels + (2 * 4 + 2) * 4, centre, 4);
  // Sums over the five samples: 4 x 10 + 60 = 100 -> 20, 150 -> 30,
  // 200 -> 40, 250 -> 50.
  EXPECT_EQ(s->AverageColor(1), 0x32281E14u);
  EXPECT_EQ(s->AverageColor(0), QOR_NO_TEXTURE_COLOR) << "unused slot";
  EXPECT_EQ(s->AverageColor(-1), QOR_NO_TEXTURE_COLOR);
  EXPECT_EQ(s->AverageColor(QOR_TEXTURE_SLOTS), QOR_NO_TEXTURE_COLOR);
  // Pixels released after upload: the slot's stored colour stands.
  free(t.pixels);
  t.pixels = nullptr;
  t.colour = 0x11223344u;
  EXPECT_EQ(s->AverageColor(1), 0x11223344u);
}

TEST(Header, SlotWithoutAnyCopyForcesRawTextures) {
  TestScene t;
  t.AddTexture(9, 8, 8, false);  // pixels only, no stored copy
  t.s().FillHeader(false, 1, false, 0);
  EXPECT_EQ(t.s().Header.RawTextures, 1);
  EXPECT_EQ(t.s().Header.TextureCopies, 0);
  // A PNG copy missing beside a JPEG 2000 copy selects the copies form.
  TestScene u;
  InfoTexture& x = u.s().Textures[0];
  free(x.png);
  x.png = nullptr;
  x.pngSize = 0;
  x.jp2 = (uint8_t*)malloc(4);
  x.jp2Size = 4;
  u.s().FillHeader(false, 0, false, 0);
  EXPECT_EQ(u.s().Header.TextureCopies, 1);
  EXPECT_EQ(u.s().Header.RawTextures, 0);
}
