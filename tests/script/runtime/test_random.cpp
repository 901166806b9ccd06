// Random built-ins against an independent recomputation of the shared
// stream, their edge cases, and the random texture with its permutation.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/random.h"
#include "tests/support/support.h"
#include "runtime_test_util.h"
#include "script/runtime/hooks.h"
#include "script/runtime/runtime.h"

namespace {

using rt_test::call_float;
using rt_test::call_int;
using rt_test::floats;
using rt_test::ints;

std::vector<long> numbers(const std::string& text) {
  std::vector<long> v;
  const char* s = text.c_str();
  char* end;
  while (*s) {
    long x = strtol(s, &end, 10);
    if (end == s) {
      s++;
      continue;
    }
    v.push_back(x);
    s = end;
  }
  return v;
}

int index_of_entry(int value) {
  for (int i = 0; i < RAND_TABLE_SIZE; i++)
    if (FILE_RAND[i] == value) return i;
  return -1;
}

TEST(RandomStream, MatchesAnIndependentRecomputation) {
  // One write of the whole table: a print per number spent most of the
  // test's time in python's writes (unbuffered where PYTHONUNBUFFERED is set).
  std::string out = qor_test::run_output(
      "python3 -c \"x=1\nd=[]\nfor k in range(65536):\n x=(x*214013+2531011)%(1<<32); "
      "d.append((x>>16)&0x7FFF)\nprint(' '.join(map(str,d)))\"");
  std::vector<long> ref = numbers(out);
  ASSERT_EQ(ref.size(), 65536u) << "python3 is needed";
  for (int k = 0; k < RAND_TABLE_SIZE; k++) ASSERT_EQ(FILE_RAND[k], ref[k]) << k;
}

TEST(RandomStream, ReplaysFromZeroAtEachScriptStart) {
  pos_RAND = 1234;
  initrandom();
  int a = call_int("rand", ints({1000}));
  int b = call_int("rand", ints({1000}));
  call_int("randomRAZ");
  EXPECT_EQ(call_int("rand", ints({1000})), a);
  EXPECT_EQ(call_int("rand", ints({1000})), b);
  EXPECT_EQ(call_int("randomOffset"), 2);
}

TEST(RandomStream, RandCases) {
  struct Case {
    int start, range, result, pos_after;
  };
  const Case cases[] = {
      {0, 100, 41, 1},                  // the first entry, 41, modulo 100
      {0, 40000, 6697, 2},              // 41 + 18467 * 32768 = 605126697
      {0, 0, 0, 0},                     // no draw
      {0, -5, 41, 1},                   // unsigned remainder: the draw itself
      {0, 32767, 41, 1},                // below the threshold: one entry
      {65535, 0x40000000, -1, 1},       // two entries across the wrap
  };
  for (const Case& c : cases) {
    pos_RAND = c.start;
    int expected = c.result;
    if (expected == -1) expected = (FILE_RAND[65535] + FILE_RAND[0] * 32768) % 0x40000000;
    EXPECT_EQ(call_int("rand", ints({c.range})), expected) << c.range;
    EXPECT_EQ(pos_RAND, c.pos_after) << c.range;
  }
}

TEST(RandomStream, RandsignCases) {
  for (int start = 0; start < 200; start++) {
    pos_RAND = start;
    int r = call_int("randsign", ints({1}));
    EXPECT_TRUE(r == -1 || r == 0) << r;
  }
  pos_RAND = 0;
  EXPECT_EQ(call_int("randsign", ints({0})), 0);
  EXPECT_EQ(pos_RAND, 0);
  // 16384 and above take two entries; 2 * range is taken in 64 bits, so a
  // range past 2^30 stays in -range .. range-1.
  const int ranges[] = {100, 16383, 16384, 1 << 30, 0x7FFFFFFF};
  for (int range : ranges) {
    pos_RAND = 7;
    uint64_t v = static_cast<uint64_t>(FILE_RAND[7]);
    if (range >= 16384) v += static_cast<uint64_t>(FILE_RAND[8]) * 32768;
    int64_t expected = static_cast<int64_t>(v % (2 * static_cast<uint64_t>(range))) - range;
    EXPECT_EQ(call_int("randsign", ints({range})), expected) << range;
    EXPECT_EQ(pos_RAND, range >= 16384 ? 9 : 8);
  }
  // Negative ranges: one draw and an unsigned 32-bit modulus.
  pos_RAND = 0;
  EXPECT_EQ(call_int("randsign", ints({-5})), 41 + 5);
  pos_RAND = 0;
  EXPECT_EQ(call_int("randsign", ints({INT32_MIN})), static_cast<int32_t>(41u + 0x80000000u));
}

TEST(RandomStream, FloatDraws) {
  int zero = index_of_entry(0), top = index_of_entry(32767);
  ASSERT_GE(zero, 0);
  ASSERT_GE(top, 0);
  pos_RAND = zero;
  EXPECT_EQ(call_float("floatrand"), 0.0f);
  pos_RAND = top;
  EXPECT_EQ(call_float("floatrand"), 1.0f);
  pos_RAND = top;
  EXPECT_EQ(call_float("floatrandvalue", floats({3.0f})), 3.0f);
  pos_RAND = zero;
  EXPECT_EQ(call_float("floatrandvaluesign", floats({2.0f})), -2.0f);
  pos_RAND = 0;
  EXPECT_EQ(call_float("floatrandvaluesign", floats({0.0f})), 0.0f);
  EXPECT_EQ(pos_RAND, 1);
  pos_RAND = 0;
  EXPECT_FLOAT_EQ(call_float("floatrand"), 41.0f / 32767.0f);
}

TEST(RandomStream, RealRandomIsSeededOnFirstUse) {
  initrand = 0;
  pos_RAND = 5;
  EXPECT_EQ(call_int("getRealRandom", ints({0})), 0);
  EXPECT_EQ(initrand, 1);
  for (int range : {1, 7, -7, 1000}) {
    int r = call_int("getRealRandom", ints({range}));
    EXPECT_GE(r, 0);
    EXPECT_LT(r, range < 0 ? -range : range);
  }
  EXPECT_EQ(pos_RAND, 5);  // the shared stream is not touched
}

// ---- random texture ----

struct TextureFixture : ::testing::Test {
  std::vector<uint8_t> noise = std::vector<uint8_t>(256 * 256);
  void SetUp() override {
    for (int i = 0; i < 256 * 256; i++) noise[i] = static_cast<uint8_t>((i * 7 + i / 256) & 0xFF);
    random_texture_init(noise.data());
  }
  static int texel(int x, int y, int c) { return ptr_rand[(y * 256 + x) * 4 + c]; }
};

TEST_F(TextureFixture, GreenIsRedShifted) {
  for (auto [x, y] : {std::pair{0, 0}, {214, 236}, {215, 237}, {255, 255}, {10, 3}}) {
    EXPECT_EQ(call_int("randomTexture1", ints({x, y})), noise[y * 256 + x]);
    EXPECT_EQ(call_int("randomTexture2", ints({(x + 41) % 256, (y + 19) % 256})),
              noise[y * 256 + x]);
    EXPECT_EQ(texel(x, y, 2), 0);
    EXPECT_EQ(texel(x, y, 3), 0);
  }
}

TEST_F(TextureFixture, TexelsOutsideTheTextureAnswerMinusOne) {
  for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {256, 0}, {0, 256}, {1 << 30, 5}}) {
    EXPECT_EQ(call_int("randomTexture1", ints({x, y})), -1);
    EXPECT_EQ(call_int("randomTexture2", ints({x, y})), -1);
  }
}

