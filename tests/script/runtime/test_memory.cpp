// Memory blocks of named variables against numpy's uint8 arithmetic, the
// block copies, fills and line stepper with every count and offset that
// reaches past a storage refused; variable and function handles, and the
// typed fills and converting copies by number and by handle.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>

#include <unistd.h>

#include "script/runtime/script_globals.h"
#include "script_scope.h"
#include "tests/support/support.h"

namespace {

using rt_test::Args;

struct Memory : rt_test::ScriptScope {};

TEST_F(Memory, ArithmeticCases) {
  struct Case {
    const char* name;
    unsigned char d, s, want;
  } cases[] = {{"memoryAdd", 200, 100, 255}, {"memorySub", 200, 100, 0}, {"memorySub", 100, 200, 100},
               {"memoryMul", 255, 255, 254}, {"memoryMul", 128, 2, 1}};
  Variable* d = text("d", 4);
  Variable* s = text("s", 4);
  for (const Case& c : cases) {
    d->text[0] = static_cast<char>(c.d);
    s->text[0] = static_cast<char>(c.s);
    EXPECT_EQ(icall(c.name, Args().s("d").s("s").i(1)), 0);
    EXPECT_EQ(static_cast<unsigned char>(d->text[0]), c.want) << c.name;
  }
  ints("ia", {1, 2});
  EXPECT_EQ(icall("memoryAdd", Args().s("ia").s("s").i(1)), -1);
  EXPECT_EQ(icall("memoryAdd", Args().s("d").s("nobody").i(1)), -1);
  EXPECT_EQ(icall("memoryAdd", Args().s("d").s("s").i(-3)), 0);
  EXPECT_EQ(icall("memoryAdd", Args().s("d").s("s").i(5)), -1);  // past both storages
}

// Random byte images mixed by the three arithmetic built-ins and by numpy.
TEST_F(Memory, ArithmeticAgreesWithNumpy) {
  if (access("/usr/bin/python3", X_OK) != 0) QOR_SKIP_OR_FAIL("/usr/bin/python3 is missing");
  const int n = 4096;
  std::mt19937 gen(3);
  std::vector<unsigned char> a(n), b(n);
  for (int k = 0; k < n; k++) a[k] = static_cast<unsigned char>(gen()), b[k] = static_cast<unsigned char>(gen());
  std::string dir = ::testing::TempDir();
  std::ofstream(dir + "rt2_a.bin", std::ios::binary).write(reinterpret_cast<char*>(a.data()), n);
  std::ofstream(dir + "rt2_b.bin", std::ios::binary).write(reinterpret_cast<char*>(b.data()), n);
  std::ofstream(dir + "rt2_mem.py") << "import numpy as np\n"
                                       "d = np.fromfile('" << dir << "rt2_a.bin', dtype=np.uint8).astype(np.int32)\n"
                                       "s = np.fromfile('" << dir << "rt2_b.bin', dtype=np.uint8).astype(np.int32)\n"
                                       "for r in (np.minimum(d + s, 255), np.maximum(s - d, 0), (d * s) >> 8):\n"
                                       "    print(' '.join(map(str, r.astype(np.uint8))))\n";
  std::istringstream want(qor_test::run_output("/usr/bin/python3 " + dir + "rt2_mem.py"));
  Variable* d = text("d", n);
  Variable* s = text("s", n);
  memcpy(s->text, b.data(), n);
  for (const char* name : {"memoryAdd", "memorySub", "memoryMul"}) {
    memcpy(d->text, a.data(), n);
    EXPECT_EQ(icall(name, Args().s("d").s("s").i(n)), 0);
    std::string line, got;
    std::getline(want, line);
    for (int k = 0; k < n; k++) got += (k ? " " : "") + std::to_string(static_cast<unsigned char>(d->text[k]));
    EXPECT_EQ(got, line) << name;
  }
}

TEST_F(Memory, BlockCopiesFillsAndRefusals) {
  Variable* ia = ints("ia", {0x04030201, 0x08070605});
  Variable* fa = floats("fa", {0, 0, 0, 0});
  Variable* t = text("t", 12);
  EXPECT_EQ(icall("memoryCopy", Args().s("t").s("ia").i(8)), 0);
  EXPECT_EQ(memcmp(t->text, "\x01\x02\x03\x04\x05\x06\x07\x08", 8), 0);
  EXPECT_EQ(icall("memoryCopyOffset", Args().s("fa").i(2).s("ia").i(1).i(4)), 0);
  EXPECT_EQ(memcmp(reinterpret_cast<char*>(fa->data_float) + 8, "\x05\x06\x07\x08", 4), 0);
  EXPECT_EQ(icall("memoryCopyOffset", Args().s("t").i(2).s("ia").i(0).i(2)), 0);
  EXPECT_EQ(memcmp(t->text, "\x01\x02\x01\x02\x05", 5), 0);
  EXPECT_EQ(icall("memorySet", Args().s("t").i(0x141).i(3)), 0);
  EXPECT_EQ(memcmp(t->text, "AAA\x02", 4), 0);
  EXPECT_EQ(icall("memoryZero", Args().s("ia").i(4)), 0);
  EXPECT_EQ(ia->data_int[0], 0);
  EXPECT_EQ(ia->data_int[1], 0x08070605);
  // One text on both sides with overlapping ranges.
  memcpy(t->text, "abcdefghijk", 12);
  EXPECT_EQ(icall("memoryCopyOffset", Args().s("t").i(2).s("t").i(0).i(6)), 0);
  EXPECT_STREQ(t->text, "ababcdefijk");
  Variable* scalar_int = scalar("n", VAR_INT);
  (void)scalar_int;
  struct Case {
    const char* name;
    Args args;
  };
  std::vector<Case> refused;
  refused.push_back({"memoryZero", Args().s("n").i(1)});  // a scalar holds no block
  refused.push_back({"memoryZero", Args().s("t").i(13)});
  refused.push_back({"memorySet", Args().s("ia").i(1).i(9)});
  refused.push_back({"memoryCopy", Args().s("t").s("ia").i(9)});
  refused.push_back({"memoryCopy", Args().s("ia").s("t").i(9)});
  refused.push_back({"memoryCopyOffset", Args().s("fa").i(3).s("ia").i(0).i(5)});
  refused.push_back({"memoryCopyOffset", Args().s("fa").i(0).s("ia").i(2).i(1)});
  refused.push_back({"memoryCopyOffset", Args().s("fa").i(-1).s("ia").i(0).i(1)});
  refused.push_back({"memoryCopyOffset", Args().s("fa").i(1 << 30).s("ia").i(0).i(4)});
  refused.push_back({"memoryCopy", Args().s("t").s("nobody").i(1)});
  memcpy(t->text, "abcdefghijk", 12);
  for (size_t k = 0; k < refused.size(); k++) EXPECT_EQ(icall(refused[k].name, refused[k].args), -1) << k;
  EXPECT_STREQ(t->text, "abcdefghijk");
  EXPECT_EQ(icall("memorySet", Args().s("t").i(0).i(-5)), 0);
  EXPECT_STREQ(t->text, "abcdefghijk");
}

TEST_F(Memory, DirectMoveAndLineStepper) {
  Variable* t = text("t", 12, "abcdefghijk");
  EXPECT_EQ(icall("memmove", Args().var(*t).i(1).var(*t).i(0).i(5)), 0);
  EXPECT_STREQ(t->text, "aabcdeghijk");
  EXPECT_EQ(icall("memmove", Args().var(*t).i(0).var(*t).i(3).i(5)), 0);
  EXPECT_STREQ(t->text, "cdegheghijk");
  EXPECT_EQ(icall("memmove", Args().var(*t).i(8).s("xyz").i(0).i(5)), -1);  // past both
  EXPECT_EQ(icall("memmove", Args().var(*t).i(10).s("xyz").i(0).i(3)), -1);
  EXPECT_EQ(icall("memmove", Args().var(*t).i(0).s("xyz").i(-1).i(1)), -1);
  EXPECT_EQ(icall("memmove", Args().var(*t).i(0).s("xyz").i(0).i(-1)), 0);
  // Lines of 4 bytes: "ab", "", "cd", and a fourth past the text.
  Variable* code = text("code", 12);
  memcpy(code->text, "ab\0\0\0\0\0\0cd\0", 12);
  const int cases[][2] = {{-1, 0}, {0, 2}, {2, -1}, {5, -1}, {-1000000000, 0}};
  for (auto& c : cases) EXPECT_EQ(icall("nextcodeline", Args().var(*code).i(c[0]).i(4).i(3)), c[1]) << c[0];
  EXPECT_EQ(icall("nextcodeline", Args().var(*code).i(2).i(4).i(1000)), -1);  // held to 3 lines
  EXPECT_EQ(icall("nextcodeline", Args().var(*code).i(-1).i(0).i(3)), -1);
}

struct Handles : rt_test::ScriptScope {};

TEST_F(Handles, GettersAndTypedFills) {
  scalar("l0", VAR_INT);
  scalar("l1", VAR_INT);
  Variable* fa = floats("fa", {0, 0, 0});
  for (const char* g : {"g0", "g1", "g2"}) scalar(g, VAR_INT, true);
  Variable* g3 = ints("g3", {0, 0, 0}, true);
  scalar("l1", VAR_FLOAT, true);
  EXPECT_EQ(icall("getPtr", Args().s("fa")), 2);
  EXPECT_EQ(icall("getPtr", Args().s("g3")), 32771);
  EXPECT_EQ(icall("getPtr", Args().s("l1")), 1);  // the local hides the global
  EXPECT_EQ(icall("getPtr", Args().s("nobody")), -1);
  EXPECT_EQ(icall("getFunctionPtr", Args().s("caller")), 65536);
  EXPECT_EQ(icall("getFunctionIndex", Args().s("caller")), 0);
  EXPECT_EQ(icall("getFunctionIndex", Args().s("nobody")), -1);
  EXPECT_EQ(icall("setMemoryi", Args().i(32768).i(0).i(11).i(1)), 0);
  EXPECT_EQ(program->globals[0].value_int, 11);
  EXPECT_EQ(icall("setMemoryi", Args().i(2).i(0).i(3).i(3)), 0);
  EXPECT_EQ(std::vector<float>(fa->data_float, fa->data_float + 3), (std::vector<float>{3, 3, 3}));
  EXPECT_EQ(icall("setMemoryf", Args().i(32771).i(1).f(-2.7f).i(2)), 0);
  EXPECT_EQ(std::vector<int>(g3->data_int, g3->data_int + 3), (std::vector<int>{0, -2, -2}));
  Variable* t = text("t", 4);
  int th = icall("getPtr", Args().s("t"));
  EXPECT_EQ(icall("setMemoryf", Args().i(th).i(1).f(65.9f).i(2)), 0);
  EXPECT_EQ(memcmp(t->text, "\0AA\0", 4), 0);
  // An int scalar: the offset plays no part and it holds one element.
  EXPECT_EQ(icall("setMemoryi", Args().i(0).i(5).i(9).i(4)), 0);
  EXPECT_EQ(fn->locals[0].value_int, 9);
  EXPECT_EQ(fn->locals[1].value_int, 0);
  // NaN and huge floats become the smallest int, as compiled code does.
  EXPECT_EQ(icall("setMemoryf", Args().i(32771).i(0).f(NAN).i(1)), 0);
  EXPECT_EQ(g3->data_int[0], script_float_to_int(NAN));
  struct Case {
    const char* name;
    Args args;
  };
  std::vector<Case> refused;
  refused.push_back({"setMemoryi", Args().i(-1).i(0).i(1).i(1)});
  refused.push_back({"setMemoryi", Args().i(60).i(0).i(1).i(1)});
  refused.push_back({"setMemoryi", Args().i(32768 + 60).i(0).i(1).i(1)});
  refused.push_back({"setMemoryi", Args().i(2).i(1).i(1).i(3)});
  refused.push_back({"setMemoryi", Args().i(2).i(-1).i(1).i(1)});
  refused.push_back({"setMemoryf", Args().i(th).i(3).f(1).i(2)});
  refused.push_back({"setMemi", Args().i(2).i(0).i(1).i(1)});  // a float array has no int storage
  refused.push_back({"setgMemi", Args().i(3).i(2).i(1).i(2)});
  refused.push_back({"setgMemi", Args().i(99).i(0).i(1).i(1)});
  refused.push_back({"setMemf", Args().i(2).i(0).f(1).i(4)});
  for (Case& c : refused) EXPECT_EQ(icall(c.name, c.args), -1) << c.name;
  EXPECT_EQ(std::vector<float>(fa->data_float, fa->data_float + 3), (std::vector<float>{3, 3, 3}));
  EXPECT_EQ(memcmp(t->text, "\0AA\0", 4), 0);
  EXPECT_EQ(icall("setMemf", Args().i(2).i(1).f(0.5f).i(2)), 0);
  EXPECT_EQ(fa->data_float[2], 0.5f);
  EXPECT_EQ(icall("setDepthEnv", Args().i(4)), 0);
  EXPECT_EQ(NITER_ENVPHYSIC, 4);
  NITER_ENVPHYSIC = 1;
}

TEST_F(Handles, CopiesByNumberAndConvertingCopies) {
  Variable* a = ints("a", {1, 2, 3, 4, 5, 6});
  // The destination just after the source repeats the run.
  EXPECT_EQ(icall("copyMemi", Args().i(0).i(2).i(0).i(1).i(4)), 0);
  EXPECT_EQ(std::vector<int>(a->data_int, a->data_int + 6), (std::vector<int>{1, 2, 2, 2, 2, 2}));
  EXPECT_EQ(icall("copyMemi", Args().i(0).i(3).i(0).i(0).i(4)), -1);
  EXPECT_EQ(icall("copyMemi", Args().i(0).i(0).i(7).i(0).i(1)), -1);
  Variable* g = floats("gf", {1.5f, 2.5f}, true);
  floats("gf2", {0, 0}, true);
  EXPECT_EQ(icall("copygMemf", Args().i(1).i(0).i(0).i(0).i(2)), 0);
  EXPECT_EQ(program->globals[1].data_float[1], 2.5f);
  Variable* t = text("t", 4);
  t->text[0] = static_cast<char>(0xFF);
  int th = icall("getPtr", Args().s("t"));
  EXPECT_EQ(icall("copyMemory", Args().i(0).i(1).i(th).i(4).i(1)), 0);  // a text counts from its first byte
  EXPECT_EQ(a->data_int[1], -1);
  g->data_float[0] = 2.9f;
  EXPECT_EQ(icall("copyMemory", Args().i(th).i(0).i(32768).i(0).i(1)), 0);
  EXPECT_EQ(t->text[0], 2);
  g->data_float[0] = -3.5f;
  EXPECT_EQ(icall("copyMemory", Args().i(th).i(0).i(32768).i(0).i(1)), 0);
  EXPECT_EQ(t->text[0], -3);
  EXPECT_EQ(icall("copyMemory", Args().i(32768).i(1).i(0).i(0).i(1)), 0);
  EXPECT_EQ(g->data_float[1], 1.0f);
  Variable* s = scalar("s", VAR_FLOAT);
  int sh = icall("getPtr", Args().s("s"));
  EXPECT_EQ(icall("copyMemory", Args().i(sh).i(7).i(0).i(5).i(1)), 0);
  EXPECT_EQ(s->value_float, 2.0f);
  // Counts past either side, unknown handles: nothing done.
  EXPECT_EQ(icall("copyMemory", Args().i(sh).i(0).i(0).i(0).i(2)), -1);
  EXPECT_EQ(icall("copyMemory", Args().i(0).i(0).i(th).i(0).i(5)), -1);
  EXPECT_EQ(icall("copyMemory", Args().i(0).i(5).i(0).i(0).i(2)), -1);
  EXPECT_EQ(icall("copyMemory", Args().i(-7).i(0).i(0).i(0).i(1)), -1);
  EXPECT_EQ(icall("copyMemory", Args().i(0).i(0).i(0).i(0).i(0)), 0);
  EXPECT_EQ(std::vector<int>(a->data_int, a->data_int + 6), (std::vector<int>{1, -1, 2, 2, 2, 2}));
}

}  // namespace
