// The memory and text pseudo-functions: each function's edge cases, the
// language's own rules pinned, every write cut at the target's capacity
// (guard bytes stay intact), and sprintf/sscanf beside glibc where the two
// agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "script/compiler/sprint_format.h"
#include "script/compiler/xcall.h"
#include "text_fixture.h"

TEST(XFunction, Results) {
  TextMachine m;
  ASSERT_NE(m.f, nullptr) << all_messages(m.r);
  m.give_text("s", 32, "hello");
  m.give_text("t", 32, "hello");
  struct Case {
    const char* call;
    int result;
  } cases[] = {
      {"strcmp(s,t)", 0},         {"strcmp(s,\"help\")", 1},  // never negative
      {"strcmp(\"b\",\"a\")", 1}, {"strlen(s)", 5},
      {"strlen(\"\")", 0},        {"strchar(s,108)", 2},
      {"strchar(s,122)", -1},     {"strmatch(s,\"ell\")", 1},
      {"strmatch(s,\"z\")", 0},   {"strmatch(s,\"\")", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(m.x(c.call), c.result) << c.call;
  EXPECT_EQ(m.f->DoXFunction(18, "(V\x80)"), 0);  // codes past the table
  EXPECT_EQ(m.f->DoXFunction(8, "(\"abc\""), 0);   // an argument list never closed
  EXPECT_FALSE(ScriptFaultPending());
}

TEST(XFunction, Writes) {
  TextMachine m;
  ASSERT_NE(m.f, nullptr) << all_messages(m.r);
  m.give_text("s", 32, "previous");
  m.give_text("t", 32, "hello");
  m.var("i")->value_int = 3;
  m.var("x")->value_float = 2.5f;
  struct Case {
    const char* call;
    const char* s;
  } cases[] = {
      {"strcpy(s,t)", "hello"},
      {"strconcat(s,\"abc\",2)", "ab"},  // replaces, whatever s held
      {"strncpy(s,\"abcd\",2,t,3)", "abhel"},  // two sources
      {"strcpyofs(s,t,2)", "llo"},
      {"sprintf(s,\"%d-%5.2f\",i,x)", "3- 2.50"},
      {"sprintf(s,\"<%s|%s>\",t,\"lit\")", "<hello|lit>"},
      {"sprintf(s,\"a%cb\",0)", "ab"},  // %c of 0 writes nothing
      {"sprintf(s,\"%c%c\",72,105)", "Hi"},
      {"sprintf(s,\"%ld\",7)", "7"},  // C's long
      {"sprintf(s,\"%l,%l\",7,8)", "7,8"},  // the language's own %l before a byte it makes nothing with
      {"sprintf(s,\"v=%3.1\",x)", "v=%3.1"},  // no letter: copied as it stands
      {"sprintf(s,\"%02d:%02d\",3,7)", "03:07"},
      {"sprintf(s,\"%d%%\",50)", "50%"},
      {"sprintf(s,\"%d,%d,%c%s\",2000,i*7,65,\"\")", "2000,21,A"},  // literal numbers beside expressions
      {"sprintf(s,t,i)", "hello"},  // a buffer's text as the format
  };
  for (const Case& c : cases) {
    strcpy(m.var("s")->text, "previous");
    m.x(c.call);
    EXPECT_EQ(m.text_of("s"), c.s) << c.call;
  }
  // A format read from a buffer is read again at every call.
  for (const char* format : {"<%d|%s>", "%5.1f%%d"}) {
    strcpy(m.var("t")->text, format);
    m.x("sprintf(s,t,12,\"z\")");
    m.x("sprintf(s,t,x,\"z\")");
  }
  EXPECT_EQ(m.text_of("s"), "  2.5%d");
  strcpy(m.var("t")->text, "<%d|%s>");
  m.x("sprintf(s,t,12,\"z\")");
  EXPECT_EQ(m.text_of("s"), "<12|z>");
  strcpy(m.var("t")->text, "hello");
  // strcpyofs with an offset at the source's length leaves the target.
  strcpy(m.var("s")->text, "keep");
  m.x("strcpyofs(s,t,5)");
  EXPECT_EQ(m.text_of("s"), "keep");
  // The extractors, reached by code (two of them have no script name).
  const struct {
    int code;
    const char* source;
    const char* out;
  } extract[] = {{12, "f(a(b)c)d", "a(b)c"}, {13, "x\"q\"y", "q"}, {14, "x'r'y", "r"},
                 {15, "a[b[c]]d", "b[c]"},  {12, "none", ""}};
  for (const auto& e : extract) {
    std::string args = "(" + m.enc("s") + "," + m.enc("t") + ")";
    strcpy(m.var("s")->text, "previous");
    strcpy(m.var("t")->text, e.source);
    m.f->DoXFunction(e.code, args.c_str());
    EXPECT_EQ(m.text_of("s"), e.out) << e.code << " " << e.source;
  }
  // memset and memcpy.
  m.x("memset(s,65,3)");
  EXPECT_EQ(std::string(m.var("s")->text, 3), "AAA");
  m.x("memcpy(s,\"xyz\",4)");
  EXPECT_EQ(m.text_of("s"), "xyz");
  EXPECT_FALSE(ScriptFaultPending());
}

TEST(XFunction, Scan) {
  TextMachine m;
  ASSERT_NE(m.f, nullptr) << all_messages(m.r);
  m.give_text("s", 32, "12 ab");
  m.give_text("t", 32, "");
  for (const char* format : {"%d %s", "%d,%s"}) {  // the format byte is not compared
    m.var("i")->value_int = 0;
    strcpy(m.var("t")->text, "");
    m.x(std::string("sscanf(s,\"") + format + "\",i,t)");
    EXPECT_EQ(m.var("i")->value_int, 12) << format;
    EXPECT_EQ(m.text_of("t"), "ab") << format;
  }
  // No digit where an int is read ends the scan, as in C: every target
  // keeps its value.
  strcpy(m.var("s")->text, "x7.25Q");
  m.var("i")->value_int = -1;
  m.var("j")->value_int = 0;
  m.var("x")->value_float = 0.5f;
  m.x("sscanf(s,\"%d%c%f%c\",i,j,x,arr[1])");
  EXPECT_EQ(m.var("i")->value_int, -1);
  EXPECT_EQ(m.var("j")->value_int, 0);
  EXPECT_FLOAT_EQ(m.var("x")->value_float, 0.5f);
  strcpy(m.var("s")->text, " -7x+7.25e1Q");
  m.x("sscanf(s,\"%d%c%f%c\",i,j,x,arr[1])");
  EXPECT_EQ(m.var("i")->value_int, -7);
  EXPECT_EQ(m.var("j")->value_int, 'x');
  EXPECT_FLOAT_EQ(m.var("x")->value_float, 72.5f);
  EXPECT_EQ(m.var("arr")->data_int[1], 'Q');
  // "f" right after a conversion is a float conversion too.
  strcpy(m.var("s")->text, "A3.5");
  m.x("sscanf(s,\"%cf\",j,y)");
  EXPECT_EQ(m.var("j")->value_int, 'A');
  EXPECT_FLOAT_EQ(m.var("y")->value_float, 3.5f);
  // A scan that steps past the source's end reads nothing there, never
  // past it: its target keeps its value.
  strcpy(m.var("s")->text, "1");
  m.x("sscanf(s,\"..........%c\",j)");
  EXPECT_EQ(m.var("j")->value_int, 'A');
}

TEST(XFunction, AllocAndFree) {
  TextMachine m;
  ASSERT_NE(m.f, nullptr) << all_messages(m.r);
  m.give_text("s", 8, "abc");
  m.x("alloc(s,100)");  // the block s owned is released (ASan would see a leak)
  ASSERT_NE(m.var("s")->text, nullptr);
  EXPECT_EQ(m.var("s")->length, 100);
  EXPECT_EQ(m.text_of("s"), "");
  m.x("free(s)");
  EXPECT_EQ(m.var("s")->text, nullptr);
  EXPECT_EQ(m.var("s")->length, 0);
  m.x("alloc(s,10)");  // no storage any more: alloc needs a text, and faults
  EXPECT_EQ(m.var("s")->text, nullptr);
  EXPECT_TRUE(ScriptFaultPending());
  ScriptFaultReset();
  m.give_text("s", 8, "abc");
  for (const char* bad : {"alloc(s,0-1)", "alloc(s,2000000000)"}) {
    ScriptFaultReset();
    m.x(bad);
    EXPECT_TRUE(ScriptFaultPending()) << bad;
    EXPECT_EQ(m.text_of("s"), "abc") << bad;
  }
  ScriptFaultReset();
  // A text the variable shares with a caller is not freed, only dropped.
  static char caller_text[8] = "shared";
  Variable* t = m.var("t");
  t->text = caller_text;
  t->length = 8;
  t->shared_text = 1;
  m.x("free(t)");
  EXPECT_EQ(t->text, nullptr);
  EXPECT_STREQ(caller_text, "shared");
}

// A writer's other arguments run before it takes its target: one that
// frees or replaces the target's block (free, alloc) leaves the write to
// the block the target holds then, never to the one it held before.
TEST(XFunction, AnArgumentThatReplacesTheTargetLeavesTheWriteToTheNewBlock) {
  TextMachine m;
  ASSERT_NE(m.f, nullptr) << all_messages(m.r);
  const struct {
    const char* call;
    const char* text;  // what s holds after it, in its block of 16
  } cases[] = {
      {"memcpy(s,\"xyz\",alloc(s,16)+3)", "xyz"},
      {"memset(s,65,alloc(s,16)+2)", "AA"},
      {"sprintf(s,\"%d\",alloc(s,16)+7)", "7"},
      {"strncpy(s,\"pq\",alloc(s,16)+2,\"r\",1)", "pqr"},
  };
  for (const auto& c : cases) {
    m.give_text("s", 8, "abc");
    m.x(c.call);
    EXPECT_EQ(m.var("s")->length, 16) << c.call;
    EXPECT_EQ(m.text_of("s"), c.text) << c.call;
  }
  // A target freed by an argument takes no write.
  m.give_text("s", 8, "abc");
  m.x("memset(s,65,free(s)+3)");
  EXPECT_EQ(m.var("s")->text, nullptr);
}

// Every write cut at capacity: the target's block lies in a bigger area
// whose bytes past the capacity must stay untouched.
TEST(XFunction, WritesCutAtCapacity) {
  TextMachine m;
  ASSERT_NE(m.f, nullptr) << all_messages(m.r);
  constexpr size_t CAP = 8, GUARD = 24;
  static char area[CAP + GUARD];
  Variable* s = m.var("s");
  m.give_text("t", 64, "0123456789abcdefghijklmnop");
  const char* calls[] = {
      "strcpy(s,t)",
      "strcpy(s,\"a long literal text\")",
      "sprintf(s,\"%s-%d-%8.3f\",t,123456,x)",
      "sprintf(s,\"%20.3f\",x)",
      "strconcat(s,t,100)",
      "strncpy(s,t,6,t,6)",
      "strcpyofs(s,t,1)",
      "memcpy(s,t,20)",
      "memset(s,66,40)",
      "sscanf(t,\"%s\",s)",
      "strcrochets(s,\"[0123456789]\")",
      "strapostrophes(s,\"'0123456789'\")",
  };
  for (const char* call : calls) {
    memset(area, 0x5A, sizeof area);
    area[0] = 0;
    s->text = area;
    s->length = CAP;
    s->shared_text = 1;  // the area is not the variable's to free
    ScriptFaultReset();
    m.x(call);
    for (size_t k = CAP; k < sizeof area; k++) ASSERT_EQ(area[k], 0x5A) << call << ": byte " << k;
    EXPECT_EQ(area[CAP - 1], 0) << call;  // cut and terminated
    EXPECT_TRUE(ScriptFaultPending()) << call;
  }
  // A text that fits is no fault.
  ScriptFaultReset();
  m.x("strcpy(s,\"1234567\")");
  EXPECT_STREQ(area, "1234567");
  EXPECT_FALSE(ScriptFaultPending());
  s->text = nullptr;
  s->length = 0;

  // A structure's text member: cut at the member's 8 bytes, the next
  // element untouched.
  Variable* lr = m.var("lr");
  const UDStructure& rec = m.f->structures[lr->structure];
  const int next = (rec.size / 4) * 1 + rec.members[0].offset;
  lr->data_int[next] = 4242;
  ScriptFaultReset();
  m.x("strcpy(lr[0].s,t)");
  EXPECT_TRUE(ScriptFaultPending());
  EXPECT_EQ(m.ival("lr[1].n"), 4242);
  char got[8];
  memcpy(got, reinterpret_cast<char*>(lr->data_int) + rec.members[2].offset * 4, 8);
  EXPECT_EQ(std::string(got, 7), "0123456");
  EXPECT_EQ(got[7], 0);
  ScriptFaultReset();
}

TEST(XFunction, ManyAndLongArguments) {
  TextMachine m;
  ASSERT_NE(m.f, nullptr) << all_messages(m.r);
  m.give_text("s", 4096, "");
  // 20 values and a 300-byte literal: no slot or table to overrun.
  std::string format, values;
  for (int k = 0; k < 20; k++) format += "%d,", values += "," + std::to_string(k);
  const std::string lit(300, 'w');
  m.x("sprintf(s,\"" + format + "%s\"" + values + ",\"" + lit + "\")");
  std::string expect;
  for (int k = 0; k < 20; k++) expect += std::to_string(k) + ",";
  EXPECT_EQ(m.text_of("s"), expect + lit);
  EXPECT_EQ(m.x("strlen(\"" + lit + "\")"), 300);
}

// sprintf and sscanf beside glibc on the formats where they agree.
TEST(XFunction, AgreesWithGlibc) {
  TextMachine m;
  ASSERT_NE(m.f, nullptr) << all_messages(m.r);
  m.give_text("s", 256, "");
  m.give_text("t", 64, "word");
  const float floats[] = {0.0f, 2.5f, -3.14159f, 1234.5678f, 0.001f, -0.5f};
  const int ints[] = {0, 7, -42, 123456789, -2147483647};
  for (float fv : floats)
    for (int iv : ints) {
      m.var("x")->value_float = fv;
      m.var("i")->value_int = iv;
      m.var("j")->value_int = 'A' + (iv & 15);
      m.x("sprintf(s,\"[%d|%5.2f|%.3f|%c|%s]\",i,x,x,j,t)");
      char want[256];
      snprintf(want, sizeof want, "[%d|%5.2f|%.3f|%c|%s]", iv, static_cast<double>(fv), static_cast<double>(fv),
               'A' + (iv & 15), "word");
      EXPECT_EQ(m.text_of("s"), want) << fv << " " << iv;
    }
  // The scan's conversions as glibc's, blanks before them, signs, C's
  // number forms and widths among them; the format's blank steps over one
  // source byte of any kind (the language's rule), the conversion after it
  // skips the blanks left.
  const char* sources[] = {"12 ab", "0 x", "987654 longerword", "5 z", "  7 q", "\t-12   word", "+5\nx", "", "  ", "7", "q",
                           "0x1F w", "017 w", "12345 x", "  -0.5e1 z", "inf w", ".25 z", "1e-3 tail"};
  const char* formats[] = {"%d %s", "%i %s", "%x %s", "%o %s", "%u %s", "%3d%s", "%*d %s", "%f %s", "%4f%s", "%lf %s",
                           "%ld %s", "%e %s", "%g %s"};
  for (const char* format : formats)
    for (const char* src : sources) {
      strcpy(m.var("s")->text, src);
      m.var("i")->value_int = -99;
      m.var("x")->value_float = -99.0f;
      strcpy(m.var("t")->text, "kept");
      const bool is_float = strpbrk(format, "feg") != nullptr, suppressed = strchr(format, '*') != nullptr;
      const int got_n = m.x(std::string("sscanf(s,\"") + format + "\"," + (suppressed ? "" : is_float ? "x," : "i,") + "t)");
      std::string c_format = format;
      c_format.replace(c_format.rfind("%s"), 2, "%63s");
      if (c_format.find("%l") != std::string::npos) c_format.erase(c_format.find("%l") + 1, 1);  // the target's own type
      // The language's rule for a byte of the format that is no
      // conversion, in glibc's words: one byte of any kind stepped over.
      if (c_format.find(' ') != std::string::npos) c_format.replace(c_format.find(' '), 1, "%*c");
      int want_i = -99;
      float want_f = -99.0f;
      char want_s[64] = "kept";
      int want_n = 0;
      if (suppressed) want_n = sscanf(src, c_format.c_str(), want_s);
      else if (is_float) want_n = sscanf(src, c_format.c_str(), &want_f, want_s);
      else want_n = sscanf(src, c_format.c_str(), &want_i, want_s);
      EXPECT_EQ(got_n, want_n) << format << " on " << src;
      EXPECT_EQ(m.var("i")->value_int, want_i) << format << " on " << src;
      EXPECT_EQ(m.var("x")->value_float, want_f) << format << " on " << src;
      EXPECT_EQ(m.text_of("t"), want_s) << format << " on " << src;
    }
}

// Whole numbers under "%[flags][width].0f" are printed without the C
// library's float printing: every flag set and width beside glibc's own
// printing of the same float, over random whole values, the ends of the
// range that path takes, and the values it leaves to the C library
// (fractions, -0, 2^62 and beyond, infinities, NaN), into a text large
// enough and into one that cuts.
TEST(XFunction, WholeNumbersPrintAsGlibc) {
  TextMachine m;
  ASSERT_NE(m.f, nullptr) << all_messages(m.r);
  m.give_text("s", 256, "");
  m.give_text("u", 8, "");
  std::vector<float> values = {0.0f,      -0.0f,      1.0f,       -1.0f,        9.0f,        10.0f,       -10.0f,
                               16777216.0f, -16777215.0f, 4.6e18f, -4.6e18f, 4.7e18f,     1e19f,      -3e38f,
                               2.5f,      -2.5f,      3.5f,       0.5f,         -0.49f,      1e30f,       INFINITY,
                               -INFINITY, NAN};
  std::mt19937 rng(172);
  for (int k = 0; k < 60; k++) {
    const int bits = static_cast<int>(rng() % 62);
    const double v = static_cast<double>(rng() % (1ull << std::min(bits, 31))) * (k % 2 ? -1 : 1) *
                     static_cast<double>(1ull << std::max(0, bits - 31));
    values.push_back(static_cast<float>(v));
  }
  const char* flag_sets[] = {"", "-", "+", " ", "0", "-0", "+0", " 0", "+ ", "-+", "- 0", "+-0 "};
  const char* widths[] = {"", "1", "5", "12", "30"};
  int cases = 0;
  for (const char* flags : flag_sets)
    for (const char* width : widths) {
      const std::string conv = std::string("%") + flags + width + ".0f";
      for (float x : values) {
        m.var("x")->value_float = x;
        m.x("sprintf(s,\"<" + conv + ">\",x)");
        m.x("sprintf(u,\"" + conv + "\",x)");
        char want[256], cut[8];
        snprintf(want, sizeof want, ("<" + conv + ">").c_str(), static_cast<double>(x));
        snprintf(cut, sizeof cut, conv.c_str(), static_cast<double>(x));
        EXPECT_EQ(m.text_of("s"), want) << conv << " " << x;
        EXPECT_EQ(m.text_of("u"), cut) << conv << " " << x;
        cases++;
      }
    }
  EXPECT_GT(cases, 4000);
}

// A call's argument list is split once and kept by its text: a text edited
// in place (same address, new content) is split again, and more texts than
// are kept, run in turn, each give their own result every time.
TEST(XFunction, KeptArgumentListsFollowTheText) {
  TextMachine m;
  ASSERT_NE(m.f, nullptr) << all_messages(m.r);
  m.give_text("s", 64, "abc");
  std::string e = m.enc("strcmp(s,\"abc\")");
  ASSERT_FALSE(e.empty());
  const int code = static_cast<uint8_t>(e[1]) - 128;
  std::vector<char> text(e.begin() + 2, e.end());
  text.push_back(0);
  EXPECT_EQ(m.f->DoXFunction(code, text.data()), 0);
  // The same block, the same length, another literal.
  const std::string other = m.enc("strcmp(s,\"abd\")").substr(2);
  ASSERT_EQ(other.size() + 1, text.size());
  std::copy(other.begin(), other.end(), text.begin());
  EXPECT_EQ(m.f->DoXFunction(code, text.data()), 1);
  for (int round = 0; round < 3; round++)
    for (int k = 1; k <= 20; k++) {
      const std::string call = "sprintf(s,\"%d:" + std::string(static_cast<size_t>(k), 'x') + "\"," + std::to_string(k) + ")";
      m.x(call);
      EXPECT_EQ(m.text_of("s"), std::to_string(k) + ":" + std::string(static_cast<size_t>(k), 'x')) << call;
    }
}

// An argument of one operator between two references or numbers ("i % 10")
// is read once when its call text is split; its value must be the text
// walk's: wrapping sums and products, a division by 0 worth 99999999, a
// remainder by 0 the left operand, -1 divisions and remainders of INT_MIN,
// a float variable truncated, a global and digits on either side.
TEST(XFunction, PreReadOperatorsAgreeWithTheWalk) {
  TextMachine m;
  ASSERT_NE(m.f, nullptr) << all_messages(m.r);
  m.give_text("s", 32, "");
  const char* exprs[] = {"i%10", "i/j",  "i%j",  "i+j", "i-j",  "i*j", "7-i",   "100%i", "i/0",
                         "i%0",  "x*2",  "x/j",  "i+x", "gi-3", "i*gi", "12345*6", "0/0",  "j%i"};
  const int32_t values[][3] = {{0, 0, 0},          {17, 5, 4},         {-17, 5, -3},       {2147483647, 1, 2},
                               {-2147483647 - 1, -1, -1}, {-2147483647 - 1, 0, 7}, {1000000, 100000, -9}};
  const float floats[] = {0.0f, 2.75f, -3.5f, 1e10f, -0.5f};
  for (const auto& v : values)
    for (const float x : floats)
      for (const char* e : exprs) {
        m.var("i")->value_int = v[0];
        m.var("j")->value_int = v[1];
        m.var("gi")->value_int = v[2];
        m.var("x")->value_float = x;
        const int32_t walked = m.ival(e);
        m.x(std::string("sprintf(s,\"%d\",") + e + ")");
        EXPECT_EQ(m.text_of("s"), std::to_string(walked))
            << e << " with i=" << v[0] << " j=" << v[1] << " gi=" << v[2] << " x=" << x;
      }
  EXPECT_FALSE(ScriptFaultPending());
}

namespace {

// One random conversion for the comparison with glibc: its text, the
// arguments '*' takes, and the C types its value goes as.
struct RandomConversion {
  std::string text;
  bool star_width = false, star_precision = false;
  int width = 0, precision = 0;
  char length = 0;  // as written: 0, 'H' hh, 'h', 'l', 'q' ll, 'j', 'z', 't', 'L'
  char letter = 0;
};

RandomConversion random_conversion(std::mt19937& rng) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  static const char LETTERS[] = "diuxXocsfFeEgGaA";
  RandomConversion k;
  k.letter = LETTERS[pick(16)];
  k.text = "%";
  for (char f : std::string("-+ #0"))
    if (pick(4) == 0) k.text += f;
  if (pick(6) == 0) {
    k.star_width = true;
    k.width = pick(61) - 30;
    k.text += "*";
  } else if (pick(2)) {
    k.text += std::to_string(1 + pick(30));
  }
  if (pick(6) == 0) {
    k.star_precision = true;
    k.precision = pick(24) - 4;
    k.text += ".*";
  } else if (pick(2)) {
    k.text += "." + (pick(8) ? std::to_string(pick(20)) : std::string());
  }
  const bool is_int = strchr("diuxXo", k.letter) != nullptr, is_float = strchr("fFeEgGaA", k.letter) != nullptr;
  if (is_int) {
    static const char INT_LENGTHS[] = "\0\0\0Hhlqjzt";
    k.length = INT_LENGTHS[pick(10)];
  } else if (is_float) {
    static const char FLOAT_LENGTHS[] = "\0\0\0lL";
    k.length = FLOAT_LENGTHS[pick(5)];
  }
  static const std::map<char, std::string> WRITTEN = {{'H', "hh"}, {'h', "h"}, {'l', "l"}, {'q', "ll"},
                                                      {'j', "j"},  {'z', "z"}, {'t', "t"}, {'L', "L"}};
  if (k.length) k.text += WRITTEN.at(k.length);
  k.text += k.letter;
  return k;
}

// What glibc makes of the conversion with the value, into cap bytes.
std::string glibc_text(const RandomConversion& k, const std::string& format, size_t cap, int32_t iv, float fv,
                       const char* sv) {
  std::vector<char> buf(cap);
  auto put = [&](auto value) {
    if (k.star_width && k.star_precision) snprintf(buf.data(), cap, format.c_str(), k.width, k.precision, value);
    else if (k.star_width) snprintf(buf.data(), cap, format.c_str(), k.width, value);
    else if (k.star_precision) snprintf(buf.data(), cap, format.c_str(), k.precision, value);
    else snprintf(buf.data(), cap, format.c_str(), value);
  };
  const bool wide = k.length && strchr("lqjzt", k.length);
  if (k.letter == 's') put(sv);
  else if (k.letter == 'c') put(iv);
  else if (strchr("di", k.letter)) wide ? put(static_cast<long long>(iv)) : put(iv);
  else if (strchr("uxXo", k.letter)) wide ? put(static_cast<unsigned long long>(static_cast<long long>(iv))) : put(static_cast<unsigned>(iv));
  else if (k.length == 'L') put(static_cast<long double>(fv));
  else put(static_cast<double>(fv));
  return buf.data();
}

std::vector<std::string> told_lines;
void keep_told(const char*, qor::LogLevel, const char* text) { told_lines.push_back(text); }

}  // namespace

// Random conversions of every letter, flag, width, precision ('*' for
// either) and length, alone and between texts, beside glibc's snprintf of
// the same format with the value as C takes it (an int widened to the
// length's type, a float promoted to double): into a text large enough,
// and into one of 8 bytes that cuts (the cut faults).
TEST(XFunction, FormatsAsGlibc) {
  TextMachine m;
  ASSERT_NE(m.f, nullptr) << all_messages(m.r);
  m.give_text("s", 512, "");
  m.give_text("u", 8, "");
  m.give_text("t", 32, "hello world");
  const int32_t ints[] = {0, 1, -1, 7, -42, 255, 300, -70000, 123456789, 2147483647, -2147483647 - 1, 65};
  const float floats[] = {0.0f, -0.0f, 1.5f, -2.25f, 3.14159f, 1e10f, -1e-5f, 3e38f, 0.1f, 99.95f, 1e-30f, 1234.5678f,
                          INFINITY, -INFINITY, NAN};
  std::mt19937 rng(189);
  for (int round = 0; round < 4000; round++) {
    const RandomConversion k = random_conversion(rng);
    const int32_t iv = k.letter == 'c' ? 33 + static_cast<int32_t>(rng() % 94) : ints[rng() % std::size(ints)];
    const float fv = floats[rng() % std::size(floats)];
    m.var("i")->value_int = iv;
    m.var("x")->value_float = fv;
    const std::string format = round % 2 ? "<" + k.text + "|" + k.text + ">" : k.text;
    std::string one;
    if (k.star_width) one += "," + std::to_string(k.width);
    if (k.star_precision) one += "," + std::to_string(k.precision);
    one += k.letter == 's' ? ",t" : strchr("fFeEgGaA", k.letter) ? ",x" : ",i";
    const std::string full = glibc_text(k, k.text, 512, iv, fv, "hello world");
    const int written = m.x("sprintf(s,\"" + format + "\"" + one + (round % 2 ? one : "") + ")");
    ASSERT_EQ(m.text_of("s"), round % 2 ? "<" + full + "|" + full + ">" : full) << format << " of " << iv << " / " << fv;
    EXPECT_EQ(written, static_cast<int>(m.text_of("s").size())) << format;  // C's answer: the bytes written
    ScriptFaultReset();
    m.x("sprintf(u,\"" + k.text + "\"" + one + ")");
    ASSERT_EQ(m.text_of("u"), full.substr(0, 7)) << k.text << " of " << iv << " / " << fv;
    EXPECT_EQ(ScriptFaultPending(), full.size() > 7) << k.text;
    ScriptFaultReset();
  }
}

// Widths and precisions far past the target's room make what glibc makes
// up to the cut (which faults), without making the whole piece; a width
// past INT_MAX saturates there.
TEST(XFunction, FieldsPastTheRoomAreCut) {
  TextMachine m;
  ASSERT_NE(m.f, nullptr) << all_messages(m.r);
  m.give_text("s", 256, "");
  m.give_text("t", 32, "word");
  m.var("i")->value_int = -77;
  m.var("x")->value_float = 2.5f;
  const struct {
    const char* format;
    const char* args;
  } cases[] = {{"%5000d", "i"},  {"%-5000d", "i"}, {"%.3000d", "i"},  {"%0900d", "i"},    {"%-3000.2000f", "x"},
               {"%03000.1500e", "x"}, {"%#.900g", "x"}, {"%.900g", "x"}, {"%.300s", "t"}, {"%900s", "t"},
               {"%*d", "100000,i"}, {"%.*f", "100000,x"}, {"%1200c", "65"}, {"%.2000a", "x"}};
  for (const auto& c : cases) {
    ScriptFaultReset();
    m.x(std::string("sprintf(s,\"") + c.format + "\"," + c.args + ")");
    char want[256];
    const std::string args = c.args;
    int made = 0;
    if (args == "i") made = snprintf(want, sizeof want, c.format, -77);
    else if (args == "x") made = snprintf(want, sizeof want, c.format, 2.5);
    else if (args == "t") made = snprintf(want, sizeof want, c.format, "word");
    else if (args == "65") made = snprintf(want, sizeof want, c.format, 65);
    else if (args == "100000,i") made = snprintf(want, sizeof want, c.format, 100000, -77);
    else made = snprintf(want, sizeof want, c.format, 100000, 2.5);
    EXPECT_EQ(m.text_of("s"), want) << c.format;
    EXPECT_EQ(ScriptFaultPending(), made >= static_cast<int>(sizeof want)) << c.format;
  }
  ScriptFaultReset();
  m.x("sprintf(s,\"%2147483648d|%.99999999999d\",i,i)");
  EXPECT_EQ(m.text_of("s"), std::string(255, ' '));
  ScriptFaultReset();
}

// The conversions the built-in does not make: a literal's first one is
// found for the compiler's refusal, and a format read from a text copies
// each as it stands and tells it once for that format.
TEST(XFunction, UnmadeConversionsAreFoundCopiedAndToldOnce) {
  const struct {
    const char* format;
    const char* unmade;
  } literals[] = {{"%d %i %u %x %X %o %c %s %f %F %e %E %g %G %a %A %v %% %l", ""},
                  {"%-+ #012.5hhd %hd %ld %lld %jd %zu %tx %Lf %lf %*.*e", ""},
                  {"%ls and %lc", ""},  // the language's own %l, then a letter
                  {"ok %n", "%n"},      {"%5%", "%5%"},   {"%hs", "%hs"},  {"%Ld", "%Ld"}, {"%5v", "%5v"},
                  {"%p", "%p"},         {"a%5yb", "%5y"}, {"100%", "%"},   {"%.3", "%.3"}, {"%hf", "%hf"}};
  for (const auto& c : literals) {
    std::string shown;
    const std::string list = std::string("V\x81,\"") + c.format + "\",V\x82,V\x82,V\x82,V\x82,V\x82,V\x82,V\x82,V\x82," +
                             "V\x82,V\x82,V\x82,V\x82,V\x82,V\x82,V\x82,V\x82,V\x82,V\x82,V\x82,V\x82";
    const std::string refusal = ScriptXFormatRefusal(7, list.c_str(), &shown);
    if (!*c.unmade) {
      EXPECT_EQ(refusal, "") << c.format;
      continue;
    }
    EXPECT_NE(refusal.find(std::string("the conversion ") + c.unmade + " of its format"), std::string::npos)
        << c.format << ": " << refusal;
    EXPECT_EQ(shown, std::string("\"") + c.format + "\"");
  }
  std::string shown;
  EXPECT_EQ(ScriptXFormatRefusal(5, "V\x81,\"%n\"", &shown), "");  // strcpy reads no format
  EXPECT_EQ(ScriptXFormatRefusal(7, "V\x81,V\x82", &shown), "");    // a format held in a text
  // Fewer values than the conversions take ('*' takes one); more are left.
  const struct {
    const char* list;
    const char* refusal;
  } counts[] = {{"V\x81,\"%d:%d\",3", "takes 2 values and the call gives 1"},
                {"V\x81,\"%*.*f\",1,2", "takes 3 values and the call gives 2"},
                {"V\x81,\"%s\"", "takes 1 value and the call gives 0"},
                {"V\x81,\"%d%%\",1,2,3", ""},
                {"V\x81,\"no value%%\"", ""}};
  for (const auto& c : counts) {
    const std::string refusal = ScriptXFormatRefusal(7, c.list, &shown);
    if (*c.refusal) EXPECT_NE(refusal.find(c.refusal), std::string::npos) << c.list << ": " << refusal;
    else EXPECT_EQ(refusal, "") << c.list;
  }

  TextMachine m;
  ASSERT_NE(m.f, nullptr) << all_messages(m.r);
  m.give_text("s", 64, "");
  m.give_text("t", 32, "");
  script_format::ForgetToldFormats();
  told_lines.clear();
  const qor::ScopedLogSink sink(keep_told);
  strcpy(m.var("t")->text, "a%qb%5yc%d|%");
  m.x("sprintf(s,t,42)");
  EXPECT_EQ(m.text_of("s"), "a%qb%5yc42|%");
  m.x("sprintf(s,t,43)");
  EXPECT_EQ(m.text_of("s"), "a%qb%5yc43|%");
  ASSERT_EQ(told_lines.size(), 1u);
  EXPECT_NE(told_lines[0].find("\"%q\""), std::string::npos) << told_lines[0];
  EXPECT_NE(told_lines[0].find("a%qb%5yc%d|%"), std::string::npos) << told_lines[0];
  strcpy(m.var("t")->text, "%n");
  m.x("sprintf(s,t,42)");
  EXPECT_EQ(m.text_of("s"), "%n");
  EXPECT_EQ(told_lines.size(), 2u);
  EXPECT_FALSE(ScriptFaultPending());
}

// Formats of random bytes held in a text never read past the arguments
// given or write past the target: each call leaves a terminated text
// within the target's bytes, whatever its conversions ask for.
TEST(XFunction, RandomFormatsStayInTheirTarget) {
  TextMachine m;
  ASSERT_NE(m.f, nullptr) << all_messages(m.r);
  m.give_text("s", 24, "");
  m.give_text("t", 40, "");
  m.var("i")->value_int = -123;
  m.var("x")->value_float = 2.5e30f;
  const std::string bytes = "%%%%-+ #0123456789.*hlLjztqdiuxXocsfFeEgGaApnv\\ab";
  std::mt19937 rng(1891);
  const qor::ScopedLogSink quiet(keep_told);
  for (int round = 0; round < 3000; round++) {
    std::string format;
    for (int n = 1 + static_cast<int>(rng() % 30); n > 0; n--) format += bytes[rng() % bytes.size()];
    strcpy(m.var("t")->text, format.c_str());
    ScriptFaultReset();
    const int written = m.x("sprintf(s,t,i,x,t,i,x,i,x,i)");
    const Variable* s = m.var("s");
    ASSERT_NE(memchr(s->text, 0, 24), nullptr) << format;
    EXPECT_EQ(written, static_cast<int>(strlen(s->text))) << format;
  }
  ScriptFaultReset();
  told_lines.clear();
}
