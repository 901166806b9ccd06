// Arithmetic of vector, matrix and pixel values.
#include <gtest/gtest.h>

#include <thread>

#include "script/compiler/generic.h"

namespace {

struct GenericTest : ::testing::Test {
  void SetUp() override { ScGenericReset(); }
  float v[3] = {1, 2, 3}, w[3] = {4, 5, 6}, p[2] = {7, 8};
  // Identity with the translation a41, a42, a43 = 10, 20, 30.
  float m[16] = {1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 30, 0, 0, 0, 1};
  ScGeneric V() { return ScGeneric::Of(SC_VECTOR, v); }
  ScGeneric W() { return ScGeneric::Of(SC_VECTOR, w); }
  ScGeneric P() { return ScGeneric::Of(SC_PIXEL, p); }
  ScGeneric M() { return ScGeneric::Of(SC_MATRIX, m); }
};

void expect_floats(const ScGeneric& g, uint8_t type, std::initializer_list<float> want) {
  ASSERT_EQ(g.type, type);
  int k = 0;
  for (float x : want) EXPECT_FLOAT_EQ(g.p[k++], x) << "component " << k - 1;
}

TEST_F(GenericTest, VectorTimesMatrixTranslates) {
  expect_floats(V() * M(), SC_VECTOR, {11, 22, 33});
  expect_floats(M() * V(), SC_VECTOR, {11, 22, 33});
  // Operands are untouched.
  EXPECT_EQ(v[0], 1);
  EXPECT_EQ(m[3], 10);
}

TEST_F(GenericTest, MatrixProductAppliesLeftFirst) {
  // A scales x by 2, B translates x by 5: (v A) B = v (A B) = (2 + 5, 2, 3).
  float a[16] = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float b[16] = {1, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  ScGeneric A = ScGeneric::Of(SC_MATRIX, a), B = ScGeneric::Of(SC_MATRIX, b);
  ScGeneric ab = A * B;
  ScGeneric step = (V() * A) * B;
  expect_floats(V() * ab, SC_VECTOR, {7, 2, 3});
  expect_floats(step, SC_VECTOR, {7, 2, 3});
}

TEST_F(GenericTest, SupportedPairs) {
  expect_floats(V() / ScGeneric::Float(4), SC_VECTOR, {0.25f, 0.5f, 0.75f});
  expect_floats(ScGeneric::Float(1) / V(), SC_VECTOR, {1, 0.5f, 1.0f / 3});
  expect_floats(V() + ScGeneric::Float(1), SC_VECTOR, {2, 3, 4});
  expect_floats(P() + V(), SC_PIXEL, {8, 10});
  expect_floats(V() - P(), SC_PIXEL, {-6, -6});
  expect_floats(P() - ScGeneric::Float(1), SC_PIXEL, {6, 7});
  expect_floats(V() ^ W(), SC_VECTOR, {-3, 6, -3});
  ScGeneric dot = V() || W();
  EXPECT_EQ(dot.type, SC_FLOAT);
  EXPECT_FLOAT_EQ(dot.f, 32);
  EXPECT_FLOAT_EQ((P() || P()).f, 113);
  EXPECT_FLOAT_EQ((ScGeneric::Float(3) * ScGeneric::Float(4)).f, 12);
}

TEST_F(GenericTest, UnsupportedPairsGiveZerosOfTheTypedResult) {
  struct {
    const char* what;
    ScGeneric got;
    uint8_t type;
    int n;
  } cases[] = {
      {"1 + v", ScGeneric::Float(1) + V(), SC_VECTOR, 3},
      {"m + m", M() + M(), SC_VECTOR, 3},
      {"1 - v", ScGeneric::Float(1) - V(), SC_VECTOR, 3},
      {"v ^ p", V() ^ P(), SC_VECTOR, 3},
      {"2 * m", ScGeneric::Float(2) * M(), SC_PIXEL, 2},
      {"v * p", V() * P(), SC_PIXEL, 2},
      {"v / m", V() / M(), SC_MATRIX, 16},
      {"p / v", P() / V(), SC_PIXEL, 2},
  };
  for (auto& c : cases) {
    ASSERT_EQ(c.got.type, c.type) << c.what;
    for (int k = 0; k < c.n; k++) EXPECT_EQ(c.got.p[k], 0.0f) << c.what;
  }
  EXPECT_EQ((P() || V()).f, 0.0f);
  ScGeneric none = ScGeneric::Float(0);
  none.type = SC_NOTYPE;
  EXPECT_EQ((none * V()).type, SC_NOTYPE);
}

TEST_F(GenericTest, ScratchNeverOverrunsAndIsPerThread) {
  // 64 matrix products fill the pool; the 65th gets the zeroed spare area.
  for (int k = 0; k < 64; k++) M() * M();
  // The thread's counter is read into a local before it is compared: the
  // comparison binds a reference, and UBSan at -O2 misreads a reference to
  // a thread_local as null.
  const int filled = pos_temp_sc_generic;
  EXPECT_FALSE(sc_generic_overflow);
  EXPECT_EQ(filled, SC_GENERIC_SCRATCH);
  ScGeneric extra = M() * M();
  const int after = pos_temp_sc_generic;
  EXPECT_TRUE(sc_generic_overflow);
  EXPECT_EQ(extra.type, SC_MATRIX);
  EXPECT_EQ(after, SC_GENERIC_SCRATCH);
  EXPECT_TRUE(extra.p < temp_sc_generic || extra.p >= temp_sc_generic + SC_GENERIC_SCRATCH);

  int other_pos = -1;
  std::thread t([&] { other_pos = pos_temp_sc_generic; });
  t.join();
  EXPECT_EQ(other_pos, 0);
  ScGenericReset();
  EXPECT_FALSE(sc_generic_overflow);
}

}  // namespace
