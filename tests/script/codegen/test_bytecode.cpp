// The instruction set, block construction and the interpreter's rules.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "script/codegen/bytecode.h"
#include "script/codegen/fastmath.h"
#include "tests/support/support.h"

namespace {

struct BytecodeTest : ::testing::Test {
  Fonction fn;
  void SetUp() override { ScriptFaultReset(); }
  void TearDown() override { ScriptFaultReset(); }

  // Runs one instruction through a fresh block.
  float run(int op, void* dst, void* a, void* b) {
    ByteCodeBlock block(&fn);
    block.CodeAddInstruction(op, dst, a, b);
    block.Set();
    return block.Exec();
  }
  uint8_t run_bool(int op, void* a, void* b) {
    ByteCodeBlock block(&fn);
    block.CodeAddInstruction(op, &fn.conditions[0], a, b);
    block.Set();
    return block.ExecBool();
  }
};

TEST(BytecodeNames, OpcodeTableInOrder) {
  EXPECT_STREQ(INSTBYTECODE[0], "BYTECODE_MOVII");
  EXPECT_STREQ(INSTBYTECODE[31], "BYTECODE_SUBIFF");
  EXPECT_STREQ(INSTBYTECODE[47], "BYTECODE_MODULO");
  EXPECT_STREQ(INSTBYTECODE[75], "BYTECODE_MOVLITERALFF");
  EXPECT_STREQ(INSTBYTECODE[87], "BYTECODE_ADDFLOATDIFPTR");
  EXPECT_STREQ(INSTBYTECODE[101], "BYTECODE_PTRINT");
  EXPECT_STREQ(INSTBYTECODE[121], "BYTECODE_INFIIN");
  EXPECT_STREQ(INSTBYTECODE[137], "BYTECODE_INSFLOATPTRZ");
  EXPECT_STREQ(INSTBYTECODE[165], "BYTECODE_INSFLOATPTROFS");
  EXPECT_STREQ(INSTBYTECODE[166], "BYTECODE_STOREINTSTRUCTFOFS1");
  EXPECT_STREQ(INSTBYTECODE[207], "BYTECODE_INSFLOATPTROFS3");
  EXPECT_STREQ(INSTBYTECODE[211], "BYTECODE_OFFSET3");
  EXPECT_STREQ(INSTBYTECODE[212], "BLUB");
  // An offset-slot form is its base plus 14 per slot.
  EXPECT_EQ(BYTECODE_FNSFLOATOFS2, BYTECODE_FNSFLOAT + 3 * BYTECODE_SLOT_STEP);
}

TEST_F(BytecodeTest, BlockLifecycle) {
  ByteCodeBlock empty(&fn);
  empty.Set();
  EXPECT_EQ(empty.ninstructions, 0);
  EXPECT_FLOAT_EQ(empty.Exec(), fn.temp_float[0]);

  // A second Set only empties the list: what was appended after is lost.
  int32_t x = 0, y = 0;
  ByteCodeBlock b(&fn);
  b.CodeAddInstruction(BYTECODE_MOVLITERALII, &x, nullptr, 5);
  b.Set();
  b.CodeAddInstruction(BYTECODE_MOVLITERALII, &y, nullptr, 6);
  b.Set();
  EXPECT_EQ(b.ninstructions, 1);
  EXPECT_EQ(b.list.count, 0);
  b.Exec();
  EXPECT_EQ(x, 5);
  EXPECT_EQ(y, 0);

  // Add copies in order and leaves the source's nodes; an empty source adds nothing.
  ByteCodeBlock src(&fn), dst(&fn), none(&fn);
  src.CodeAddInstruction(BYTECODE_MOVLITERALII, &x, nullptr, 1);
  src.CodeAddInstruction(BYTECODE_ADDLITERALIII, &x, &x, 10);
  dst.Add(&src);
  dst.Add(&none);
  EXPECT_EQ(src.list.count, 2);
  EXPECT_EQ(dst.list.count, 2);
  EXPECT_EQ(dst.list.cached, -1);
  dst.Set();
  dst.Exec();
  EXPECT_EQ(x, 11);
}

TEST_F(BytecodeTest, ConstructionCopiesConstantsAndDataAddresses) {
  // A literal is a copy of the constant at generation time.
  float constant = 2.5f;
  int32_t iconst = 7;
  float out = 0;
  int32_t iout = 0;
  ByteCodeBlock b(&fn);
  b.CodeAddInstruction(BYTECODE_MOVLITERALFF, &out, &constant);
  b.CodeAddInstruction(BYTECODE_MOVLITERALFI, &fn.temp_float[1], &iconst);
  b.CodeAddInstruction(BYTECODE_SUPEQUALIIN, &fn.conditions[0], &iout, &iconst);
  constant = 9;
  iconst = 100;
  b.Set();
  b.ExecBool();
  EXPECT_FLOAT_EQ(out, 2.5f);
  EXPECT_FLOAT_EQ(fn.temp_float[1], 7.0f);
  EXPECT_EQ(fn.conditions[0], 0);  // 0 >= 7

  // An element store into a fixed array keeps the data address it was built with.
  int32_t storage[4] = {};
  Variable arr;
  arr.type = VAR_INT_ARRAY;
  arr.data_int = storage;
  arr.length = 4;
  arr.dim2 = 1;
  arr.owned = 0;
  int32_t index = 2, value = 42;
  ByteCodeBlock s(&fn);
  ByteCodeInstruction* in = s.CodeAddInstruction2(BYTECODE_STOREINTDII, &arr.data_int, &index,
                                                  &value, &arr);
  EXPECT_EQ(in->dst, storage);
  EXPECT_EQ(in->bound, 4);
  s.Set();
  int32_t other[4] = {};
  arr.data_int = other;
  s.Exec();
  EXPECT_EQ(storage[2], 42);
  EXPECT_EQ(other[2], 0);

  // Bounds: length times second dimension; negative length is unbounded.
  arr.length = 3;
  arr.dim2 = 5;
  EXPECT_EQ(ByteCodeBound(&arr), 15);
  arr.length = -1;
  EXPECT_EQ(ByteCodeBound(&arr), BYTECODE_UNBOUNDED);
  EXPECT_EQ(ByteCodeBound(nullptr), BYTECODE_UNBOUNDED);
}

struct IntCase {
  int op;
  int32_t a, b, want;
};

TEST_F(BytecodeTest, IntArithmeticEdges) {
  const IntCase cases[] = {
      {BYTECODE_DIVIII, -7, 2, -3},
      {BYTECODE_DIVIII, 7, 0, 999999},
      {BYTECODE_DIVIII, INT_MIN, -1, INT_MIN},
      {BYTECODE_MODULO, -7, 2, -1},
      {BYTECODE_MODULO, 7, 0, 7},
      {BYTECODE_MODULO, INT_MIN, -1, 0},
      {BYTECODE_ADDIII, INT_MAX, 1, INT_MIN},
      {BYTECODE_MULIII, 65536, 65536, 0},
      {BYTECODE_SUBIII, INT_MIN, 1, INT_MAX},
      {BYTECODE_SHR, -8, 1, -4},
      {BYTECODE_SHR, -8, 33, -4},
      {BYTECODE_SHL, 1, 33, 2},
      {BYTECODE_SHL, 1, 0x120, 1},  // low byte 0x20 = 32, modulo 32 = 0
      {BYTECODE_SHL, -1, 31, INT_MIN},
      // Mixed forms compute in float and truncate: 7 / 2 = 3.5 -> 3.
      {BYTECODE_DIVIIF, 7, 0, 0},  // b replaced below
  };
  for (const IntCase& c : cases) {
    if (c.op == BYTECODE_DIVIIF) continue;
    int32_t a = c.a, b = c.b, out = 12345;
    run(c.op, &out, &a, &b);
    EXPECT_EQ(out, c.want) << INSTBYTECODE[c.op] << " " << c.a << ", " << c.b;
  }
  int32_t a = 7, out = 0;
  float half = 2.0f;
  run(BYTECODE_DIVIIF, &out, &a, &half);
  EXPECT_EQ(out, 3);
  run(BYTECODE_DIVLITERALIII, &out, &a, nullptr);  // literal 0
  EXPECT_EQ(out, 999999);
  EXPECT_FALSE(ScriptFaultPending());
}

TEST_F(BytecodeTest, ConversionsTruncateTowardZeroAndGuardOutOfRange) {
  struct {
    float v;
    int32_t want;
  } cases[] = {{2.9f, 2}, {-2.9f, -2}, {NAN, INT_MIN}, {3e9f, INT_MIN}, {-3e9f, INT_MIN},
               {INFINITY, INT_MIN}, {2147483520.0f, 2147483520},
               // The ends of the range: -2^31 is an int, 2^31 and the float
               // below -2^31 are not; a fraction of zero truncates to 0.
               {-2147483648.0f, INT_MIN}, {2147483648.0f, INT_MIN}, {-2147483904.0f, INT_MIN},
               {-INFINITY, INT_MIN}, {-0.5f, 0}, {16777217.0f, 16777216}};
  for (auto& c : cases) {
    int32_t out = 0;
    run(BYTECODE_MOVIF, &out, &c.v, nullptr);
    EXPECT_EQ(out, c.want) << c.v;
  }
  // Float division by zero is IEEE; stored into an int it is INT_MIN.
  float one = 1, zero = 0, f = 0;
  int32_t i = 0;
  run(BYTECODE_DIVFFF, &f, &one, &zero);
  EXPECT_TRUE(std::isinf(f));
  run(BYTECODE_DIVIFF, &i, &one, &zero);
  EXPECT_EQ(i, INT_MIN);
  float neg = -4, nz = -0.0f;
  run(BYTECODE_SQRT, &f, &neg, nullptr);
  EXPECT_TRUE(std::isnan(f));
  run(BYTECODE_ABS, &f, &nz, nullptr);
  EXPECT_TRUE(std::signbit(f));
  run(BYTECODE_ABS, &f, &neg, nullptr);
  EXPECT_EQ(f, 4.0f);
}

TEST_F(BytecodeTest, FastAndQuickTrigonometry) {
  struct {
    int op;
    float x, want;
  } cases[] = {{BYTECODE_SIN, 1.0f, 0.84216768f},   {BYTECODE_SINQ, 1.0f, 0.86795479f},
               {BYTECODE_COS, 1.0f, 0.54048377f},   {BYTECODE_COSQ, 1.0f, 0.59471530f},
               {BYTECODE_SIN, 10.0f, -0.54421836f}, {BYTECODE_SIN, 0.0f, 0.0f},
               {BYTECODE_COS, 0.0f, 1.0f}};
  for (auto& c : cases) {
    float out = 99;
    run(c.op, &out, &c.x, nullptr);
    EXPECT_NEAR(out, c.want, 2e-7f) << INSTBYTECODE[c.op] << "(" << c.x << ")";
  }
  EXPECT_EQ(sinfast_bc(0.0f), 0.0f);
  EXPECT_EQ(cosfast_bc(0.0f), 1.0f);
  EXPECT_EQ(sinfast_bc(-1.0f), -sinfast_bc(1.0f));
  EXPECT_EQ(sinfast_bc(1e30f), 0.0f);
  EXPECT_TRUE(std::isnan(sinfast_bc(NAN)));
  // The interpreter's approximations agree, also past the int range.
  for (float x : {1.0f, -7.25f, 1e9f, 3e9f, 1e30f, -1e30f})
    EXPECT_EQ(sinfast_bc(x), sinfast(x)) << x;
}

// The same four functions recomputed in float32 by numpy, step by step.
TEST(BytecodeTrigPeer, MatchesNumpyFloat32) {
  const char* script = "/usr/bin/python3 " QOR_SOURCE_DIR "/tests/script/codegen/fasttrig_reference.py";
  FILE* p = popen(script, "r");
  ASSERT_NE(p, nullptr);
  int checked = 0;
  float x, want[4];
  while (fscanf(p, "%f %f %f %f %f", &x, &want[0], &want[1], &want[2], &want[3]) == 5) {
    float got[4] = {sinfast_bc(x), sinquick_bc(x), cosfast_bc(x), cosquick_bc(x)};
    for (int k = 0; k < 4; k++) {
      uint32_t a, b;
      std::memcpy(&a, &got[k], 4);
      std::memcpy(&b, &want[k], 4);
      EXPECT_EQ(a, b) << "x=" << x << " form " << k;
    }
    checked++;
  }
  int rc = pclose(p);
  if (rc != 0 && checked == 0) QOR_SKIP_OR_FAIL("numpy is not installed");
  EXPECT_GT(checked, 100);
}

TEST_F(BytecodeTest, FloatComparisonsTruncateForEquality) {
  float a = 0.2f, b = 0.7f, nan = NAN, one = 1.0f;
  EXPECT_EQ(run_bool(BYTECODE_EQUAL, &a, &b), 1);
  EXPECT_EQ(run_bool(BYTECODE_NOTEQUAL, &a, &b), 0);
  // Every order test of a NaN is false, as in C, whichever side it is on.
  for (const auto& [x, y] : {std::pair{&nan, &one}, std::pair{&one, &nan}}) {
    EXPECT_EQ(run_bool(BYTECODE_INF, x, y), 0);
    EXPECT_EQ(run_bool(BYTECODE_INFEQUAL, x, y), 0);
    EXPECT_EQ(run_bool(BYTECODE_SUP, x, y), 0);
    EXPECT_EQ(run_bool(BYTECODE_SUPEQUAL, x, y), 0);
  }
  EXPECT_EQ(run_bool(BYTECODE_INF, &b, &one), 1);
  EXPECT_EQ(run_bool(BYTECODE_INFEQUAL, &one, &one), 1);
  int32_t i0 = 0, i1 = 1, m = -1;
  EXPECT_EQ(run_bool(BYTECODE_EQUALII, &i0, &i1), 0);
  EXPECT_EQ(run_bool(BYTECODE_INFII, &m, &i0), 1);
  EXPECT_EQ(run_bool(BYTECODE_SUPEQUALIIN, &i1, &i1), 1);

  // AND / OR of condition bytes.
  fn.conditions[1] = 1;
  fn.conditions[2] = 0;
  EXPECT_EQ(run_bool(BYTECODE_AND, &fn.conditions[1], &fn.conditions[2]), 0);
  EXPECT_EQ(run_bool(BYTECODE_OR, &fn.conditions[1], &fn.conditions[2]), 1);
}

TEST_F(BytecodeTest, ExecSkipsConditionsExecBoolSkipsOffsetSlots) {
  float a = 1, b = 1;
  fn.conditions[0] = 7;
  run(BYTECODE_EQUAL, &fn.conditions[0], &a, &b);
  EXPECT_EQ(fn.conditions[0], 7);

  int32_t idx = 3;
  bytecode_offset[0] = -5;
  ByteCodeBlock blk(&fn);
  blk.CodeAddInstructionStruct(BYTECODE_OFFSET0, nullptr, nullptr, 0u, &idx, 4, nullptr);
  blk.Set();
  blk.ExecBool();
  EXPECT_EQ(bytecode_offset[0], -5);
  blk.Exec();
  EXPECT_EQ(bytecode_offset[0], 12);
}

TEST_F(BytecodeTest, TextCharacters) {
  char text[4] = {static_cast<char>(0xE9), 'b', 0, 0};
  Variable t;
  t.type = VAR_TEXT;
  t.text = text;
  t.length = 4;
  int32_t i0 = 0, out = 0;
  ByteCodeBlock r(&fn);
  r.CodeAddInstructionPtr(BYTECODE_ISTRP, &out, &t.text, &i0, &t);
  r.Set();
  r.Exec();
  EXPECT_EQ(out, 233);

  // Adding 0.0 reads the byte as -23 and writes 0xE9 back.
  float zero = 0.0f, plus = 30.0f;
  int32_t three_hundred = 300;
  ByteCodeBlock w(&fn);
  w.CodeAddInstruction2(BYTECODE_ADDCHARDIFPTR, &t.text, &i0, &zero, &t);
  w.Set();
  w.Exec();
  EXPECT_EQ(static_cast<uint8_t>(text[0]), 0xE9);

  ByteCodeBlock w2(&fn);
  w2.CodeAddInstruction2(BYTECODE_ADDCHARDIFPTR, &t.text, &i0, &plus, &t);  // -23 + 30 = 7
  int32_t i1 = 1;
  w2.CodeAddInstruction2(BYTECODE_STORECHARDIIPTR, &t.text, &i1, &three_hundred, &t);
  w2.Set();
  w2.Exec();
  EXPECT_EQ(text[0], 7);
  EXPECT_EQ(static_cast<uint8_t>(text[1]), 300 & 0xff);
}

TEST_F(BytecodeTest, ElementStoresByType) {
  int32_t ints[2] = {10, 10};
  float floats[2] = {1.5f, 1.5f};
  Variable vi, vf;
  vi.data_int = ints;
  vi.length = 2;
  vf.data_float = floats;
  vf.length = 2;
  int32_t i0 = 0, i1 = 1, three = 3;
  float half = 2.5f;
  ByteCodeBlock b(&fn);
  b.CodeAddInstruction2(BYTECODE_ADDINTDIF, &vi.data_int, &i0, &half, &vi);   // 10 + 2.5 -> 12
  b.CodeAddInstruction2(BYTECODE_SUBINTDII, &vi.data_int, &i1, &three, &vi);  // 7
  b.CodeAddInstruction2(BYTECODE_ADDFLOATDII, &vf.data_float, &i0, &three, &vf);  // 4.5
  b.CodeAddInstruction2(BYTECODE_STOREFLOATDIFPTR, &vf.data_float, &i1, &half, &vf);
  b.Set();
  b.Exec();
  EXPECT_EQ(ints[0], 12);
  EXPECT_EQ(ints[1], 7);
  EXPECT_FLOAT_EQ(floats[0], 4.5f);
  EXPECT_FLOAT_EQ(floats[1], 2.5f);
}

TEST_F(BytecodeTest, StructureMembers) {
  // Two records of three words: int, float, int.
  int32_t words[6] = {1, 0, 3, 4, 0, 6};
  float f = 2.5f;
  std::memcpy(&words[1], &f, 4);
  f = 5.5f;
  std::memcpy(&words[4], &f, 4);
  Variable s;
  s.type = VAR_STRUCT;
  s.data_int = words;
  s.count = 2;
  int32_t rec = 1, iout = 0;
  float fout = 0;
  ByteCodeBlock b(&fn);
  b.CodeAddInstructionStruct(BYTECODE_INSFLOAT, &iout, words, 1u, &rec, 3, &s);  // 5.5 -> 5
  b.CodeAddInstructionStruct(BYTECODE_FNSINTPTR, &fout, &s.data_int, 2u, &rec, 3, &s);  // 6
  float add = 1.75f;
  b.CodeAddInstructionStruct(BYTECODE_ADDINTSTRUCTF, words, &add, &rec, 3, &s);  // 4 + 1.75 -> 5
  b.Set();
  b.Exec();
  EXPECT_EQ(iout, 5);
  EXPECT_FLOAT_EQ(fout, 6.0f);
  EXPECT_EQ(words[3], 5);

  // The offset-slot form reads at the slot's word offset.
  ByteCodeBlock o(&fn);
  o.CodeAddInstructionStruct(BYTECODE_OFFSET2, nullptr, nullptr, 0u, &rec, 3, nullptr);
  o.CodeAddInstructionStruct(BYTECODE_INSINTOFS2, &iout, words, 2u, &rec, 3, &s);
  o.Set();
  o.Exec();
  EXPECT_EQ(iout, 6);
}

int32_t sum_args(Variable* args, ...) { return args[0].value_int + args[1].value_int; }
float half_arg(Variable* args, ...) { return args[0].value_float / 2; }

TEST_F(BytecodeTest, BuiltinCalls) {
  Variable args[2];
  args[0].value_int = 40;
  args[1].value_int = 2;
  int32_t iout = 0;
  float fout = 0;
  ByteCodeBlock b(&fn);
  ByteCodeFunction fi, ff;
  fi.as_int = sum_args;
  ff.as_float = half_arg;
  b.CodeAddCall(BYTECODE_FLOATFUNCTIONINT, &fout, args, fi);
  b.CodeAddCall(BYTECODE_INTFUNCTIONFLOAT, &iout, args, ff);  // 0 / 2
  b.CodeAddCall(BYTECODE_VOIDFUNCTIONINT, nullptr, args, fi);
  b.Set();
  b.Exec();
  EXPECT_FLOAT_EQ(fout, 42.0f);
  EXPECT_EQ(iout, 0);
}

// Out-of-range and null accesses: nothing is written, a read gives 0 (as
// on the trees), the fault is recorded with the function's name, and every
// block becomes inert.
TEST_F(BytecodeTest, FaultsStopTheAccessAndLatch) {
  struct Case {
    const char* what;
    int index;
    bool null_data;
    const char* message;
  } cases[] = {{"past the end", 4, false, SCRIPT_FAULT_SEGFAULT},
               {"negative", -1, false, SCRIPT_FAULT_SEGFAULT},
               {"null text", 0, true, SCRIPT_FAULT_PTRFAULT}};
  fn.InitName("mover");
  for (const Case& c : cases) {
    ScriptFaultReset();
    // Guard words around the storage show any stray write.
    int32_t storage[6] = {-1, 0, 0, 0, 0, -1};
    Variable v;
    v.type = VAR_INT_ARRAY;
    v.data_int = c.null_data ? nullptr : storage + 1;
    v.length = 4;
    int32_t index = c.index, value = 77, read = 555;
    function_in_execution = &fn;
    ByteCodeBlock b(&fn);
    b.CodeAddInstructionPtr(BYTECODE_IINTP, &read, &v.data_int, &index, &v);
    b.CodeAddInstruction2(BYTECODE_STOREINTDIIPTR, &v.data_int, &index, &value, &v);
    b.Set();
    b.Exec();
    function_in_execution = nullptr;
    EXPECT_EQ(read, 0) << c.what;
    for (int k = 1; k < 5; k++) EXPECT_EQ(storage[k], 0) << c.what;
    EXPECT_EQ(storage[0], -1);
    EXPECT_EQ(storage[5], -1);
    EXPECT_STREQ(SCRIPT_RUNTIME_ERROR.load(), c.message) << c.what;
    EXPECT_STREQ(SCRIPT_RUNTIME_ERROR_FN.load(), "mover");
    EXPECT_EQ(SCRIPT_RUNTIME_ERROR_BOUNDS.load(), 1);
  }

  // Latched: blocks of another function do nothing; a condition is false.
  Fonction other;
  int32_t dst = 1, nine = 9;
  ByteCodeBlock b(&other);
  b.CodeAddInstruction(BYTECODE_MOVLITERALII, &dst, nullptr, 9);
  b.CodeAddInstruction(BYTECODE_EQUALIIN, &other.conditions[0], &dst, &nine);
  b.Set();
  EXPECT_EQ(b.Exec(), -1.0f);
  EXPECT_EQ(b.ExecBool(), 0);
  EXPECT_EQ(dst, 1);

  // A new start clears the record and blocks run again.
  ScriptFaultReset();
  EXPECT_EQ(b.ExecBool(), 1);
  EXPECT_EQ(dst, 9);
}

// A skipped instruction between two halves of a pair, when g is set.
void sep(ByteCodeBlock& b, bool g) {
  if (g) b.CodeAddInstruction(BLUB, nullptr, nullptr);
}

// The interpreter runs some adjacent pairs of instructions as one fused
// operation. Each pair here runs once adjacent (fused) and once with a
// skipped BLUB between its halves (each half on its own handler); memory
// and the fault record must come out the same, also when the second half
// reads what the first wrote and when an element access faults.
TEST_F(BytecodeTest, FusedPairsGiveTheResultsOfTheirHalves) {
  struct Memory {
    int32_t i[4] = {7, -3, 16777217, 0};
    float f[4] = {0.5f, 1.25f, -2.75f, 0.0f};
    int32_t arr[3] = {100, -200, 300};
    int32_t index = 1;
  };
  using Emit = void (*)(ByteCodeBlock&, Memory&, Variable&, bool gap);
  struct Case {
    const char* what;
    Emit emit;
    int32_t index;  // element index of the element pairs
  } cases[] = {
      {"two int literals",
       [](ByteCodeBlock& b, Memory& m, Variable&, bool g) {
         b.CodeAddInstruction(BYTECODE_MOVLITERALII, &m.i[0], nullptr, 42);
         sep(b, g);
         b.CodeAddInstruction(BYTECODE_MOVLITERALII, &m.i[1], nullptr, INT_MIN);
       }, 0},
      {"x * a + b into x",
       [](ByteCodeBlock& b, Memory& m, Variable&, bool g) {
         b.CodeAddInstruction(BYTECODE_MULLITERALFFF, &m.f[3], &m.f[0], 1.0001f);
         sep(b, g);
         b.CodeAddInstruction(BYTECODE_ADDLITERALFFF, &m.f[0], &m.f[3], 0.25f);
       }, 0},
      {"difference then move",
       [](ByteCodeBlock& b, Memory& m, Variable&, bool g) {
         b.CodeAddInstruction(BYTECODE_SUBFFF, &m.f[3], &m.f[1], &m.f[2]);
         sep(b, g);
         b.CodeAddInstruction(BYTECODE_MOVFF, &m.f[1], &m.f[3]);
       }, 0},
      {"sum then move onto an operand",
       [](ByteCodeBlock& b, Memory& m, Variable&, bool g) {
         b.CodeAddInstruction(BYTECODE_ADDFFF, &m.f[0], &m.f[0], &m.f[2]);
         sep(b, g);
         b.CodeAddInstruction(BYTECODE_MOVFF, &m.f[2], &m.f[0]);
       }, 0},
      {"element into an int sum",
       [](ByteCodeBlock& b, Memory& m, Variable& v, bool g) {
         b.CodeAddInstruction2(BYTECODE_FINT, &m.f[3], m.arr, &m.index, &v);
         sep(b, g);
         b.CodeAddInstruction(BYTECODE_ADDIIF, &m.i[0], &m.i[0], &m.f[3]);
       }, 2},
      {"element past the end into an int sum",
       [](ByteCodeBlock& b, Memory& m, Variable& v, bool g) {
         b.CodeAddInstruction2(BYTECODE_FINT, &m.f[3], m.arr, &m.index, &v);
         sep(b, g);
         b.CodeAddInstruction(BYTECODE_ADDIIF, &m.i[0], &m.i[0], &m.f[3]);
       }, 3},
      {"product of ints then a converted int",
       [](ByteCodeBlock& b, Memory& m, Variable&, bool g) {
         b.CodeAddInstruction(BYTECODE_MULFII, &m.f[3], &m.i[2], &m.i[1]);
         sep(b, g);
         b.CodeAddInstruction(BYTECODE_MOVFI, &m.f[2], &m.i[2]);
       }, 0},
      {"sum stored into an element",
       [](ByteCodeBlock& b, Memory& m, Variable& v, bool g) {
         b.CodeAddInstruction(BYTECODE_ADDFFF, &m.f[3], &m.f[1], &m.f[2]);
         sep(b, g);
         b.CodeAddInstruction2(BYTECODE_STOREINTDIF, &v.data_int, &m.index, &m.f[3], &v);
       }, 0},
      {"sum stored before the start",
       [](ByteCodeBlock& b, Memory& m, Variable& v, bool g) {
         b.CodeAddInstruction(BYTECODE_ADDFFF, &m.f[3], &m.f[1], &m.f[2]);
         sep(b, g);
         b.CodeAddInstruction2(BYTECODE_STOREINTDIF, &v.data_int, &m.index, &m.f[3], &v);
       }, -1},
      {"a product then a sum reading it",
       [](ByteCodeBlock& b, Memory& m, Variable&, bool g) {
         b.CodeAddInstruction(BYTECODE_MULLITERALFFF, &m.f[3], &m.f[1], 0.5f);
         sep(b, g);
         b.CodeAddInstruction(BYTECODE_ADDFFF, &m.f[2], &m.f[2], &m.f[3]);
       }, 0},
      {"int literal then a sum reading it",
       [](ByteCodeBlock& b, Memory& m, Variable&, bool g) {
         b.CodeAddInstruction(BYTECODE_MOVLITERALII, &m.i[3], nullptr, INT_MAX);
         sep(b, g);
         b.CodeAddInstruction(BYTECODE_ADDIII, &m.i[1], &m.i[3], &m.i[0]);
       }, 0},
  };
  fn.InitName("pairs");
  for (const Case& c : cases) {
    Memory runs[2];
    std::string faults[2];
    for (int g = 0; g < 2; g++) {
      ScriptFaultReset();
      Memory& m = runs[g];
      m.index = c.index;
      Variable v;
      v.type = VAR_INT_ARRAY;
      v.data_int = m.arr;
      v.length = 3;
      function_in_execution = &fn;
      ByteCodeBlock b(&fn);
      c.emit(b, m, v, g == 1);
      b.Set();
      b.Exec();
      function_in_execution = nullptr;
      const char* e = SCRIPT_RUNTIME_ERROR.load();
      faults[g] = e ? e : "";
    }
    EXPECT_EQ(std::memcmp(&runs[0], &runs[1], sizeof(Memory)), 0) << c.what;
    EXPECT_EQ(faults[0], faults[1]) << c.what;
    const bool in_range = c.index >= 0 && c.index < 3;
    EXPECT_EQ(faults[0].empty(), in_range) << c.what;
  }
  // The values themselves, for two of the pairs.
  Memory m;
  ByteCodeBlock b(&fn);
  b.CodeAddInstruction(BYTECODE_MULLITERALFFF, &m.f[3], &m.f[0], 1.0001f);
  b.CodeAddInstruction(BYTECODE_ADDLITERALFFF, &m.f[0], &m.f[3], 0.25f);
  b.CodeAddInstruction(BYTECODE_MOVLITERALII, &m.i[3], nullptr, INT_MAX);
  b.CodeAddInstruction(BYTECODE_ADDIII, &m.i[1], &m.i[3], &m.i[3]);
  b.Set();
  b.Exec();
  EXPECT_EQ(m.f[0], 0.25f + 1.0001f * 0.5f);
  EXPECT_EQ(m.i[1], -2);  // wraps
}

TEST_F(BytecodeTest, RangeChecksFollowARebuiltRecord) {
  // A text parameter rebound to a shorter text between runs.
  char longer[8] = "abcdefg", shorter[2] = "z";
  Variable p;
  p.type = VAR_TEXT;
  p.text = longer;
  p.length = 8;
  int32_t i = 5, out = 0;
  ByteCodeBlock b(&fn);
  b.CodeAddInstructionPtr(BYTECODE_ISTRP, &out, &p.text, &i, &p);
  b.Set();
  b.Exec();
  EXPECT_EQ(out, 'f');
  p.text = shorter;
  p.length = 2;
  out = 0;
  b.Exec();
  EXPECT_EQ(out, 0);
  EXPECT_TRUE(ScriptFaultPending());

  // A structure record past the count.
  ScriptFaultReset();
  int32_t words[4] = {};
  Variable s;
  s.data_int = words;
  s.count = 2;
  int32_t rec = 2;
  float v = 3;
  ByteCodeBlock m(&fn);
  m.CodeAddInstructionStruct(BYTECODE_STOREINTSTRUCTF, words, &v, &rec, 2, &s);
  m.Set();
  m.Exec();
  EXPECT_TRUE(ScriptFaultPending());
}

TEST_F(BytecodeTest, BackendTableRunsBlocks) {
  ScriptCodegenInstall();
  auto* b = new ByteCodeBlock(&fn);
  b->CodeAddInstruction(BYTECODE_MOVLITERALFF, &fn.temp_float[0], nullptr, 4.25f);
  b->Set();
  EXPECT_FLOAT_EQ(script_backend.exec(b), 4.25f);
  script_backend.free_block(b);
}

}  // namespace