TEST_F(TextureFixture, ShakeResetAndUpload) {
  ptr_rand[1] = 99;  // a stale G value: randomShake(0) rebuilds G anyway
  EXPECT_EQ(call_int("randomShake", ints({0})), 0);
  EXPECT_EQ(texel(0, 0, 0), noise[0]);
  EXPECT_EQ(texel(0, 0, 1), noise[(256 - 19) * 256 + (256 - 41)]);

  EXPECT_EQ(call_int("randomShake", ints({2})), 0);
  for (int i : {0, 1, 300, 65535}) {
    EXPECT_EQ(ptr_rand[i * 4], perm[perm[noise[i]]]);
  }
  EXPECT_EQ(call_int("randomTexture2", ints({41, 19})), perm[perm[noise[0]]]);
  EXPECT_EQ(call_int("randomShake", ints({-3})), 0);
  EXPECT_EQ(ptr_rand[0], perm[perm[noise[0]]]);

  EXPECT_EQ(call_int("randomReset"), 0);
  EXPECT_EQ(memcmp(ptr_rand, ptr_rand_backup, RANDOM_TEXTURE_BYTES), 0);
  EXPECT_EQ(texel(3, 4, 0), noise[4 * 256 + 3]);

  engine_hooks.upload_random_texture = nullptr;
  EXPECT_EQ(call_int("randomTextureUpdate"), -1);
  static const uint8_t* seen = nullptr;
  engine_hooks.upload_random_texture = [](const uint8_t* rgba, int w, int h) {
    seen = (w == 256 && h == 256) ? rgba : nullptr;
    return true;
  };
  EXPECT_EQ(call_int("randomTextureUpdate"), 0);
  EXPECT_EQ(seen, ptr_rand);
  engine_hooks.upload_random_texture = nullptr;
}

TEST(RandomPermutation, IsThePublishedImprovedNoiseTable) {
  // Debian's python3-noise carries the reference table of improved noise.
  std::string out = qor_test::run_output(
      "/usr/bin/python3 -c \"import noise.perlin as p; "
      "print(' '.join(map(str, p.BaseNoise.permutation[:256])))\" 2>/dev/null");
  std::vector<long> ref = numbers(out);
  if (ref.size() != 256) QOR_SKIP_OR_FAIL("python3-noise is not installed");
  std::vector<int> seen(256, 0);
  for (int i = 0; i < 256; i++) {
    seen[perm[i]]++;
    // That copy repeats 9 at entry 180 where the published table has 19;
    // ours must stay a permutation there.
    if (i == 180 && ref[i] == 9) {
      EXPECT_EQ(perm[i], 19);
      continue;
    }
    EXPECT_EQ(perm[i], ref[i]) << i;
  }
  for (int v = 0; v < 256; v++) EXPECT_EQ(seen[v], 1) << v;
}

}  // namespace
