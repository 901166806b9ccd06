// Cutting glyph strips into fonts: runs to list positions, bands and pages,
// the character map and the widths. No render API: nothing is uploaded.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "formats/image.h"
#include "formats/png.h"
#include "strips.h"
#include "ui/fonte.h"

namespace {

TEST(FonteLoad, DefaultListOfTheBuiltInShapeFillsFiveBandsOfOnePage) {
  Fonte f;
  f.MemLoad(make_strip(10240, 14, even_runs(223, 7, 40)), 10240, 14, nullptr, 2013);
  EXPECT_EQ(f.count(), 223);
  EXPECT_EQ(f.pages, 1);
  std::set<int> rows;
  for (int i = 0; i < 223; i++) {
    EXPECT_EQ(f.glyphs[i].x, 1 + 40 * i) << i;
    EXPECT_EQ(f.glyphs[i].width, 7) << i;
    EXPECT_EQ(f.glyphs[i].texture, 2013) << i;
    EXPECT_LT(f.glyphs[i].tx + f.glyphs[i].width, 2048);
    rows.insert(f.glyphs[i].ty);
  }
  EXPECT_EQ(rows, (std::set<int>{0, 15, 30, 45, 60}));
  EXPECT_EQ(f.RechercheCarac('!'), 0);
  EXPECT_EQ(f.RechercheCarac('A'), 'A' - 0x21);
  EXPECT_EQ(f.RechercheCarac(' '), 0);  // not in the list
  EXPECT_EQ(f.RechercheCarac(char(0xFF)), 222);
  EXPECT_EQ(f.pixels, nullptr);
}

struct PassCase {
  const char* name;
  int runs, list;      // runs in the strip, characters in the list
  bool shallow;        // sMemLoad instead of MemLoad
  int passed;          // the position passed over, -1 for none
};

class FontePassOver : public ::testing::TestWithParam<PassCase> {};

TEST_P(FontePassOver, OnlyWhenRunsAreMissing) {
  const PassCase& c = GetParam();
  Fonte f;
  const std::string list = list_of(c.list);
  char* px = make_strip(c.runs * 10 + 2, 5, even_runs(c.runs, 4, 10));
  if (c.shallow)
    f.sMemLoad(px, c.runs * 10 + 2, 5, list.c_str(), 0);
  else
    f.MemLoad(px, c.runs * 10 + 2, 5, list.c_str(), 0);
  int run = 0;
  for (int i = 0; i < c.list; i++) {
    if (i == c.passed) {
      EXPECT_EQ(f.glyphs[i].width, 0) << i;
      continue;
    }
    if (run < c.runs) {
      EXPECT_EQ(f.glyphs[i].x, 1 + 10 * run) << i;
      EXPECT_EQ(f.glyphs[i].width, 4) << i;
    } else {
      EXPECT_EQ(f.glyphs[i].width, 0) << i;
    }
    run++;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FontePassOver,
                         ::testing::Values(PassCase{"mem_full", 223, 223, false, -1},
                                           PassCase{"mem_one_short", 222, 223, false, 128},
                                           PassCase{"mem_more_runs", 230, 223, false, -1},
                                           PassCase{"smem_full", 223, 223, true, -1},
                                           PassCase{"smem_one_short", 222, 223, true, 160},
                                           PassCase{"mem_short_list", 100, 120, false, -1}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(FonteLoad, PassedOverPositionKeepsItsBand) {
  // A stale record once ended bands early; a passed-over one is now empty
  // and lies where the scan stood, so the band around it stays whole.
  Fonte f;
  f.glyphs[128] = FonteGlyph{5000, 1000, 7, 7, 7};
  const std::string list = list_of(223);
  f.MemLoad(make_strip(2222, 3, even_runs(222, 4, 10)), 2222, 3, list.c_str(), 0);
  EXPECT_EQ(f.glyphs[128].width, 0);
  EXPECT_EQ(f.glyphs[128].ty, f.glyphs[127].ty);
  EXPECT_GE(f.glyphs[128].tx, 0);
  EXPECT_LT(f.glyphs[128].tx, 2048);
}

TEST(FonteLoad, ListIsCutAt256AndDuplicatesMapToTheLastPosition) {
  Fonte f;
  std::string list(300, 'a');
  list[3] = 'b';
  f.MemLoad(make_strip(3000, 2, even_runs(299, 2, 10)), 3000, 2, list.c_str(), 0);
  EXPECT_EQ(f.count(), 256);
  EXPECT_EQ(f.RechercheCarac('a'), 255);
  EXPECT_EQ(f.RechercheCarac('b'), 3);
  EXPECT_EQ(f.list[256], 0);
}

TEST(FonteLoad, RunsOfAPageWidthOrMoreAreCut) {
  Fonte f;
  f.MemLoad(make_strip(2102, 2, {{1, 2100}}), 2102, 2, "A", 0);
  EXPECT_EQ(f.glyphs[0].width, FONTE_MAX_RUN);
  EXPECT_EQ(f.glyphs[0].tx, 0);
}

TEST(FonteLoad, EmptyStripsGiveGlyphsOfWidthZeroAndOnePage) {
  for (int w : {0, -3, 5}) {
    Fonte f;
    const int h = w == 5 ? 0 : 4;
    f.MemLoad(w > 0 ? make_strip(5, 1, {}) : nullptr, w, h, "ABC", 0);
    EXPECT_EQ(f.pages, 1);
    for (int i = 0; i < 3; i++) EXPECT_EQ(f.glyphs[i].width, 0);
  }
}

TEST(FonteLoad, ReloadReusesTheTextureNumbersAndLastPageCountHolds) {
  Fonte f;
  f.MemLoad(make_strip(10240, 14, even_runs(223, 7, 40)), 10240, 14, nullptr, 900);
  f.MemLoad(make_strip(50, 3, even_runs(4, 3, 10)), 50, 3, "abcd", 900);
  EXPECT_EQ(f.pages, 1);
  EXPECT_EQ(f.glyphs[0].texture, 900);
  EXPECT_EQ(f.count(), 4);
}

TEST(FonteLoad, PageLimitOfFileFontsStopsTheGlyphs) {
  // One band per page (H = 1024) and 17 bands: the 17th glyph gets none.
  const int h = 1024, n = 17, pitch = 2048, w = n * pitch;
  IMAGE_DATAS img;
  img.data = reinterpret_cast<unsigned char*>(make_strip(w, h, even_runs(n, 1, pitch), 255));
  img.width = w;
  img.height = h;
  img.alpha = 1;
  const std::string path = std::string(QOR_BINARY_DIR) + "/fonte_pages.png";
  ASSERT_EQ(SAVE_PNG(path.c_str(), &img, 0), 0);
  free(img.data);
  Fonte f;
  const std::string list = list_of(n);
  f.Load(path.c_str(), list.c_str(), 10);
  EXPECT_EQ(f.pages, FONTE_MAX_PAGES_FILE);
  for (int i = 0; i < 16; i++) {
    EXPECT_EQ(f.glyphs[i].width, 1) << i;
    EXPECT_EQ(f.glyphs[i].texture, 10 + i) << i;
  }
  EXPECT_EQ(f.glyphs[16].width, 0);
}

TEST(FonteLoad, FileFontsWithAlphaJoinTheDoubleQuote) {
  // One run more than the list: position 34 takes two runs.
  const std::string list = list_of(40);
  std::vector<StripRun> runs = even_runs(41, 3, 10);
  IMAGE_DATAS img;
  img.data = reinterpret_cast<unsigned char*>(make_strip(420, 4, runs, 255));
  img.width = 420;
  img.height = 4;
  img.alpha = 1;
  const std::string path = std::string(QOR_BINARY_DIR) + "/fonte_quote.png";
  ASSERT_EQ(SAVE_PNG(path.c_str(), &img, 0), 0);
  free(img.data);
  Fonte f;
  f.Load(path.c_str(), list.c_str(), 0);
  EXPECT_EQ(f.glyphs[33].x, 331);
  EXPECT_EQ(f.glyphs[34].x, 341);
  EXPECT_EQ(f.glyphs[34].width, 13);  // two runs and the gap between them
  EXPECT_EQ(f.glyphs[35].x, 361);
}

TEST(FonteLoad, FileFontsWithoutAlphaUseTheBackgroundColour) {
  // Grey background, two darker runs: an RGB file.
  IMAGE_DATAS img;
  const int w = 20, h = 3;
  std::vector<uint8_t> px(size_t(w) * h * 4);
  for (int i = 0; i < w * h; i++) {
    const int x = i % w;
    const bool ink = (x >= 2 && x < 5) || (x >= 9 && x < 11);
    px[size_t(i) * 4] = px[size_t(i) * 4 + 1] = px[size_t(i) * 4 + 2] = ink ? 10 : 90;
    px[size_t(i) * 4 + 3] = 255;
  }
  img.data = px.data();
  img.width = w;
  img.height = h;
  img.alpha = 0;
  const std::string path = std::string(QOR_BINARY_DIR) + "/fonte_key.png";
  ASSERT_EQ(SAVE_PNG(path.c_str(), &img, 0), 0);
  Fonte f;
  f.SetBackgroundColor(90, 90, 90, 255);
  f.Load(path.c_str(), "xy", 0);
  EXPECT_EQ(f.glyphs[0].x, 2);
  EXPECT_EQ(f.glyphs[0].width, 3);
  EXPECT_EQ(f.glyphs[1].x, 9);
  EXPECT_EQ(f.glyphs[1].width, 2);
}

TEST(FonteLoad, MissingAndDamagedFilesGiveNoGlyphs) {
  const std::string bad = std::string(QOR_BINARY_DIR) + "/fonte_bad.png";
  FILE* fp = fopen(bad.c_str(), "wb");
  fputs("not a picture", fp);
  fclose(fp);
  for (const std::string& path : {std::string("/nonexistent/strip.png"), bad}) {
    Fonte f;
    f.Load(path.c_str(), "abc", 0);
    EXPECT_EQ(f.pages, 1) << path;
    for (int i = 0; i < 3; i++) EXPECT_EQ(f.glyphs[i].width, 0) << path;
  }
}

TEST(FonteWidths, TermsOfTheThreeMeasures) {
  Fonte f;
  f.MemLoad(make_strip(40, 2, {{1, 3}, {6, 5}, {13, 2}}), 40, 2, "a0b", 0);
  f.SetEspace(4);
  f.SetEspacement(1.5f);
  struct Case {
    const char* text;
    float len, len_scaled, len_w;
  } cases[] = {
      {"a b", 3 + 1.5f + 4 + 2 + 1.5f, (3 + 1.5f + 4 + 2 + 1.5f) * 2, 6 + 4 + 6},
      {"", 0, 0, 0},
      {"  ", 8, 16, 8},
      {"z", 3 + 1.5f, 9, 6},  // not in the list: the glyph of position 0
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(f.LenString(c.text), c.len) << c.text;
    EXPECT_FLOAT_EQ(f.LenStrings(c.text, 2.0f), c.len_scaled) << c.text;
    EXPECT_FLOAT_EQ(f.LenStringW(c.text), c.len_w) << c.text;
  }
  EXPECT_EQ(f.cell, 5);  // the only digit, '0'
}

}  // namespace
