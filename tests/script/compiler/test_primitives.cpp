// The parser's text primitives on the cases that pin their rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "script/compiler/rsscript.h"

namespace {

using Cleaner = void (*)(char*);

std::string cleaned(Cleaner f, const char* in) {
  std::string s(in);
  f(s.data());
  return s.c_str();
}

std::string take(char* block) {
  std::string s = block ? block : "<null>";
  free(block);
  return s;
}

}  // namespace

TEST(Primitives, Cleaners) {
  struct Case {
    Cleaner f;
    const char* in;
    const char* out;
  } cases[] = {
      {RSScript::rs_str_clean, "s = \"a b\" ;\r\n", "s=\"a b\";"},
      {RSScript::rs_str_clean, "s = \"a\\tb\";", "s=\"a\\tb\";"},  // escapes are read where a text becomes a value
      {RSScript::rs_str_clean, "c = '\\\"' ;", "c='\\\"';"},
      {RSScript::rs_str_clean, "s=\"x\ny\";", "s=\"xy\";"},
      {RSScript::rs_str_clean_gui, "s = \"a\tb\";", "s=\"a\tb\";"},
      {RSScript::rs_str_clean_gui, "c = '\t';", "c='';"},
      {RSScript::rs_str_clean2, "a\tb c\r\n", "a b c"},
      {RSScript::rs_str_clean2, "x\\ny", "x\\ny"},
      {RSScript::rs_str_clean21, "\t\tint\tx;\r\n", "int x;"},
      {RSScript::rs_str_clean00, "int x = y + z;", "int x =y+z;"},
      {RSScript::rs_str_clean00, "int x = \"a b\";", "int x =\"a b\";"},
      {RSScript::rs_str_cleat_char10, "a\nb\r\n", "ab\r"},
      {RSScript::rs_str_upcase, "abZ9", "ABZ9"},
  };
  for (const Case& c : cases) EXPECT_EQ(cleaned(c.f, c.in), c.out) << c.in;
}

