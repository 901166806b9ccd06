// Handwritten text through the alphanumeric rows: words written with the
// built-in hands read back, pen lifts and horizontal overlap make the
// symbols, the letter-sequence filter and the formats narrow the choice,
// and the refusals.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "scene/builtins/recognition/alnum_samples.h"
#include "scene/builtins/builtins.h"
#include "scene/scene_run.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/scene/builtins/own_scene.h"

namespace {

using builtin_test::Args;
using builtin_test::call;

constexpr int kRoom = 2048;

class AlnumRows : public builtin_test::OwnScene {
 protected:
  void SetUp() override {
    OwnScene::SetUp();
    fn = program->CreateFAnnexes("writer", 0);
    fn->program = program.get();
    function_in_execution = fn;
    starts = fn->NewVar1("pen_starts", VAR_FLOAT_ARRAY, 3 * kRoom, 1);
    ends = fn->NewVar1("pen_ends", VAR_FLOAT_ARRAY, 3 * kRoom, 1);
    ASSERT_TRUE(starts && ends && starts->data_float && ends->data_float);
    char a[] = "pen_starts", b[] = "pen_ends";
    ASSERT_EQ(call("patternRegister", Args().t(a).t(b)), 0);
    call("patternSetting", Args().i(300));  // fewer test lines: hundreds of symbols below
    call("patternAlphaNumProba", Args().i(1));
  }
  void TearDown() override {
    call("patternSetting", Args().i(2000));
    call("patternAlphaNumProba", Args().i(1));
    function_in_execution = nullptr;
    OwnScene::TearDown();
  }
  void segment(float x0, float y0, float x1, float y1) {
    ASSERT_LT(n, kRoom);
    float* s = starts->data_float + 3 * n;
    float* e = ends->data_float + 3 * n;
    s[0] = x0, s[1] = y0, s[2] = 0;
    e[0] = x1, e[1] = y1, e[2] = 0;
    n++;
  }
  // Symbol k of hand g, 100 units high, its box's left at x.
  void write(int g, int k, float x) {
    int first = 0;
    for (int b = 0; b < g * kAlnumSymbols + k; b++) first += kAlnumLengths[b];
    for (int i = 0; i < kAlnumLengths[g * kAlnumSymbols + k]; i++) {
      const float* q = kAlnumSegments[first + i];
      segment(x + 100 * q[0], 100 * q[1], x + 100 * q[2], 100 * q[3]);
    }
  }
  static int index_of(char c) { return int(std::string(kAlnumAlphabet).find(c)); }
  void write_word(int g, const char* word) {
    n = 0;
    for (int i = 0; word[i]; i++) write(g, index_of(word[i]), 150.0f * float(i));
  }
  std::string read(const char* fmt = nullptr, int* answer = nullptr) {
    char text[64] = "";
    char f[16] = "";
    if (fmt) snprintf(f, sizeof f, "%s", fmt);
    const int r = fmt ? call("patternCompareFormattedAlphaNum", Args().i(n).t(text, sizeof text).t(f))
                      : call("patternCompareAlphaNum", Args().i(n).t(text, sizeof text));
    if (answer) *answer = r;
    return text;
  }
  std::unique_ptr<Program> program = std::make_unique<Program>();
  Fonction* fn = nullptr;
  Variable* starts = nullptr;
  Variable* ends = nullptr;
  int n = 0;
};

TEST_F(AlnumRows, WordsWrittenWithTheBuiltInHandsReadBack) {
  for (int g : {0, 4, 7, 10}) {
    write_word(g, "HELLO");
    int answer = 0;
    EXPECT_EQ(read(nullptr, &answer), "HELLO") << "hand " << g;
    EXPECT_EQ(answer, 'O');
  }
  write_word(0, "Ab3");
  EXPECT_EQ(read("AZaz09"), "Ab3");
  EXPECT_EQ(read("AZ09").size(), 3u) << "one character a symbol whatever the format";
  // Every letter and digit of three hands, one at a time and without the
  // sequence filter: nearly all find themselves (an earlier pattern whose
  // whole score is also 0 may take one).
  call("patternAlphaNumProba", Args().i(0));
  int right = 0, asked = 0;
  for (int g : {0, 7, 10})
    for (int k = 0; k < 62; k++) {
      n = 0;
      write(g, k, 0);
      right += read("AZaz09") == std::string(1, kAlnumAlphabet[k]) ? 1 : 0;
      asked++;
    }
  EXPECT_GE(right, asked * 9 / 10) << right << " of " << asked;
}

// Pen lifts cut pieces (never between the first two segments); pieces
// whose x extents, widened by 5, overlap make one symbol.
TEST_F(AlnumRows, PenLiftsAndOverlapMakeTheSymbols) {
  segment(0, 0, 0, 50);        // a stem
  segment(60, 0, 61, 0);       // far off, but the first joint is never a cut
  segment(3, -20, 4, -20);     // a dot over the stem: a new piece, overlapping
  segment(300, 0, 300, 50);    // a second symbol
  segment(300, 50, 340, 50);   // drawn on from the same point
  segment(500, 0, 500, 50);    // a third
  EXPECT_EQ(call("patternAlphaNumSingleStart", Args().i(n).i(0)), 0);
  EXPECT_EQ(call("patternAlphaNumSingleEnd", Args().i(n).i(0)), 3);
  EXPECT_EQ(call("patternAlphaNumSingleStart", Args().i(n).i(1)), 3);
  EXPECT_EQ(call("patternAlphaNumSingleEnd", Args().i(n).i(1)), 5);
  EXPECT_EQ(call("patternAlphaNumSingleEnd", Args().i(n).i(2)), 6);
  EXPECT_EQ(call("patternAlphaNumSingleStart", Args().i(n).i(3)), -1);
  EXPECT_EQ(call("patternDeleteLastSymbol", Args().i(n)), 5);
  EXPECT_EQ(call("patternDeleteLastSymbol", Args().i(2)), 0) << "one symbol only";
  EXPECT_EQ(call("patternDeleteLastSymbol", Args().i(0)), -1) << "no segments";
  EXPECT_EQ(read().size(), 3u);
}

// Two consonants not in the pairs' table: only S may follow the first
// letter while the filter is on.
TEST_F(AlnumRows, TheSequenceFilterNarrowsTheLetters) {
  write_word(0, "HT");
  const std::string on = read();
  ASSERT_EQ(on.size(), 2u);
  EXPECT_NE(on[1], 'T');
  call("patternAlphaNumProba", Args().i(0));
  EXPECT_EQ(read(), "HT");
  write_word(0, "ST");
  call("patternAlphaNumProba", Args().i(1));
  EXPECT_EQ(read(), "ST") << "ST is a pair of the table";
}

TEST_F(AlnumRows, Refusals) {
  int answer = 0;
  EXPECT_EQ(read(nullptr, &answer), "");
  EXPECT_EQ(answer, -1) << "no segments";
  write_word(0, "A");
  char other[] = "digits";
  char text[8] = "x";
  EXPECT_EQ(call("patternCompareFormattedAlphaNum", Args().i(n).t(text, sizeof text).t(other)), 'A')
      << "an unknown format allows no symbol: the default A";
  write_word(0, "k");
  EXPECT_EQ(read("full"), "k") << "full allows every symbol";
  // More than 512 symbols (dots 20 units apart, past x = 10000 at the end)
  // are refused.
  n = 0;
  for (int i = 0; i < 520; i++) segment(20.0f * float(i), 0, 20.0f * float(i) + 1, 0);
  EXPECT_EQ(call("patternCompareAlphaNum", Args().i(n).t(text, sizeof text)), -1);
  EXPECT_EQ(call("patternAlphaNumSingleStart", Args().i(n).i(0)), -1);
  EXPECT_EQ(call("patternCompareAlphaNum", Args().i(-1).t(text, sizeof text)), -1);
  EXPECT_EQ(call("patternCompareAlphaNum", Args().i(kRoom + 1).t(text, sizeof text)), -1) << "past the arrays";
  EXPECT_EQ(call("patternDeleteLastSymbol", Args().i(-3)), -1);
  // A long word into a short text: cut at its room.
  write_word(0, "HELLOHELLO");
  char small[4] = "";
  call("patternCompareAlphaNum", Args().i(n).t(small, sizeof small));
  EXPECT_EQ(std::string(small).size(), 3u);
}

}  // namespace
