// Scalar expressions give the same value through blocks as through the
// interpreter's trees.
#include <gtest/gtest.h>

#include "tests/script/codegen/differential.h"

TEST(Differential, BlocksAgreeWithTrees) {
  Differential d;
  ASSERT_NE(d.f, nullptr);
  d.set("i", 12), d.set("j", 2), d.set("k", -3);
  d.set("a", 2.5f), d.set("b", -0.75f), d.set("c", 1e-3f);
  const char* expressions[] = {
      "i/j*k",  "7*2/4",   "i-j-k",      "i-j+k",     "-5+3",        "i%5",     "k%2",
      "a*b+c",  "a/b/c",   "a-b-c+i-j",  "(a+b)*(c-i)", "1/0",       "i*1.5",   "abs(k)+sqrt(a)",
      "sin(a)", "cos(b)",  "cosq(a)+sinq(b)", "t[i-10]+u[j]", "t[abs(k)]*2", "u[i/j]",
      "2*-3",   "a*2+b*3-c*4", "i<<2",    "(i+j)*(i-j)/(k+1)", "j*j*j*j*j*j*j*j",
  };
  for (int n = 0; n < 8; n++) {
    d.f->QuelleVar("t")->data_int[n] = n * 10 - 7;
    d.f->QuelleVar("u")->data_float[n] = n * 0.5f - 1;
  }
  int compiled = 0;
  for (const char* e : expressions) {
    Differential::Outcome r = d.run(e);
    EXPECT_NE(r, Differential::DISAGREE) << e << ": trees " << d.interpreted << ", block " << d.compiled;
    if (r == Differential::AGREE) compiled++;
  }
  // Nearly every expression here compiles; a regression that sends them all
  // back to the trees shows here.
  EXPECT_GE(compiled, 20);
}
