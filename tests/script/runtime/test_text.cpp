// Text basics, characters, numbers written into texts and read out of them,
// and the formatted scan, with every write held to its text's capacity.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "script/runtime/builtins.h"
#include "script_scope.h"
#include "tests/support/support.h"

namespace {

using rt_test::Args;

struct Text : rt_test::ScriptScope {};

TEST_F(Text, AppendCopyAndCompareCases) {
  Variable* d = text("d", 16, "ab");
  EXPECT_EQ(icall("stradd", Args().var(*d).i(99)), 0);
  EXPECT_STREQ(d->text, "abc");
  icall("stradd", Args().var(*d).i(355 + 1));  // low 8 bits: 'd'
  icall("stradd", Args().var(*d).i(256));      // NUL: unchanged
  EXPECT_STREQ(d->text, "abcd");
  icall("strset", Args().var(*d).s("100%"));
  EXPECT_STREQ(d->text, "100%");
  icall("sprintfs", Args().var(*d).s("x"));
  EXPECT_STREQ(d->text, "100%x");
  icall("strCopyOffset", Args().var(*d).s("abc").i(1));
  EXPECT_STREQ(d->text, "bc");
  for (int ofs : {3, -1, 9}) icall("strCopyOffset", Args().var(*d).s("abc").i(ofs));
  EXPECT_STREQ(d->text, "bc");
  // Null texts are tolerated.
  EXPECT_EQ(icall("stradd", Args().t(nullptr, 0).i(97)), 0);
  EXPECT_EQ(icall("strset", Args().var(*d).t(nullptr, 0)), 0);
  EXPECT_GT(icall("strcompare", Args().s("b").s("a")), 0);
  EXPECT_LT(icall("strcompare", Args().s("a").s("\xe9")), 0);  // unsigned bytes
  EXPECT_EQ(icall("strcompare", Args().s("a").s("a")), 0);
  struct Ofs {
    const char* s;
    int ofs;
    const char* cmp;
    int want;
  } ofs_cases[] = {{"hello", 1, "ell", 1}, {"hello", 1, "", 1}, {"hello", 3, "lol", 0},
                   {"hello", 5, "", 1},    {"hello", 6, "", 0}, {"hello", -1, "h", 0}};
  for (const Ofs& c : ofs_cases)
    EXPECT_EQ(icall("strcompareofs", Args().s(c.s).i(c.ofs).s(c.cmp)), c.want) << c.s << " " << c.ofs;
}

TEST_F(Text, LongestSlotWordAndCharacters) {
  Variable* words = slots("w", 4, 4, {"a", "ab", "abc", ""});
  EXPECT_EQ(icall("strarraycompare", Args().s("abd").i(0).var(*words).i(4).i(4)), 1);
  EXPECT_EQ(icall("strarraycompare", Args().s("xabc").i(1).var(*words).i(4).i(4)), 2);
  EXPECT_EQ(icall("strarraycompare", Args().s("abd").i(0).var(*words).i(0).i(4)), -1);
  // More slots than the storage holds, or a position outside the text.
  EXPECT_EQ(icall("strarraycompare", Args().s("abd").i(0).var(*words).i(5).i(4)), -1);
  EXPECT_EQ(icall("strarraycompare", Args().s("abd").i(4).var(*words).i(4).i(4)), -1);
  EXPECT_EQ(icall("charString", Args().s("abc").i(98)), 1);
  EXPECT_EQ(icall("charString", Args().s("abc").i(0)), -1);
  EXPECT_EQ(icall("strChar", Args().s("abc").i(98 + 512)), 1);
  text("named", 8, "xyz");
  EXPECT_EQ(icall("strCharString", Args().s("named").i('z')), 2);
  EXPECT_EQ(icall("strCharString", Args().s("nobody").i('z')), -666);
  const int chars[][3] = {{65, 97, 65}, {97, 97, 65}, {122, 122, 90}, {49, 49, 49}, {321, 97, 65}, {200, -56, -56}};
  for (auto& c : chars) {
    EXPECT_EQ(icall("downChar", Args().i(c[0])), c[1]) << c[0];
    EXPECT_EQ(icall("upChar", Args().i(c[0])), c[2]) << c[0];
  }
}

TEST_F(Text, NumbersWrittenIntoTexts) {
  Variable* d = text("d", 32, "abcdef");
  EXPECT_EQ(icall("addStrInt", Args().var(*d).i(2).i(45)), 4);
  EXPECT_STREQ(d->text, "ab45");
  EXPECT_EQ(icall("addStrEngInt", Args().var(*d).i(4).i(-3)), 8);
  EXPECT_STREQ(d->text, "ab45(-3)");
  // A position outside the text writes nothing.
  for (int pos : {-1, 9, 1 << 30}) {
    EXPECT_EQ(icall("addStrInt", Args().var(*d).i(pos).i(7)), -1) << pos;
    EXPECT_STREQ(d->text, "ab45(-3)");
  }
  icall("setStrFloat", Args().var(*d).f(3.25f));
  EXPECT_STREQ(d->text, "3.25000");
  icall("setStrEngInt", Args().var(*d).i(-4));
  EXPECT_STREQ(d->text, "(-4)");
  icall("strset", Args().var(*d).s("x="));
  icall("sprintff", Args().var(*d).f(0.5f));
  EXPECT_STREQ(d->text, "x=0.500");
  icall("sprintfd", Args().var(*d).i(-12));
  EXPECT_STREQ(d->text, "x=0.500-12");
}

// Every write is cut at the capacity and leaves the text ended; the guard
// bytes after each storage are checked when the test ends.
TEST_F(Text, WritesStopAtTheCapacity) {
  Variable* d = text("d", 6, "abcde");
  icall("stradd", Args().var(*d).i('f'));
  EXPECT_STREQ(d->text, "abcde");
  icall("sprintfs", Args().var(*d).s("long tail"));
  icall("sprintfd", Args().var(*d).i(123456));
  icall("sprintff", Args().var(*d).f(1e30f));
  EXPECT_STREQ(d->text, "abcde");
  icall("strset", Args().var(*d).s("a much longer text"));
  EXPECT_STREQ(d->text, "a muc");
  icall("setStrFloat", Args().var(*d).f(3.0e38f));
  EXPECT_STREQ(d->text, "30000");
  icall("setStrEngInt", Args().var(*d).i(-2147483647 - 1));
  EXPECT_STREQ(d->text, "(-214");
  EXPECT_EQ(icall("addStrInt", Args().var(*d).i(3).i(98765)), 5);
  EXPECT_STREQ(d->text, "(-298");
  icall("strCopyOffset", Args().var(*d).s("0123456789").i(2));
  EXPECT_STREQ(d->text, "23456");
  // A text whose storage holds no end is ended at its last byte.
  memset(d->text, 'z', 6);
  icall("stradd", Args().var(*d).i('q'));
  EXPECT_STREQ(d->text, "zzzzz");
}

std::string python(const std::string& program) {
  std::string path = ::testing::TempDir() + "rt2_peer.py";
  std::ofstream(path) << program;
  // The system interpreter starts faster than the shim on the PATH.
  const char* interpreter = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  return qor_test::run_output(std::string(interpreter) + " " + path);
}

// The formats of setStrInt, setStrEngInt, setStrFloat, setStrEngFloat and
// sprintff against python's own % formatting of the float widened to double.
TEST_F(Text, NumberFormatsAgreeWithPython) {
  if (!qor_test::have_tool("python3")) QOR_SKIP_OR_FAIL("python3 is missing");
  const float fs[] = {0.0f, -0.0f, 3.25f, -1.5f, 0.1f, 1e-6f, 123456.789f, -9.99999e-6f, 2.5e-3f, 7.0e20f, 1.0f / 3.0f};
  const int is[] = {0, 1, -1, 42, -2147483647 - 1, 2147483647, 100000};
  std::ostringstream py;
  py << "fs = [";
  for (float f : fs) {
    char b[64];
    snprintf(b, sizeof b, "%.17g", static_cast<double>(f));
    py << "float('" << b << "'),";
  }
  py << "]\nis_ = [";
  for (int i : is) py << i << ",";
  py << "]\nfor f in fs: print('%5.5f|(%5.5f)|%.3f' % (f, f, f))\n"
        "for i in is_: print('%d|(%d)' % (i, i))\n";
  std::istringstream want(python(py.str()));
  Variable* d = text("d", 128);
  std::string line;
  for (float f : fs) {
    std::getline(want, line);
    std::string got;
    icall("setStrFloat", Args().var(*d).f(f));
    got += d->text;
    icall("setStrEngFloat", Args().var(*d).f(f));
    got += std::string("|") + d->text + "|";
    d->text[0] = 0;
    icall("sprintff", Args().var(*d).f(f));
    got += d->text;
    EXPECT_EQ(got, line) << f;
  }
  for (int i : is) {
    std::getline(want, line);
    icall("setStrInt", Args().var(*d).i(i));
    std::string got = d->text;
    icall("setStrEngInt", Args().var(*d).i(i));
    EXPECT_EQ(got + "|" + d->text, line) << i;
  }
}

// scanInt and scanFloat on texts that python's int() and float() read, the
// float rounded to single precision with struct.
TEST_F(Text, ScansAgreeWithPython) {
  if (!qor_test::have_tool("python3")) QOR_SKIP_OR_FAIL("python3 is missing");
  const char* ints[] = {"12", " -7", "+5", "2147483647", "-2147483648", "0007", "\t42"};
  const char* fls[] = {"-1.5e2", "0.1", " 3.25", "1e-7", "-0", "123456.789", "6.02e23", ".5", "+2."};
  std::ostringstream py;
  py << "import struct\nfor s in [";
  for (const char* s : ints) py << "'" << s << "',";
  py << "]: print(int(s))\nfor s in [";
  for (const char* s : fls) py << "'" << s << "',";
  py << "]: print(repr(struct.unpack('f', struct.pack('f', float(s)))[0]))\n";
  std::istringstream want(python(py.str()));
  std::string line;
  for (const char* s : ints) {
    std::getline(want, line);
    EXPECT_EQ(icall("scanInt", Args().s(s)), std::stoll(line)) << s;
    EXPECT_EQ(icall("strretrieveint", Args().s(s)), std::stoll(line)) << s;
  }
  for (const char* s : fls) {
    std::getline(want, line);
    Args a;
    a.s(s);
    EXPECT_EQ(static_cast<float>(call("scanFloat", a)), std::stof(line)) << s;
  }
  // What python refuses: what was read before the first character that
  // does not fit, or 0.
  EXPECT_EQ(icall("scanInt", Args().s(" 12ab")), 12);
  EXPECT_EQ(icall("scanInt", Args().s("ab")), 0);
  EXPECT_EQ(icall("scanInt", Args().t(nullptr, 0)), 0);
  EXPECT_EQ(icall("scanInt", Args().s("99999999999")), 2147483647);
  Args a;
  a.s("x");
  EXPECT_EQ(call("scanFloat", a), 0.0);
  text("n", 16, " 31 rest");
  scalar("i", VAR_INT);
  EXPECT_EQ(icall("retrieveint", Args().s("n")), 31);
  EXPECT_EQ(icall("retrieveint", Args().s("i")), 0);  // not a text
  EXPECT_EQ(icall("retrieveint", Args().s("nobody")), 0);
  Args b;
  b.s("n");
  EXPECT_EQ(call("retrievefloat", b), 31.0);
}

TEST_F(Text, FormattedScanIntoNamedVariables) {
  Variable* i = scalar("i", VAR_INT);
  Variable* f = scalar("f", VAR_FLOAT);
  Variable* t = text("t", 8);
  EXPECT_EQ(icall("strscan", Args().s("10 2.5 word").s("%d %f %s").s("i").s("f").s("t")), 0);
  EXPECT_EQ(i->value_int, 10);
  EXPECT_EQ(f->value_float, 2.5f);
  EXPECT_STREQ(t->text, "word");
  // A name that finds nothing is tried again at the next "%", so the
  // names after it are never reached.
  EXPECT_EQ(icall("strscan", Args().s("7 8").s("%d %d").s("nobody").s("i")), 0);
  EXPECT_EQ(i->value_int, 10);
  EXPECT_EQ(icall("strscan", Args().s("7").s("%d").s("i").s("nobody")), 0);
  EXPECT_EQ(i->value_int, 7);
  // No target at all: nothing is scanned.
  EXPECT_EQ(icall("strscan", Args().s("5").s("%d").s("nobody")), 0);
  EXPECT_EQ(icall("strscan", Args().s("5").s("").s("i")), 0);
  EXPECT_EQ(i->value_int, 7);
  // "%s" stops at the text's capacity; "%lf" stores a float, not a double.
  EXPECT_EQ(icall("strscan", Args().s("abcdefghijkl").s("%s").s("t")), 0);
  EXPECT_STREQ(t->text, "abcdefg");
  EXPECT_EQ(icall("strscan", Args().s("4.5 xy").s("%lf %1c").s("f").s("t")), 0);
  EXPECT_EQ(f->value_float, 4.5f);
  EXPECT_STREQ(t->text, "x");
  // "%%" is a literal percent sign.
  icall("strscan", Args().s("%9").s("%%%d").s("i"));
  EXPECT_EQ(i->value_int, 9);
  // More than 12 targets: nothing is scanned.
  Args many;
  many.s("1 1 1 1 1 1 1 1 1 1 1 1 1").s("%d %d %d %d %d %d %d %d %d %d %d %d %d");
  for (int k = 0; k < 13; k++) many.s("i");
  icall("strscan", many);
  EXPECT_EQ(i->value_int, 9);
}

TEST_F(Text, UnboundHelpers) {
  Variable* d = text("d", 6);
  Args a;
  a.var(*d).s("abcdefgh").i(7);
  script_concat(a.v.data());
  EXPECT_STREQ(d->text, "abcde");
  Args b;
  b.var(*d).s("xyz").i(2).s("123").i(9);
  script_stradd(b.v.data());
  EXPECT_STREQ(d->text, "xy123");
  Args c;
  c.s("hello").s("ll");
  EXPECT_EQ(script_match(c.v.data()), 1);
  EXPECT_EQ(script_strlen(c.v.data()), 5);
  Args e;
  e.s("a").t(nullptr, 0);
  EXPECT_EQ(script_strcmp(e.v.data()), -1);
}

}  // namespace
