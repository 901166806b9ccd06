// The period tables, the MOD reader and the song list, on modules built
// here byte by byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sound/tracker/song.h"

namespace {

// A 4-channel "M.K." module: orders, patterns (cells set by callers) and
// samples of the given lengths in bytes.
struct ModImage {
  std::vector<int> orders = {0};
  int stored_patterns = 1;
  std::vector<int> sample_bytes = {16};
  std::vector<std::pair<int, std::vector<uint8_t>>> cells;  // (offset in pattern data, 4 bytes)
  std::string tag = "M.K.";

  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> b(20, 0);
    std::memcpy(b.data(), "test song", 9);
    for (int i = 0; i < 31; i++) {
      std::vector<uint8_t> h(30, 0);
      const int words = i < int(sample_bytes.size()) ? sample_bytes[size_t(i)] / 2 : 0;
      h[22] = uint8_t(words >> 8), h[23] = uint8_t(words);
      h[24] = 15;  // finetune -1
      h[25] = 64;
      h[26] = 0, h[27] = 2;     // loop start 4 bytes
      h[28] = 0x7F, h[29] = 0;  // loop length far past the sample
      b.insert(b.end(), h.begin(), h.end());
    }
    b.push_back(uint8_t(orders.size()));
    b.push_back(127);
    for (int i = 0; i < 128; i++) b.push_back(i < int(orders.size()) ? uint8_t(orders[size_t(i)]) : 0);
    b.insert(b.end(), tag.begin(), tag.end());
    std::vector<uint8_t> pat(size_t(stored_patterns) * 1024, 0);
    for (const auto& [at, c] : cells) std::memcpy(&pat[size_t(at)], c.data(), 4);
    b.insert(b.end(), pat.begin(), pat.end());
    for (size_t i = 0; i < sample_bytes.size(); i++)
      for (int k = 0; k < sample_bytes[i]; k++) b.push_back(uint8_t(k + 1));
    return b;
  }
};

class ModReader : public ::testing::Test {
 protected:
  void SetUp() override { InitMods(); }
  void TearDown() override { FreeModList(); }
  static int add(const std::vector<uint8_t>& b) {
    return AddMusicMem(reinterpret_cast<const char*>(b.data()), int32_t(b.size()));
  }
};

}  // namespace

TEST(ModPeriods, TableValuesAndRows) {
  CalculesPeriodes();
  EXPECT_EQ(Periods[8][49], 855);
  EXPECT_EQ(PeriodsS3M[8][49], 1710);
  for (int n = 0; n < MOD_NOTES; n++) {
    EXPECT_LT(Periods[7][n], Periods[6][n] + 1) << n;  // finetune -1 lies between rows 6 and 8
    EXPECT_GT(Periods[7][n], Periods[8][n] - 1) << n;
  }
  EXPECT_EQ(Periods[8][108], 0);
  EXPECT_NEAR(FrequenceHz(3420), 8372.5f, 0.1f);
  EXPECT_EQ(FrequenceHz(0), 0.0f);
}

TEST(ModFormat, TagsDecideTheKind) {
  struct Case {
    const char* tag;
    int kind, chn;
  } cases[] = {{"M.K.", 4, 0}, {"FLT4", 4, 0}, {"8FLT", 8, 0}, {"6CHN", 6, 1}, {"8CHN", 8, 1}, {"16CH", 16, 1}, {"ABCD", 0, 0}};
  for (const Case& c : cases) {
    std::vector<char> img(1212, 0);
    std::memcpy(&img[1080], c.tag, 4);
    EXPECT_EQ(MODFileTypeMem(img.data(), int32_t(img.size())), c.kind) << c.tag;
    EXPECT_EQ(chn, c.chn) << c.tag;
  }
  std::vector<char> img(1212, 0);
  std::memcpy(&img[1208], "16CH", 4);
  EXPECT_EQ(MODFileTypeMem(img.data(), 1212), 272);
  EXPECT_EQ(MODFileTypeMem("short", 5), 0);
  EXPECT_TRUE(IsMusicFileAnXmMem("Extended Module: x", 18));
  std::vector<char> s3m(64, 0);
  std::memcpy(&s3m[44], "SCRM", 4);
  EXPECT_TRUE(IsMusicFileAnS3MMem(s3m.data(), 64));
  EXPECT_FALSE(IsMusicFileAnS3MMem(s3m.data(), 47));
}

