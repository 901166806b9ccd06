// The sine and cosine series: bit for bit against a float32 replay of their
// steps, within their stated error of the C library's sine, and their edge
// cases.
#include <bit>
#include <cmath>
#include <cstdio>

#include "tests/script/native/run_fixture.h"
#include "tests/support/support.h"

namespace {

using MemoryForm = int (*)(Fonction*, uint8_t*, float*, const float*);
const MemoryForm forms[4] = {code_floatfloatsinquick, code_floatfloatsin, code_floatfloatcosquick, code_floatfloatcos};
using StackForm = int (*)(Fonction*, uint8_t*);
const StackForm stack_forms[4] = {code_fldfloatsinquick, code_fldfloatsin, code_fldfloatcosquick, code_fldfloatcos};

}  // namespace

// One routine computes the four memory forms of x into mem and the four
// stack forms into stk.
struct NativeSeries : NativeRun {
  float x = 0, mem[4] = {}, stk[4] = {};
  Routine routine = nullptr;
  void SetUp() override {
    NativeRun::SetUp();
    routine = build([&](NativeGroup& g) {
      for (int k = 0; k < 4; k++) {
        g.put([&](uint8_t* o) { return forms[k](&fn, o, &mem[k], &x); });
        g.put([&](uint8_t* o) { return code_fld(&fn, o, &x); });
        g.put([&](uint8_t* o) { return stack_forms[k](&fn, o); });
        g.put([&](uint8_t* o) { return code_float_return_float(&fn, o, &stk[k]); });
      }
    });
    ASSERT_NE(routine, nullptr);
  }
  void memory(float v, float out[4]) {
    x = v;
    routine();
    for (int k = 0; k < 4; k++) out[k] = mem[k];
  }
};

TEST_F(NativeSeries, MatchesFloat32Replay) {
  FILE* p = popen("/usr/bin/python3 " QOR_SOURCE_DIR "/tests/script/codegen/fasttrig_reference.py x87", "r");
  ASSERT_NE(p, nullptr);
  int checked = 0;
  float arg, want[4];
  while (fscanf(p, "%f %f %f %f %f", &arg, &want[0], &want[1], &want[2], &want[3]) == 5) {
    float got[4];
    memory(arg, got);
    for (int k = 0; k < 4; k++) {
      EXPECT_EQ(std::bit_cast<uint32_t>(got[k]), std::bit_cast<uint32_t>(want[k])) << "x=" << arg << " form " << k;
      EXPECT_EQ(std::bit_cast<uint32_t>(stk[k]), std::bit_cast<uint32_t>(want[k])) << "x=" << arg << " stack form " << k;
    }
    checked++;
  }
  int rc = pclose(p);
  if (rc != 0 && checked == 0) QOR_SKIP_OR_FAIL("python3-numpy is not installed");
  EXPECT_GT(checked, 2000);
}

TEST_F(NativeSeries, ErrorAgainstTheLibrarySine) {
  float worst[4] = {};
  for (int k = -20000; k <= 20000; k++) {
    float x = static_cast<float>(k) * 0.001f;
    float got[4];
    memory(x, got);
    float ref[4] = {sinf(x), sinf(x), cosf(x), cosf(x)};
    for (int j = 0; j < 4; j++) worst[j] = std::fmax(worst[j], std::fabs(got[j] - ref[j]));
  }
  // "About 0.056": the largest error lies a hair above it.
  EXPECT_LT(worst[0], 0.0561f);
  EXPECT_LT(worst[1], 0.0011f);
  EXPECT_LT(worst[2], 0.0561f);
  EXPECT_LT(worst[3], 0.0011f);
  EXPECT_GT(worst[0], 0.05f);  // the quick form is as coarse as its rule says
}

TEST_F(NativeSeries, EdgeCases) {
  float out[4];
  memory(VAL_PI / 2, out);
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_EQ(fn.native.val_int & ~1, 0);
  memory(0, out);
  EXPECT_EQ(out[0], 0.0f);
  float quick_cos0 = out[2];
  memory(VAL_PI, out);
  EXPECT_EQ(std::bit_cast<uint32_t>(out[0]), 0x80000000u);  // negative zero
  float half_pi = -VAL_PIsur2;
  float q[4];
  memory(half_pi, q);
  EXPECT_EQ(quick_cos0, q[0]);
  memory(0.5235988f, out);
  EXPECT_NEAR(out[1], 0.5f, 1e-6f);
  EXPECT_NEAR(out[0], 0.5556f, 1e-3f);
  for (float x : {-3.0f, 7.5f, 123.0f}) {
    memory(x, out);
    EXPECT_TRUE(fn.native.val_int == 0 || fn.native.val_int == 1) << x;
  }
  // The processor forms leave an argument of 2^63 or more unchanged.
  NativeRegionRelease(&fn);
  float big = 1e19f, r = 0;
  run1([&](Fonction* f, uint8_t* o) { return code_floatfloatsinp(f, o, &r, &big); });
  EXPECT_EQ(r, big);
  float tan_in = 0.5f;
  run1([&](Fonction* f, uint8_t* o) { return code_floatfloattan(f, o, &r, &tan_in); });
  EXPECT_NEAR(r, tanf(0.5f), 1e-6f);
}
