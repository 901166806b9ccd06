// Constant evaluators, slice scanning and the approximate trigonometry,
// the latter against glibc's sinf and cosf.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "script/compiler/rsscript.h"

namespace {

int ieval(const char* s) { return RSScript::evalueexpressionsimple(s, 0, static_cast<int>(strlen(s))); }
float feval(RSScript& r, const char* s) {
  return r.evalueexpressionsimplefloat(s, 0, static_cast<int>(strlen(s)));
}
int cond(const char* s) { return RSScript::evaluebooleanexpressionsimple(s, 0, static_cast<int>(strlen(s))); }
int basic(const char* s) {
  return RSScript::evaluebooleanexpressionsimplebasic(s, 0, static_cast<int>(strlen(s)));
}

}  // namespace

TEST(ConstEval, IntegerAndFloat) {
  struct Case {
    const char* text;
    int value;
  } ints[] = {{"2*(3+4)", 14}, {"-5", -5},   {"-5+3", -2},       {"10/3", 3}, {"5/0", 99999999},
              {"2 + 3", 0},    {"8/2*2", 2}, {"10-2-3+1", 6},    {"", 0},     {"4*8", 32},
              // A sign after an operator belongs to the operand that follows.
              {"8/-2", -4}, {"5--2", 7}, {"2*-3+1", -5}, {"-2*-3", 6},
              // The smallest int divided by -1 wraps instead of trapping.
              {"(0-2147483647-1)/(0-1)", -2147483647 - 1}, {"65536*65536", 0}};
  for (const Case& c : ints) EXPECT_EQ(ieval(c.text), c.value) << c.text;
  EXPECT_EQ(RSScript::evalueexpressionsimple("x4*8", 1, 1000), 32);  // the slice stops at the terminator

  RSScript r(true);
  EXPECT_FLOAT_EQ(feval(r, "7/2.5"), 3.5f);
  EXPECT_FLOAT_EQ(feval(r, "1/0.5"), 100000000.0f);
  EXPECT_FLOAT_EQ(feval(r, "abs(-2.5)"), 2.5f);
  EXPECT_FLOAT_EQ(feval(r, "12.34"), 12.34f);
  EXPECT_NEAR(feval(r, "sin(90)"), std::sin(90.0f), 1e-6);
  r.angle_factor = 0.017453292f;
  EXPECT_NEAR(feval(r, "sin(90)"), 1.0f, 1e-6);
  EXPECT_NEAR(feval(r, "atn(1)"), 45.0f, 1e-4);
}

TEST(ConstEval, Conditions) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {{"3>2&&1<2", 1}, {"1>2||2>1", 1}, {"2.7==2.2", 1}, {"5", 1}, {"0", 1},
               {"1<=1", 1},     {"a<1", 0},      {"1>2&&2>1", 0}, {"", 0},  {"3!=3", 0}};
  for (const Case& c : cases) EXPECT_EQ(cond(c.text), c.value) << c.text;
  EXPECT_EQ(basic("3=3.9"), 1);
  EXPECT_EQ(basic("1<2|0>1"), 1);
  EXPECT_EQ(basic("1>2&2>1"), 0);
}

TEST(ConstEval, SliceScanning) {
  int s = 0, n = 7;
  EXPECT_TRUE(RSScript::EvictprthQ("((1+2))", &s, &n));
  EXPECT_EQ(std::string("((1+2))").substr(s, n), "1+2");
  s = 0, n = 7;
  EXPECT_FALSE(RSScript::EvictprthQ("(1)+(2)", &s, &n));
  EXPECT_EQ(n, 7);
  s = 0, n = 5;
  EXPECT_TRUE(RSScript::Parenth("((1))", &s, &n));
  EXPECT_EQ(n, 3);
  s = 0, n = 5;
  EXPECT_EQ(RSScript::TraitementParenthesesOperations3("(a<b)", &s, &n), 33);
  s = 0, n = 7;
  EXPECT_EQ(RSScript::TraitementParenthesesOperations3("(a)<(b)", &s, &n), 32);
  // A 'T' operand byte that reads as ')' does not close the group.
  s = 0, n = 4;
  EXPECT_TRUE(RSScript::EvictprthQ("(T))", &s, &n));
  EXPECT_EQ(scanint("-12", 0, 3), -12);
  EXPECT_EQ(scanint("1-2", 0, 3), -12);
  EXPECT_FLOAT_EQ(scanfloat("2.50", 0, 4), 2.5f);
  RSScript r(true);
  EXPECT_EQ(std::string(r.binary(5)), "101" + std::string(29, '0'));
  EXPECT_TRUE(RSScript::rs_str_test_if_validPosLen(")(", 0, 2));
  EXPECT_FALSE(RSScript::rs_str_test_if_validPosLen("(()", 0, 3));
  EXPECT_STREQ(r.actual("abcdef", 2, 3), "cde");
  EXPECT_TRUE(RSScript::str_is_value("-1.5"));
  EXPECT_FALSE(RSScript::str_is_value("1e3"));
}

TEST(FastTrig, AgainstGlibc) {
  const float half_pi = 1.5707964f;
  EXPECT_EQ(sinfast(0.0f), 0.0f);
  EXPECT_NEAR(sinfast(half_pi), 1.0f, 0.001f);
  EXPECT_NEAR(sinfast(-half_pi), -1.0f, 0.001f);
  EXPECT_NEAR(cosfast(0.0f), 1.0f, 0.001f);
  EXPECT_NEAR(sinquick(half_pi), 1.0f, 1e-6f);
  EXPECT_NEAR(sinquick(0.5235988f), 0.5556f, 0.0005f);
  EXPECT_NEAR(sinfast(0.5235988f), 0.5f, 0.001f);
  float worst_fast = 0, worst_quick = 0, worst_cos = 0;
  for (int i = -99999; i < 100000; i++) {
    float x = i * 1e-4f;
    worst_fast = std::fmax(worst_fast, std::fabs(sinfast(x) - sinf(x)));
    worst_quick = std::fmax(worst_quick, std::fabs(sinquick(x) - sinf(x)));
    worst_cos = std::fmax(worst_cos, std::fabs(cosfast(x) - cosf(x)));
  }
  EXPECT_LT(worst_fast, 0.0012f);
  EXPECT_LT(worst_quick, 0.057f);
  EXPECT_LT(worst_cos, 0.0012f);
  for (float x = 0.1f; x < 3.1f; x += 0.1f) EXPECT_NEAR(sinfast(x + 3.1415927f), -sinfast(x), 1e-5f) << x;
  // Values with no half-period count do not trap.
  EXPECT_TRUE(std::isnan(sinfast(NAN)));
  sinfast(1e30f);
}
