// The memory walkers against the bytecode generator on the same trees:
// listed expressions, then a seeded generator over variables, arrays and
// edge values. Values agree bit for bit (math functions, whose series round
// otherwise, within the differential's tolerance) and faults alike.
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <random>
#include <string>

#include "script/native/region.h"
#include "script/native/walker.h"
#include "tests/script/codegen/differential.h"

namespace {

struct Both {
  bool compiled = false;  // both back ends compiled the tree
  float bytecode = 0, native = 0;
  const char* bytecode_fault = nullptr;
  const char* native_fault = nullptr;
};

struct NativeDiff : Differential {
  // Runs the tree of source through a bytecode block and through native
  // code; compiled is false when either gave up.
  Both run_both(const std::string& source) {
    Both r;
    OpNode* t = tree(source.c_str());
    if (!t || !optimise(t)) {
      FreeOpNode(t);
      CleanDebug();
      return r;
    }
    ScriptFaultReset();
    ByteCodeBlock block(f);
    f->ntemp_float = f->ntemp_int = 0;
    block.CodeFloatNodeRecursEvalueSymbolicExpression(nullptr, t);
    bool bc = !block.failed;
    if (bc) {
      block.Set();
      r.bytecode = block.Exec();
      r.bytecode_fault = SCRIPT_RUNTIME_ERROR.load();
    }
    ScriptFaultReset();
    f->ntemp_float = f->ntemp_int = 0;
    float result = 0;
    NativeGroup g(f);
    NativeWalker w(f, g, 5);
    bool nat = g.begin() && w.float_value(t, &result) && w.ok() && g.finish();
    const uint8_t* piece = g.buf.data;
    int len = g.buf.len;
    const uint8_t* entry = nullptr;
    if (nat && NativeRegionCreate(f, &piece, &len, 1, &entry)) {
      reinterpret_cast<void (*)()>(const_cast<uint8_t*>(entry))();
      r.native = result;
      r.native_fault = SCRIPT_RUNTIME_ERROR.load();
      NativeRegionRelease(f);
    } else {
      nat = false;
    }
    r.compiled = bc && nat;
    ScriptFaultReset();
    FreeOpNode(t);
    CleanDebug();
    return r;
  }
};

// Bit for bit, except the sign of a zero: the bytecode's abs keeps the sign
// of -0 where the processor's fabs clears it.
bool bits_equal(float a, float b) {
  if (a == 0 && b == 0) return true;
  return std::isnan(a) ? std::isnan(b) : std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

void fill(NativeDiff& d, std::mt19937& rng, bool edges) {
  const float fv[] = {0, -1, 2.5f, -0.75f, 1e-3f, 1e38f, -1e38f, INFINITY, NAN, 16777217.0f, 7.9f, 3.5f};
  const int32_t iv[] = {0, -1, 1, 2, 12, -3, 7, INT_MIN, INT_MAX, 16777217, 5, 33};
  auto pick_i = [&] { return edges ? iv[rng() % 12] : static_cast<int32_t>(rng() % 21) - 10; };
  auto pick_f = [&] { return edges ? fv[rng() % 12] : static_cast<float>(static_cast<int>(rng() % 200) - 100) / 8; };
  for (const char* n : {"i", "j", "k"}) d.f->QuelleVar(n)->value_int = pick_i();
  for (const char* n : {"a", "b", "c"}) d.f->QuelleVar(n)->value_float = pick_f();
  for (int n = 0; n < 8; n++) {
    d.f->QuelleVar("t")->data_int[n] = pick_i();
    d.f->QuelleVar("u")->data_float[n] = pick_f();
  }
}

// A random expression over the function's variables: int and float leaves,
// constants, array elements with computed indexes, + - * / % and math.
std::string expression(std::mt19937& rng, int depth) {
  const char* leaves[] = {"i", "j", "k", "a", "b", "c", "2", "7", "0", "-1", "2.75", "0.5", "16777217"};
  if (depth <= 0 || rng() % 4 == 0) {
    switch (rng() % 8) {
      case 0: return std::string("t[") + expression(rng, depth - 1) + "]";
      case 1: return std::string("u[") + (rng() % 2 ? "i" : "j") + "]";
      default: return leaves[rng() % 13];
    }
  }
  switch (rng() % 9) {
    case 0: return "abs(" + expression(rng, depth - 1) + ")";
    case 1: return "(" + expression(rng, depth - 1) + ")";
    default: {
      const char* ops[] = {"+", "-", "*", "/", "%", "-", "+"};
      return expression(rng, depth - 1) + ops[rng() % 7] + expression(rng, depth - 1);
    }
  }
}

}  // namespace

TEST(NativeWalker, ListedExpressionsAgree) {
  NativeDiff d;
  ASSERT_NE(d.f, nullptr);
  d.set("i", 12), d.set("j", 2), d.set("k", -3);
  d.set("a", 2.5f), d.set("b", -0.75f), d.set("c", 1e-3f);
  for (int n = 0; n < 8; n++) {
    d.f->QuelleVar("t")->data_int[n] = n * 10 - 7;
    d.f->QuelleVar("u")->data_float[n] = n * 0.5f - 1;
  }
  const char* exprs[] = {"i/j*k", "7*2/4",  "i-j-k", "i-j+k",       "-5+3",   "i%5",       "k%2",       "a*b+c",
                         "a/b/c", "a-b-c+i-j", "(a+b)*(c-i)", "1/0", "i*1.5", "abs(k)+sqrt(a)", "t[i-10]+u[j]",
                         "t[abs(k)]*2", "u[i/j]", "2*-3", "a*2+b*3-c*4", "i<<2", "(i+j)*(i-j)/(k+1)",
                         "j*j*j*j*j*j*j*j", "7.9%2.5", "t[u[3]+1]", "t[20]", "t[-1]+1"};
  int compiled = 0;
  for (const char* e : exprs) {
    Both r = d.run_both(e);
    if (!r.compiled) continue;
    compiled++;
    EXPECT_EQ(r.native_fault, r.bytecode_fault) << e;
    // After a fault the bytecode goes on with the rest of its block and the
    // native code leaves it: only the record is compared then.
    if (!r.bytecode_fault) {
      EXPECT_TRUE(bits_equal(r.native, r.bytecode)) << e << ": native " << r.native << ", bytecode " << r.bytecode;
    }
  }
  EXPECT_GE(compiled, 22);
  // An index out of range faults alike.
  Both r = d.run_both("t[20]");
  ASSERT_TRUE(r.compiled);
  EXPECT_EQ(r.native_fault, SCRIPT_FAULT_SEGFAULT);
}

TEST(NativeWalker, MathWithinTolerance) {
  NativeDiff d;
  d.set("a", 2.5f), d.set("b", -0.75f), d.set("i", 3);
  for (const char* e : {"sin(a)", "cos(b)", "cosq(a)+sinq(b)", "tan(a)", "sqrt(i)", "abs(b)*sin(i)"}) {
    Both r = d.run_both(e);
    ASSERT_TRUE(r.compiled) << e;
    EXPECT_TRUE(Differential::close(r.native, r.bytecode)) << e << ": native " << r.native << ", bytecode " << r.bytecode;
  }
}

// 2,000 fixed seeds; a mismatch prints its seed and expression.
TEST(NativeWalker, GeneratedExpressionsAgree) {
  NativeDiff d;
  ASSERT_NE(d.f, nullptr);
  int compiled = 0;
  for (uint32_t seed = 1; seed <= 2000; seed++) {
    std::mt19937 rng(seed);
    fill(d, rng, seed % 3 == 0);
    std::string e = expression(rng, 3);
    Both r = d.run_both(e);
    if (!r.compiled) continue;
    compiled++;
    EXPECT_EQ(r.native_fault, r.bytecode_fault) << "seed " << seed << ": " << e;
    if (!r.bytecode_fault) {
      EXPECT_TRUE(bits_equal(r.native, r.bytecode))
          << "seed " << seed << ": " << e << ": native " << r.native << ", bytecode " << r.bytecode;
    }
  }
  EXPECT_GT(compiled, 1500);
}