TEST_F(ModReader, CellsSamplesAndCounts) {
  ModImage m;
  m.orders = {0, 2, 1};
  m.stored_patterns = 4;  // pattern 3 is stored but never named
  m.sample_bytes = {8, 0, 6};
  m.cells = {{0, {0x01, 0xAC, 0x10, 0x00}},       // period 428, sample 1
             {4, {0x10, 0x00, 0x0D, 0x25}},       // sample 16, no period, D25
             {8, {0x01, 0xBE, 0x00, 0x00}}};      // period 446: no note within 2
  ASSERT_EQ(add(m.bytes()), 0);
  const Mod* s = Liste_mods[0];
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->name, "test song");
  EXPECT_EQ(s->nbChannels, 4);
  EXPECT_EQ(s->songLength, 3);
  EXPECT_EQ(s->nbPatterns, 3);
  const ModCell* ch = nullptr;
  ch = s->patterns[0].channels[0];
  EXPECT_EQ(ch[0].period, 428);
  EXPECT_EQ(ch[0].note, 49);
  EXPECT_EQ(ch[0].sample, 1);
  ch = s->patterns[0].channels[1];
  EXPECT_EQ(ch[0].sample, 16);
  EXPECT_EQ(ch[0].effect, 13);
  EXPECT_EQ(ch[0].param, 25);
  EXPECT_EQ(s->patterns[0].channels[2][0].note, -1);
  EXPECT_EQ(s->patterns[0].channels[2][0].period, 446);
  EXPECT_EQ(s->patterns[0].channels[4], nullptr);
  EXPECT_EQ(s->samples[1].finetune, -1);
  EXPECT_EQ(s->samples[1].length, 8);
  // The data follows the three counted patterns, not the fourth stored one.
  ASSERT_NE(s->samples[1].data, nullptr);
  EXPECT_EQ(s->samples[1].data[0], 0);  // pattern 3's zeros
  EXPECT_EQ(s->samples[2].data, nullptr);  // no length, no data
  // The loop is cut at the sample's end.
  EXPECT_EQ(s->samples[1].loopStart, 4);
  EXPECT_EQ(s->samples[1].loopLength, 4);
}

TEST_F(ModReader, ZeroLengthSongsHaveOnePattern) {
  ModImage m;
  m.orders = {};
  ASSERT_EQ(add(m.bytes()), 0);
  EXPECT_EQ(Liste_mods[0]->nbPatterns, 1);
  EXPECT_EQ(Liste_mods[0]->songLength, 0);
}

TEST_F(ModReader, SampleBytesBecomeSixteenBitsWithGuardSamples) {
  ModImage m;
  m.stored_patterns = 1;
  m.sample_bytes = {4};
  ASSERT_EQ(add(m.bytes()), 0);
  const Sample& s = Liste_mods[0]->samples[1];
  ASSERT_NE(s.data, nullptr);
  EXPECT_EQ(s.data[0], 256);
  EXPECT_EQ(s.data[3], 1024);
  for (int i = 4; i < 14; i++) EXPECT_EQ(s.data[i], 0);
}

TEST_F(ModReader, TheListTakesThirtyTwoSongsAndKeepsTheFirstCurrent) {
  const std::vector<uint8_t> b = ModImage{}.bytes();
  for (int i = 0; i < MOD_LIST_SIZE; i++) ASSERT_EQ(add(b), i);
  EXPECT_EQ(add(b), -1);
  EXPECT_EQ(Liste_mods_nm, MOD_LIST_SIZE);
  EXPECT_EQ(SONG, Liste_mods[0]);
}

TEST_F(ModReader, TruncatedOverlongAndForeignImagesAreRefused) {
  const std::vector<uint8_t> b = ModImage{}.bytes();
  const size_t header = 20 + 31 * 30 + 2 + 128 + 4;
  struct Case {
    const char* what;
    std::vector<uint8_t> image;
  } cases[] = {
      {"shorter than any header", {b.begin(), b.begin() + 100}},
      {"cut inside the sample headers", {b.begin(), b.begin() + 700}},
      {"cut inside the pattern", {b.begin(), b.begin() + 1100}},
      {"cut inside the sample data", {b.begin(), b.end() - 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(add(c.image), -1) << c.what;
  std::vector<uint8_t> longer = b;
  longer[header - 134] = 129;  // a song length past the 128 order entries
  EXPECT_EQ(add(longer), -1);
  std::vector<uint8_t> xm(400, 0);
  std::memcpy(xm.data(), "Extended Module: ", 17);
  EXPECT_EQ(add(xm), -1);
  EXPECT_EQ(Liste_mods_nm, 0);
  EXPECT_EQ(add(b), 0);  // the whole image reads
}
