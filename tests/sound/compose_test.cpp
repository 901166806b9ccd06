// Silence ranges of the in-memory rows and the composition of their pieces.
#include <gtest/gtest.h>

#include "sound/compose.h"

namespace {

ComposRow row_of(std::initializer_list<std::pair<int, int16_t>> runs) {
  ComposRow r;
  for (auto [n, v] : runs) r.samples.insert(r.samples.end(), size_t(n), v);
  return r;
}

struct Thresholds {
  Thresholds(float seuil, float plage) : s(SILENT_SEUIL), p(SILENT_PLAGE) {
    SILENT_SEUIL = seuil;
    SILENT_PLAGE = plage;
  }
  ~Thresholds() {
    SILENT_SEUIL = s;
    SILENT_PLAGE = p;
  }
  float s, p;
};

}  // namespace

TEST(ComposeSilences, RangesLieBetweenSilentWindows) {
  struct Case {
    const char* what;
    ComposRow row;
    std::vector<std::pair<int, int>> ranges;
  } cases[] = {
      {"loud, silent, loud", row_of({{44100, 1000}, {44100, 0}, {44100, 1000}}), {{0, 44098}, {88200, 132300}}},
      {"no silent window", row_of({{5000, 1000}, {500, 0}, {5000, 1000}}), {{0, 10500}}},
      {"quiet below the threshold", row_of({{5000, 16}, {5000, -16}}), {{0, 0}, {9999, 10000}}},
      {"silence at the start", row_of({{3000, 0}, {3000, -500}}), {{0, 0}, {3000, 6000}}},
      {"shorter than a window", row_of({{100, 0}}), {{0, 100}}},
      {"empty", ComposRow{}, {{0, 0}}},
  };
  for (Case& c : cases) {
    TagSilences(&c.row);
    ASSERT_EQ(c.row.last + 1, int(c.ranges.size())) << c.what;
    for (size_t k = 0; k < c.ranges.size(); k++) {
      EXPECT_EQ(c.row.ranges[k][0], c.ranges[k].first) << c.what << " range " << k;
      EXPECT_EQ(c.row.ranges[k][1], c.ranges[k].second) << c.what << " range " << k;
    }
  }
}

TEST(ComposeSilences, ManySilencesStopAtTheLastRange) {
  Thresholds t(16, 8);
  ComposRow r;
  for (int i = 0; i < 700; i++) {
    r.samples.insert(r.samples.end(), 20, 1000);
    r.samples.insert(r.samples.end(), 20, 0);
  }
  TagSilences(&r);
  EXPECT_EQ(r.last, COMPOS_RANGES - 1);
  EXPECT_EQ(r.ranges[COMPOS_RANGES - 1][1], int(r.samples.size()));
  EXPECT_EQ(r.ranges[1][0], 40);
}

TEST(ComposeSilences, WithoutAWindowLengthEverySilentPlaceCuts) {
  Thresholds t(16, 0);
  ComposRow r = row_of({{10, 1000}, {5, 0}, {10, 1000}});
  TagSilences(&r);  // ends, never loops
  ASSERT_EQ(r.last, 1);
  EXPECT_EQ(r.ranges[0][1], 8);
  EXPECT_EQ(r.ranges[1][0], 15);
  EXPECT_EQ(r.ranges[1][1], 25);
}

TEST(ComposeLists, PiecesAndSilencesInListOrder) {
  ComposRow r = row_of({{4, 7}, {4, 9}});
  r.ranges[0][0] = 0, r.ranges[0][1] = 4;
  r.ranges[1][0] = 4, r.ranges[1][1] = 8;
  r.last = 1;
  std::vector<int16_t> out;
  const int32_t list[] = {0, 666, 1, -1, 0};
  ASSERT_TRUE(ComposeSamples(r, list, 5, 2, &out));
  std::vector<int16_t> want = {7, 7, 7, 7, 0, 0};
  want.insert(want.end(), 4410, 0);
  want.insert(want.end(), {9, 9, 9, 9, 0, 0});
  EXPECT_EQ(out, want);

  const int32_t longer[] = {555};
  ASSERT_TRUE(ComposeSamples(r, longer, 1, 2, &out));  // no terminator: the list's end
  EXPECT_EQ(out.size(), 10000u);
}

TEST(ComposeLists, BadListsAndRangesAreRefusedOrClamped) {
  ComposRow r = row_of({{10, 5}});
  r.ranges[0][0] = 8, r.ranges[0][1] = 50;  // past the samples: clamped
  r.ranges[1][0] = 6, r.ranges[1][1] = 2;   // ends before it starts: empty
  r.last = 1;
  std::vector<int16_t> out;
  const int32_t first_negative[] = {-1, 0};
  const int32_t missing_range[] = {2, -1};
  const int32_t only_empty[] = {1, -1};
  EXPECT_FALSE(ComposeSamples(r, first_negative, 2, 0, &out));
  EXPECT_FALSE(ComposeSamples(r, missing_range, 2, 0, &out));
  EXPECT_FALSE(ComposeSamples(r, only_empty, 2, 0, &out));
  EXPECT_FALSE(ComposeSamples(r, first_negative, 0, 0, &out));
  const int32_t clamped[] = {0, 1, -1};
  ASSERT_TRUE(ComposeSamples(r, clamped, 3, 1, &out));
  EXPECT_EQ(out, (std::vector<int16_t>{5, 5, 0, 0}));
  EXPECT_FALSE(ComposeSamples(r, clamped, 3, 1 << 30, &out));  // too long a result
}

TEST(ComposeLists, ScalingTruncatesAndSaturates) {
  std::vector<int16_t> s = {3, -3, 20000, -20000, 7};
  ScaleSamples(&s, 0.5f);
  EXPECT_EQ(s, (std::vector<int16_t>{1, -1, 10000, -10000, 3}));
  ScaleSamples(&s, 4.0f);
  EXPECT_EQ(s, (std::vector<int16_t>{4, -4, 32767, -32768, 12}));
}