TEST(Primitives, CharacterSearch) {
  std::string prths_from = "f(\"a\\\"b\")";
  EXPECT_EQ(RSScript::rs_str_char_prths_from(prths_from.data(), 8, '('), 1);
  EXPECT_EQ(prths_from[5], '\'');  // the escaped quote is overwritten

  struct Case {
    int got, want;
    const char* what;
  } cases[] = {
      {RSScript::rs_str_char("abc", 'c'), 2, "char"},
      {RSScript::rs_str_char("abc", 'x'), -1, "char absent"},
      {RSScript::rs_str_char_from("abcabc", 4, 'a'), 3, "char_from"},
      {RSScript::rs_str_char_count("a,b,,c", ','), 3, "count"},
      {RSScript::rs_str_char_gui("a\"#\"#b", '#'), 4, "char_gui"},
      {RSScript::rs_str_char_gui("\"a\\\"#\"#", '#'), 6, "char_gui escaped"},
      {RSScript::rs_str_char_gui("'\\\\';#", ';'), 4, "char_gui backslash character"},
      {RSScript::rs_str_char_gui2("a{b;}c;", ';'), 6, "char_gui2"},
      {RSScript::rs_str_char_gui2("a{b}", '}'), 3, "char_gui2 closing brace"},
      {RSScript::rs_str_char_prths("f(a,b),c", ','), 6, "prths"},
      {RSScript::rs_str_char_prths("(a(b))c", ')'), 5, "prths closing"},
      {RSScript::rs_str_char_prths_guil("f(\")\"),x", ','), 6, "prths_guil"},
      {RSScript::rs_str_charprthsgui("T)a,b", ','), 3, "charprthsgui skips T byte"},
      {RSScript::rs_str_charprthsgui_e("(a)+b", ')'), 2, "charprthsgui_e"},
      {RSScript::rs_str_char_fn_left("x=f(g(1));"), 3, "fn_left"},
      {RSScript::rs_str_char_fn_left("abc;"), 0, "fn_left start"},
      {RSScript::rs_str_char_fn_left("abc"), -1, "fn_left no ;"},
      {RSScript::rs_str_pos_after_char("ab=c", '='), 3, "pos_after"},
      {RSScript::rs_str_pos_after_char("abc", '='), -1, "pos_after absent"},
      {RSScript::rs_str_getpos_last_string("int *p"), 5, "last_string"},
      {RSScript::rs_str_getpos_last_string("x"), -1, "last_string absent"},
      {RSScript::rs_str_return_ptr_left_char("a = bc(", '('), 4, "ptr_left"},
      {RSScript::rs_str_return_ptr_left_char("bc(", '('), 0, "ptr_left start"},
      {RSScript::rs_str_return_ptr_left_char2("x+f(", '('), 2, "ptr_left2"},
      {RSScript::rs_str_return_ptr_left_char2("(x", '('), 0, "ptr_left2 at 0"},
      {RSScript::rs_str_return_ptr_left_char_nostar("a*b(", '('), 0, "nostar"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(Primitives, EncodedSpans) {
  EXPECT_EQ(RSScript::poslenrs_str_char2("(a)+b-c", 0, 7, '*', '-'), 5 - 10000);
  EXPECT_EQ(RSScript::poslenrs_str_char("T+a+b", 0, 5, '+'), 3);  // '+' after T is an operand
  EXPECT_EQ(RSScript::poslenrs_str_charX("(a+b)+c", 0, 7, '+'), 5);
  EXPECT_EQ(RSScript::poslenrs_str_char_prths("x(a(b))c", 0, 8), 6);
  EXPECT_EQ(RSScript::poslenrs_str_chartutu("(a)(b)", 0, 6, '('), 0);
  // A span longer than the text stops at the terminator.
  EXPECT_EQ(RSScript::poslenrs_str_char("ab", 0, 1000, 'z'), -1);
  EXPECT_EQ(RSScript::poslenrs_str_char("abT", 0, 3, 'z'), -1);
}

TEST(Primitives, Extraction) {
  RSScript r(true);
  auto s = [](const char* p) { return std::string(p ? p : "<null>"); };
  EXPECT_EQ(s(r.rs_str_return_parentheses("f(a)(b)")), "a");
  EXPECT_EQ(s(r.rs_str_return_parentheses("f(\")\")")), "\")\"");
  EXPECT_EQ(s(r.rs_str_return_parentheses("f(a")), "<null>");
  EXPECT_EQ(s(r.rs_str_return_crochets("a[b[1]]")), "b[1]");
  EXPECT_EQ(s(r.rs_str_return_crochets_dim2("a[1][2]")), "2");
  EXPECT_EQ(s(r.rs_str_return_crochets_dim2("a[b[1]]")), "<null>");
  EXPECT_EQ(s(r.rs_str_return_guillemet("x=\"a\\tb\\\"c\"")), "a\tb\"c");
  EXPECT_EQ(s(r.rs_str_return_guillemet("x=\"a\\\\\" y")), "a\\");
  EXPECT_EQ(s(r.rs_str_return_guillemet("x=\"a\\\"")), "<null>");
  EXPECT_EQ(s(r.rs_str_return_char("c='z'")), "z");
  EXPECT_EQ(s(r.rs_str_parentheses_return_str("f(a(b")), "a(b");
  EXPECT_EQ(s(r.rs_str_parentheses_return_str2("f(a,\")\")x")), "a,\")\"");
  EXPECT_EQ(s(r.rs_str_parentheses_return_str3("f(a;b)")), "<null>");
  EXPECT_EQ(s(r.rs_str_parentheses_return_str3("int f(int a)")), "int a");
  EXPECT_EQ(s(r.rs_str_apostrophes_return_string("p(\"ab\")")), "ab");
  EXPECT_EQ(s(r.rs_str_apostrophes_return_str("\"abc")), "abc");
  EXPECT_EQ(s(r.rs_str_apostrophes_return_str("\"a\\\"b\\nc\"")), "a\"b\nc");
  EXPECT_EQ(s(r.rs_str_intervals_return_str("x[a,b}y")), "a,b");
  EXPECT_EQ(RSScript::rs_str_parentheses_end_return_ptr("f(a(b))"), 6);
  EXPECT_EQ(RSScript::rs_str_interval_get_end_ptr("a[b[1]]", 1), 6);
  EXPECT_EQ(RSScript::rs_str_interval_get_end_ptr("ab", 1), -1);

  struct Interval {
    const char* text;
    int bracket, dot;
  } intervals[] = {{"a[b[1]].c.d", 1, 7}, {"x.y", -1, 1}, {"a[2]", 1, -1}, {"a[2", 1, -1}};
  for (const Interval& c : intervals) {
    int b = 0, d = 0;
    RSScript::rs_str_interval_get(c.text, &b, &d);
    EXPECT_EQ(b, c.bracket) << c.text;
    EXPECT_EQ(d, c.dot) << c.text;
  }

  int pos = 0;
  std::string fields;
  while (char* f = r.rs_str_parse_char("p,q,,r", &pos, ',')) fields += std::string("[") + f + "]";
  EXPECT_EQ(fields, "[p][q][][r]");

  char dst[8];
  RSScript::rs_str_cut("abcdef", 2, 3, dst);
  EXPECT_STREQ(dst, "cde");
  RSScript::rs_str_cut("ab", 1, 5, dst);  // never past the terminator
  EXPECT_STREQ(dst, "b");
}

TEST(Primitives, LongTextsUseGrowableBuffers) {
  RSScript r(true);
  std::string inner(100000, 'x');
  std::string text = "f(" + inner + ")";
  const char* got = r.rs_str_return_parentheses(text.c_str());
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(strlen(got), inner.size());
  char* left = RSScript::rs_str_return_operator_left((inner + "=1;").c_str());
  EXPECT_EQ(strlen(left), inner.size());
  free(left);
  char* joined = r.rs_str_add(inner.c_str(), inner.c_str());
  EXPECT_EQ(strlen(joined), 2 * inner.size());
}

TEST(Primitives, Operators) {
  struct Case {
    const char* text;
    int code;
  } statement[] = {{"a==b;", 12}, {"i++;", 6}, {"x+=1;", 8}, {"x=1", -1},
                   {"p(\"a=b\");", 12}, {"q~r;", 13}};
  for (const Case& c : statement) EXPECT_EQ(RSScript::rs_str_return_operator(c.text), c.code) << c.text;
  // The copy without string contents hides the '=' inside the literal.
  EXPECT_EQ(RSScript::rs_str_test_operateur("p(\"a=b\");"), -1);
  EXPECT_EQ(RSScript::rs_str_test_operateur("s=\"x\";"), 12);

  Case comparisons[] = {{"a<=b", 2}, {"a!=b", 0}, {"a=b", -1}, {"<", 4}, {"a==b", 1}, {"a>b", 5}};
  for (const Case& c : comparisons) EXPECT_EQ(RSScript::rs_str_return_operator_if(c.text), c.code) << c.text;

  EXPECT_EQ(take(RSScript::rs_str_return_operator_left("  p-q=1")), "p-q");
  EXPECT_EQ(take(RSScript::rs_str_return_operator_left("i++;")), "i");
  EXPECT_EQ(take(RSScript::rs_str_return_operator_left("abc")), "<null>");
  EXPECT_EQ(take(RSScript::rs_str_return_operator_right("a+=1;c")), "1");
  EXPECT_EQ(take(RSScript::rs_str_return_operator_right("a==b;")), "b");
  EXPECT_EQ(take(RSScript::rs_str_return_operator_right("abc")), "<null>");
  EXPECT_EQ(take(RSScript::rs_str_return_operator_left2("f(\"<\")<3")), "f(\"<\")");
  EXPECT_EQ(take(RSScript::rs_str_return_operator_right2("x!=3;")), "3");
}

TEST(Primitives, Tests) {
  EXPECT_TRUE(RSScript::rs_str_valid(")(]["));  // order is not examined
  EXPECT_FALSE(RSScript::rs_str_valid("f(a"));
  EXPECT_TRUE(RSScript::rs_str_valid(""));
  EXPECT_TRUE(RSScript::rs_str_parentheses("(a+b)"));
  EXPECT_FALSE(RSScript::rs_str_parentheses("(a)+(b)"));
  EXPECT_TRUE(RSScript::rs_str_parentheses("(a"));
  EXPECT_TRUE(RSScript::rs_str_parentheses("(\")\")"));
  EXPECT_FALSE(RSScript::rs_str_is_parentheses_englobant("(\")\")"));
  EXPECT_TRUE(RSScript::isnumb("-1.5"));
  EXPECT_TRUE(RSScript::isnumb(""));
  EXPECT_FALSE(RSScript::isnumb("1e5"));
  EXPECT_TRUE(RSScript::rs_str_is_begin("if(a){"));
  EXPECT_FALSE(RSScript::rs_str_is_begin("s=\"{\";"));
  EXPECT_TRUE(RSScript::rs_str_is_end("}"));
  EXPECT_TRUE(RSScript::rs_str_text_void(" \t\n"));
  EXPECT_FALSE(RSScript::rs_str_text_void(" \r"));

  struct Case {
    const char* text;
    int code;
  } bad[] = {{"f(a", -4}, {"f(a[1)", -1}, {"s=\"abc", 0}, {"\"s\"=(", -4},
             {"f(\"a)", -2}, {"f('a)", -3}, {"f(a);", 0},
             // A '[' still open at the assignment's '=' (not at a comparison
             // inside the index).
             {"t[2 = 5;", -1}, {"t[2 += 5;", -1}, {"t[2] = 5;", 0}, {"n = t[1;", 0},
             {"if (t[a==b] > 0)", 0}, {"t[a==b = 1;", -1}};
  for (const Case& c : bad) EXPECT_EQ(RSScript::BadUseFunction(c.text), c.code) << c.text;
}

TEST(Primitives, VectorsAndConversions) {
  RSScript r(true);
  float* v = r.rs_str_get_vector("1.5,-2,x");
  EXPECT_FLOAT_EQ(v[0], 1.5f);
  EXPECT_FLOAT_EQ(v[1], -2.0f);
  EXPECT_FLOAT_EQ(v[2], 0.0f);
  v = r.rs_str_get_pixel("3,4,5");
  EXPECT_FLOAT_EQ(v[0], 3.0f);
  EXPECT_FLOAT_EQ(v[1], 4.0f);
  EXPECT_FLOAT_EQ(v[2], 0.0f);

  char b[16] = "xx";
  EXPECT_EQ(RSScript::write_int(b, 2, -45), 5);
  EXPECT_EQ(std::string(b, 5), "xx-45");
  EXPECT_EQ(std::string(r.tabs(3)), "      ");

  // V with index byte 2 + 128, F of function 130 (1 * 127 + 3), letters
  // outside a string, bytes inside one unchanged.
  const char enc[] = {'V', static_cast<char>(130), '+', 'F', static_cast<char>(129),
                      static_cast<char>(131), 'U', '"', 'U', '"', 'z', 0};
  char out[64];
  EXPECT_STREQ(RSScript::cnv(enc, out, sizeof out), "V2+F130Abs\"U\"aCos");
  char small[5];
  EXPECT_STREQ(RSScript::cnv(enc, small, sizeof small), "V2+F");
}
