// The emitters' code run on the values the back end must get right, each
// compared with the bytecode instruction of the same operation.
#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

#include "script/codegen/bytecode.h"
#include "script/codegen/fastmath.h"
#include "tests/script/native/run_fixture.h"

namespace {

bool same_bits(float a, float b) { return std::isnan(a) ? std::isnan(b) : std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

// The x87 unit keeps its wide exponent until the store, so a result in the
// subnormal range is rounded twice and may end one unit lower or higher.
bool agrees(float native, float reference) {
  if (same_bits(native, reference)) return true;
  if (std::fabs(reference) >= FLT_MIN || std::isnan(native)) return false;
  int64_t d = int64_t{std::bit_cast<int32_t>(native)} - std::bit_cast<int32_t>(reference);
  return d == 1 || d == -1;
}

float bytecode(Fonction* f, int op, void* d, void* a, void* b) {
  ByteCodeBlock block(f);
  block.CodeAddInstruction(op, d, a, b);
  block.Set();
  return block.Exec();
}

// Every arithmetic emitter behind one signature, each called through its
// own type.
using X87Emitter = int (*)(Fonction*, uint8_t*, void*, const void*, const void*);
template <class D, class A, class B>
int invoke(int (*e)(Fonction*, uint8_t*, D*, const A*, const B*), Fonction* f, uint8_t* o, void* d, const void* a,
           const void* b) {
  return e(f, o, static_cast<D*>(d), static_cast<const A*>(a), static_cast<const B*>(b));
}
template <auto E>
int erased(Fonction* f, uint8_t* o, void* d, const void* a, const void* b) {
  return invoke(E, f, o, d, a, b);
}
#define erase(e) (&erased<e>)

struct ArithCase {
  const char* name;
  X87Emitter emit;
  int op;
  char d, a, b;
};

const ArithCase arith_cases[] = {
    {"floatfloatadd", erase(code_floatfloatadd), BYTECODE_ADDFFF, 'F', 'F', 'F'},
    {"floatfloatintadd", erase(code_floatfloatintadd), BYTECODE_ADDFFI, 'F', 'F', 'I'},
    {"floatintintadd", erase(code_floatintintadd), BYTECODE_ADDFII, 'F', 'I', 'I'},
    {"floatintfloatadd", erase(code_floatintfloatadd), BYTECODE_ADDFIF, 'F', 'I', 'F'},
    {"intfloatfloatadd", erase(code_intfloatfloatadd), BYTECODE_ADDIFF, 'I', 'F', 'F'},
    {"intfloatintadd", erase(code_intfloatintadd), BYTECODE_ADDIFI, 'I', 'F', 'I'},
    {"intintfloatadd", erase(code_intintfloatadd), BYTECODE_ADDIIF, 'I', 'I', 'F'},
    {"floatfloatsub", erase(code_floatfloatsub), BYTECODE_SUBFFF, 'F', 'F', 'F'},
    {"floatintsub", erase(code_floatintsub), BYTECODE_SUBFFI, 'F', 'F', 'I'},
    {"floatfloatmul", erase(code_floatfloatmul), BYTECODE_MULFFF, 'F', 'F', 'F'},
    {"floatfloatintmul", erase(code_floatfloatintmul), BYTECODE_MULFFI, 'F', 'F', 'I'},
    {"floatintintmul", erase(code_floatintintmul), BYTECODE_MULFII, 'F', 'I', 'I'},
    {"floatintfloatmul", erase(code_floatintfloatmul), BYTECODE_MULFIF, 'F', 'I', 'F'},
    {"intfloatfloatmul", erase(code_intfloatfloatmul), BYTECODE_MULIFF, 'I', 'F', 'F'},
    {"intfloatintmul", erase(code_intfloatintmul), BYTECODE_MULIFI, 'I', 'F', 'I'},
    {"intintfloatmul", erase(code_intintfloatmul), BYTECODE_MULIIF, 'I', 'I', 'F'},
    {"floatfloatdiv", erase(code_floatfloatdiv), BYTECODE_DIVFFF, 'F', 'F', 'F'},
    {"floatfloatintdiv", erase(code_floatfloatintdiv), BYTECODE_DIVFFI, 'F', 'F', 'I'},
    {"floatintintdiv", erase(code_floatintintdiv), BYTECODE_DIVFII, 'F', 'I', 'I'},
    {"floatintfloatdiv", erase(code_floatintfloatdiv), BYTECODE_DIVFIF, 'F', 'I', 'F'},
    {"intintadd", erase(code_intintadd), BYTECODE_ADDIII, 'I', 'I', 'I'},
    {"intintsub", erase(code_intintsub), BYTECODE_SUBIII, 'I', 'I', 'I'},
    {"intintmul", erase(code_intintmul), BYTECODE_MULIII, 'I', 'I', 'I'},
    {"intintdiv", erase(code_intintdiv), BYTECODE_DIVIII, 'I', 'I', 'I'},
    {"intintmodulo", erase(code_intintmodulo), BYTECODE_MODULO, 'I', 'I', 'I'},
    {"intintshl", erase(code_intintshl), BYTECODE_SHL, 'I', 'I', 'I'},
    {"intintshr", erase(code_intintshr), BYTECODE_SHR, 'I', 'I', 'I'},
};

// Ints an x87 operation takes exactly as the bytecode's float conversion
// does (at most 24 bits), and the int edge values for the int forms.
const int32_t small_ints[] = {0, 1, -1, 2, -7, 7, 33, 1000, -16777216, 16777215};
const int32_t edge_ints[] = {0, 1, -1, 2, -2, -7, 7, 33, INT_MIN, INT_MAX, 16777217};
const float floats[] = {0.0f, -0.0f, 1.25f, 2.5f, -2.75f, 3.5f, 0.1f, 1e38f, -1e38f, 3e9f, 16777217.0f, INFINITY, NAN};

struct Value {
  int32_t i;
  float f;
};

std::vector<Value> values(char type, bool int_forms) {
  std::vector<Value> v;
  if (type == 'I') {
    if (int_forms)
      for (int32_t x : edge_ints) v.push_back({x, 0});
    else
      for (int32_t x : small_ints) v.push_back({x, 0});
  } else {
    for (float x : floats) v.push_back({0, x});
  }
  return v;
}

}  // namespace

// Every arithmetic form against the bytecode on the same operands. The x87
// forms run at single precision (the group's prologue), so each operation
// rounds once to float as the bytecode's does.
TEST_F(NativeRun, ArithmeticEqualsTheBytecode) {
  for (const ArithCase& c : arith_cases) {
    bool int_forms = c.d == 'I' && c.a == 'I' && c.b == 'I';
    // One routine per form over fixed operand cells, run for every pair.
    Value na{0, 0}, nb{0, 0}, nd{0, 0}, bd{0, 0};
    void* pa = c.a == 'I' ? static_cast<void*>(&na.i) : &na.f;
    void* pb = c.b == 'I' ? static_cast<void*>(&nb.i) : &nb.f;
    void* pd = c.d == 'I' ? static_cast<void*>(&nd.i) : &nd.f;
    Routine r = build([&](NativeGroup& g) { g.put([&](uint8_t* o) { return c.emit(&fn, o, pd, pa, pb); }); });
    ASSERT_NE(r, nullptr) << c.name;
    for (Value a : values(c.a, int_forms))
      for (Value b : values(c.b, int_forms)) {
        // The bytecode gives an int zero divisor of two ints the int
        // quotient's value; the template divides as floats (the walker adds
        // the zero test).
        if (c.op == BYTECODE_DIVFII && b.i == 0) continue;
        na = a, nb = b, nd = {0, 0}, bd = {0, 0};
        r();
        bytecode(&fn, c.op, c.d == 'I' ? static_cast<void*>(&bd.i) : &bd.f, pa, pb);
        // The bytecode gives a product or quotient of two ints an unsigned
        // zero; the template keeps the x87's sign (the walker adds +0 after
        // an int product).
        if (c.op == BYTECODE_MULFII || c.op == BYTECODE_DIVFII) nd.f += 0.0f;
        if (c.d == 'I')
          EXPECT_EQ(nd.i, bd.i) << c.name << " " << a.i << "/" << a.f << ", " << b.i << "/" << b.f;
        else
          EXPECT_TRUE(agrees(nd.f, bd.f)) << c.name << " " << a.i << "/" << a.f << ", " << b.i << "/" << b.f
                                           << ": native " << nd.f << " bytecode " << bd.f;
      }
    NativeRegionRelease(&fn);
  }
}

TEST_F(NativeRun, PartEdgeCases) {
  int32_t d = 0, a = -7, b = 2;
  run1([&](Fonction* f, uint8_t* o) { return code_intintdiv(f, o, &d, &a, &b); });
  EXPECT_EQ(d, -3);
  run1([&](Fonction* f, uint8_t* o) { return code_intintmodulo(f, o, &d, &a, &b); });
  EXPECT_EQ(d, -1);
  // The guarded divisions: by 0 and by -1, also INT_MIN / -1 (which traps
  // in idiv).
  struct Div {
    int32_t a, b, q, r;
  } divs[] = {{5, 0, 999999, 5}, {INT_MIN, -1, INT_MIN, 0}, {7, -1, -7, 0}, {INT_MIN, 0, 999999, INT_MIN}};
  for (Div v : divs) {
    run1([&](Fonction* f, uint8_t* o) { return code_intintdiv(f, o, &d, &v.a, &v.b); });
    EXPECT_EQ(d, v.q) << v.a << "/" << v.b;
    EXPECT_EQ(d, ScriptDivide(v.a, v.b));
    run1([&](Fonction* f, uint8_t* o) { return code_intintmodulo(f, o, &d, &v.a, &v.b); });
    EXPECT_EQ(d, v.r) << v.a << "%" << v.b;
  }
  a = -8, b = 1;
  run1([&](Fonction* f, uint8_t* o) { return code_intintshr(f, o, &d, &a, &b); });
  EXPECT_EQ(d, -4);
  b = 33;
  run1([&](Fonction* f, uint8_t* o) { return code_intintshr(f, o, &d, &a, &b); });
  EXPECT_EQ(d, -4);
  // Unsigned text bytes; the index reads only its own 32 bits.
  char text[4] = {'a', static_cast<char>(0xE9), 'c', 0};
  char* tp = text;
  int64_t wide = 1 | (int64_t{1} << 40);
  int32_t* idx = reinterpret_cast<int32_t*>(&wide);
  run1([&](Fonction* f, uint8_t* o) { return code_strintptr(f, o, &d, &tp, idx); });
  EXPECT_EQ(d, 233);
  // Int destinations truncate, as the bytecode converts.
  float x = 2.5f, y = 1.25f;
  run1([&](Fonction* f, uint8_t* o) { return code_intfloatfloatadd(f, o, &d, &y, &y); });
  EXPECT_EQ(d, 2);
  float member[8] = {0, 0, 0, 3.5f, 0, 0, 0, 0};
  int32_t zero = 0;
  run1([&](Fonction* f, uint8_t* o) { return code_intstructvaluefloat(f, o, &d, member, 3, &zero, 5); });
  EXPECT_EQ(d, 3);
  run1([&](Fonction* f, uint8_t* o) { return code_intfloatptr(f, o, &d, &x); });
  EXPECT_EQ(d, 2);
  // Member f = 3 of element 2 of a 5-word structure: word 13.
  int32_t words[16] = {};
  words[13] = 77;
  int32_t two = 2;
  float fd = 0;
  run1([&](Fonction* f, uint8_t* o) { return code_floatstructvalueint(f, o, &fd, words, 3, &two, 5); });
  EXPECT_EQ(fd, 77.0f);
  int32_t* wp = words;
  run1([&](Fonction* f, uint8_t* o) { return code_intstructvalueint_p(f, o, &d, &wp, 3, &two, 5); });
  EXPECT_EQ(d, 77);
}

TEST_F(NativeRun, StackPieces) {
  float seven = 7, two = 2, ten = 10, three = 3, r = 0;
  auto pair = [&](int (*op)(Fonction*, uint8_t*)) {
    run([&](NativeGroup& g) {
      g.put([&](uint8_t* o) { return code_fld(&fn, o, &seven); });
      g.put([&](uint8_t* o) { return code_fld(&fn, o, &two); });
      g.put([&](uint8_t* o) { return op(&fn, o); });
      g.put([&](uint8_t* o) { return code_float_return_float(&fn, o, &r); });
    });
    return r;
  };
  EXPECT_EQ(pair(code_fsubp), 5.0f);
  EXPECT_EQ(pair(code_fdivp), 3.5f);
  EXPECT_EQ(pair(code_faddp), 9.0f);
  EXPECT_EQ(pair(code_fmulp), 14.0f);
  run([&](NativeGroup& g) {
    g.put([&](uint8_t* o) { return code_fld(&fn, o, &three); });
    g.put([&](uint8_t* o) { return code_subfstp(&fn, o, &ten); });
  });
  EXPECT_EQ(ten, 7.0f);
  float f275 = 2.75f, fm275 = -2.75f;
  int32_t i10 = 10, i = 0;
  run([&](NativeGroup& g) {
    g.put([&](uint8_t* o) { return code_fld(&fn, o, &f275); });
    g.put([&](uint8_t* o) { return code_addfistp(&fn, o, &i10); });
  });
  EXPECT_EQ(i10, 12);
  i10 = 10;
  run([&](NativeGroup& g) {
    g.put([&](uint8_t* o) { return code_fld(&fn, o, &f275); });
    g.put([&](uint8_t* o) { return code_subfistp(&fn, o, &i10); });
  });
  EXPECT_EQ(i10, 7);
  run1([&](Fonction* f, uint8_t* o) { return code_fldistp(f, o, &fm275, &i); });
  EXPECT_EQ(i, -2);
  char text[2] = {static_cast<char>(0xFF), 0};
  char* tp = text;
  int32_t zero = 0;
  float cell = 0;
  run([&](NativeGroup& g) {
    g.put([&](uint8_t* o) { return code_fildstrptr(&fn, o, &cell, &tp, &zero); });
    g.put([&](uint8_t* o) { return code_float_return_float(&fn, o, &r); });
  });
  EXPECT_EQ(r, 255.0f);
}

// A built-in called from the code: the argument record arrives in rdi, an
// int result goes on in eax and a float one through the x87 stack.
namespace {
int32_t twice(Variable* v, ...) { return v->value_int * 2; }
float half(Variable* v, ...) { return v->value_float / 2; }
}  // namespace

TEST_F(NativeRun, CallsOfBuiltins) {
  Variable arg;
  arg.value_int = 21;
  arg.value_float = 5;
  int32_t i = 0;
  float r = 0, fcell = 0;
  run([&](NativeGroup& g) {
    g.put([&](uint8_t* o) { return code_addcall(&fn, o, reinterpret_cast<NativeFn>(&twice), &arg); });
    g.put([&](uint8_t* o) { return code_int_return_int(&fn, o, &i); });
    g.put([&](uint8_t* o) { return code_addcallfloat(&fn, o, reinterpret_cast<NativeFn>(&half), &arg); });
    g.put([&](uint8_t* o) { return code_float_return_float(&fn, o, &r); });
    g.put([&](uint8_t* o) { return code_addcall(&fn, o, reinterpret_cast<NativeFn>(&twice), &arg); });
    g.put([&](uint8_t* o) { return code_int_return_float(&fn, o, &fcell); });
  });
  EXPECT_EQ(i, 42);
  EXPECT_EQ(r, 2.5f);
  EXPECT_EQ(fcell, 42.0f);
  EXPECT_EQ(fn.native.return_float, 2.5f);
}
