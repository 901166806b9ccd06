// The syntax checks on statements as written: where an operand follows
// another without an operator, where a '(' is left open at a ';', where a
// statement ends. Valid statements of every kind the reader reads pass.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "script/compiler/compiler_internal.h"
#include "script/compiler/program.h"
#include "script/compiler/quote_scan.h"
#include "script/compiler/rsscript.h"
#include "script/compiler/statement_scan.h"
#include "script/compiler/vtextfile.h"

using script_detail::InitializerOperandsMeet;
using script_detail::OpenBracketAtSemicolon;
using script_detail::OperandsMeet;
using script_detail::StatementEnd;
using script_detail::StepInExpression;
using script_detail::TokenAt;
using script_detail::UnpairedIndexBracket;

TEST(StatementScan, OperandsThatMeetWithoutAnOperator) {
  const struct {
    const char* text;
    const char* at;  // the operand found, "" for none
  } cases[] = {
      {"n = 2 3;", "3"},
      {"n = a b;", "b"},
      {"n = 2 a;", "a"},
      {"n = \"x\" \"y\";", "\"y\""},
      {"n = f() 3;", "3"},
      {"n = t[1] 2;", "2"},
      {"n = (1)2;", "2"},
      {"if (a b) n = 1;", "b"},
      {"return a b;", "b"},
      {"f(1, 2 3);", "3"},
      {"n = 'a' 'b';", "'b'"},
      // None of these: words that take an operand, heads followed by their
      // body, members, calls with a blank before their '(', comments.
      {"n = 2 + 3;", ""},
      {"n = -n;", ""},
      {"if (a) n = 1;", ""},
      {"if (a == b) n = f (2);", ""},
      {"else n = 2;", ""},
      {"else if (x) y = 1;", ""},
      {"while (i < 3) i++;", ""},
      {"for (i = 0; i < 10; i += 2) s += t[i];", ""},
      {"switch (n)", ""},
      {"case 3:", ""},
      {"return x;", ""},
      {"return;", ""},
      {"break;", ""},
      {"n = s[1].a + v.x;", ""},
      {"v.Init(1, 2, 3);", ""},
      {"printf(\"a b %d\", n);", ""},
      {"n = m[1][2];", ""},
      {"n = 1; // a b", ""},
      {"n = \"a \\\" b\";", ""},
  };
  for (const auto& c : cases) {
    const int at = OperandsMeet(c.text);
    if (!*c.at) {
      EXPECT_EQ(at, -1) << c.text;
    } else {
      ASSERT_GE(at, 0) << c.text;
      EXPECT_EQ(TokenAt(c.text, size_t(at)), c.at) << c.text;
    }
  }
  // A declaration's own words stand side by side; its values may not.
  EXPECT_EQ(InitializerOperandsMeet("int a, b;"), -1);
  EXPECT_EQ(InitializerOperandsMeet("float t[3] = {1, 2, 3};"), -1);
  EXPECT_EQ(InitializerOperandsMeet("char s[8] = \"a b\";"), -1);
  EXPECT_EQ(InitializerOperandsMeet("int g = 2 3;"), 10);
  EXPECT_EQ(InitializerOperandsMeet("float t[2] = {1 2, 3};"), 16);
}

TEST(StatementScan, BracketsOpenAtASemicolonAndStatementEnds) {
  const char* open = "n = (1 + 2;";
  EXPECT_EQ(OpenBracketAtSemicolon(open, strlen(open)), 4);
  const char* inner = "n = f((1);";
  EXPECT_EQ(OpenBracketAtSemicolon(inner, strlen(inner)), 5);
  // A for head holds two ';' inside its brackets; an open bracket inside
  // it is still found.
  const char* head = "for (i = 0; i < 3; i++)";
  EXPECT_EQ(OpenBracketAtSemicolon(head, strlen(head)), -1);
  const char* bad_head = "for (i = (0; i < 3; i++)";
  EXPECT_EQ(OpenBracketAtSemicolon(bad_head, strlen(bad_head)), 9);
  const char* after_else = "else for (i = 0; i < 3; i++) n++;";
  EXPECT_EQ(OpenBracketAtSemicolon(after_else, strlen(after_else)), -1);
  const char* not_for = "n = afor(1;";
  EXPECT_EQ(OpenBracketAtSemicolon(not_for, strlen(not_for)), 8);
  const char* quoted = "printf(\"(;\");";
  EXPECT_EQ(OpenBracketAtSemicolon(quoted, strlen(quoted)), -1);
  EXPECT_EQ(StatementEnd("  n = 3   // set n"), 7u);
  EXPECT_EQ(StatementEnd("  s = \"a // b\""), 14u);
  EXPECT_EQ(StatementEnd("   "), 0u);
}

TEST(StatementScan, IndexBracketsThatDoNotPair) {
  const struct {
    const char* text;
    int at;  // -1 for none
    bool open;
  } cases[] = {
      {"n = t[1;", 5, true},
      {"t[2 = 5;", 1, true},
      {"n = t[1] + t2];", 13, false},
      {"if (n == t[1) n = 2;", 10, true},
      {"f(a[1);", 3, true},
      {"n = t[t[1];", 5, true},
      {"f(a]);", 3, false},
      {"n = t[1", 5, true},
      // None: pairs, nested, two dimensions, brackets in quotes.
      {"n = t[t[1]] + m[1][2];", -1, false},
      {"s[1].a = v[2].x;", -1, false},
      {"printf(\"[%d\", t[1]);", -1, false},
      {"c = ']';", -1, false},
      {"for (i = 0; i < 3; i++) t[i] = i;", -1, false},
  };
  for (const auto& c : cases) {
    bool open = false;
    EXPECT_EQ(UnpairedIndexBracket(c.text, open), c.at) << c.text;
    if (c.at >= 0) {
      EXPECT_EQ(open, c.open) << c.text;
    }
  }
}

// ++ and -- stand alone or as a for loop's step; anywhere else the check
// finds the first of them. Quotes, comments, signs and a head's body (read
// again as a statement of its own) hold none.
TEST(StatementScan, StepsInsideAnExpression) {
  const struct {
    const char* text;
    int at;
  } cases[] = {
      {"x = i++;", 5},
      {"y = ++j;", 4},
      {"t[i++] = 5;", 3},
      {"x = f(i--);", 7},
      {"return i++;", 8},
      {"int k = i++;", 9},
      {"++t[i++];", 5},
      {"a+++b;", 1},
      {"if (i++ < 3) x = 1;", 5},
      {"while (--i > 0)", 7},
      {"for (i = j++; i < 3; i++)", 10},
      {"for (i = 0; i++ < 3; )", 13},
      {"switch (n--)", 9},
      {"case 1: x = i++;", 13},
      {"i++;", -1},
      {"  --n ;", -1},
      {"++t[k];", -1},
      {"t[ k ]--;", -1},
      {"s.n++;", -1},
      {"case 2: i++;", -1},
      {"for (i = 0; i < n; ++i)", -1},
      {"if (i < 3) x = i++;", -1},
      {"else y = --x;", -1},
      {"x = 5 - -2;", -1},
      {"x = a + +b;", -1},
      {"print(\"i++\");", -1},
      {"x = '+' + 1; // i++", -1},
      {"x = 1; # y--", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(StepInExpression(c.text), c.at) << c.text;
}

// Numbers as C writes them that the expression reader does not take are
// written again as digits and a point; names, strings and numbers it
// refuses itself stay as written.
TEST(StatementScan, PlainNumbers) {
  const struct {
    const char* text;
    const char* plain;
  } cases[] = {
      {"1.5e3+.25", "1500.0+0.25"},
      {"a*1e-3", "a*0.001"},
      {"-.5+2E2", "-0.5+200.0"},
      {"f(2.5e-1,.5)", "f(0.25,0.5)"},
      {"3.4e38", "340000000000000000000000000000000000000.0"},
      {"1e39", "1e39"},  // beyond a float: left for the reader to refuse
      {"x1e3+e2+a.e5", "x1e3+e2+a.e5"},
      {"\"1e3 .5\"", "\"1e3 .5\""},
      {"0x1e3", "0x1e3"},
      {"1.2.3", "1.2.3"},
      {"2e3x", "2e3x"},
      {"12+0.5", "12+0.5"},
  };
  for (const auto& c : cases) EXPECT_EQ(script_detail::PlainNumbers(c.text), c.plain) << c.text;
}

// Every reader that asks where a quoted text or character ends gets the
// one answer: each form stands first, then a blank (or, for a quote its
// line ends before it closes, a line end) and a byte the reader looks
// for outside quotes. The quote ends at `end` for all of them.
TEST(StatementScan, EveryReaderEndsAQuoteAlike) {
  const struct {
    const char* quote;
    bool closes;
  } forms[] = {
      {"\"a\\\\b\"", true}, {"\"\\\")\"", true}, {"'\\''", true}, {"'\"'", true},
      {"'\\\\'", true},     {"\"a;#{,N\"", true}, {"\"a\\\")", false}, {"'x", false},
  };
  for (const auto& f : forms) {
    const std::string q = f.quote;
    const size_t end = q.size();
    const std::string gap = f.closes ? " " : "\n";
    auto after = [&](const char* tail) { return q + gap + tail; };
    SCOPED_TRACE(q);
    bool closed = !f.closes;
    EXPECT_EQ(QuotedEnd(q.c_str(), 0, q.size() + 9, &closed), end);
    EXPECT_EQ(closed, f.closes);
    QuoteScan scan;
    const std::string t = after(";");
    size_t out = 1;
    while (out < t.size() && scan.quoted(t[out - 1])) out++;
    EXPECT_EQ(out - 1, end) << "QuoteScan";
    EXPECT_EQ(scan.unterminated != 0, !f.closes);
    EXPECT_EQ(size_t(script_detail::source_unit_width(t, 0)), end);
    EXPECT_EQ(TokenAt(t.c_str(), 0).size(), end);
    EXPECT_EQ(RSScript::rs_str_char_gui(t.c_str(), ';'), int(end + 1));
    EXPECT_EQ(RSScript::rs_str_char_gui2(t.c_str(), ';'), int(end + 1));
    EXPECT_EQ(RSScript::rs_str_char_prths_guil(t.c_str(), ';'), int(end + 1));
    EXPECT_EQ(StatementEnd(t.c_str()), end + 2);
    EXPECT_EQ(script_detail::HashOutsideQuotes(after("#").c_str()), int(end + 1));
    std::string cut = after("# b") + "//";
    script_detail::cut_comments_both(cut.data(), false);
    EXPECT_EQ(strlen(cut.c_str()), end + 1);
    std::vector<std::string> args;
    ScriptSplitArguments(after(",b").c_str(), &args);
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(args[0].size(), end + 1);
    std::string message, shown;
    EXPECT_EQ(script_detail::QuoteFault(t.c_str(), &message, &shown), f.closes ? -1 : 0);
    // The memory file seeks past it and replaces a name after it.
    VirtualTextFile file;
    ASSERT_TRUE(file.Mem(after("{ N;").c_str()));
    file.Seek('{');
    EXPECT_EQ(file.text + file.position, strrchr(file.text, '{'));
    file.position = 0;
    file.Replace("N", "7");
    EXPECT_STREQ(strrchr(file.text, ' '), " 7;");
    EXPECT_EQ(std::string(file.text, q.size()), q);
    // A brace list's element, and a value up to its ';'.
    char buf[64] = "";
    file.position = 0;
    file.ParseC(',', '}', buf, sizeof buf);
    EXPECT_EQ(std::string(buf), std::string(file.text, q.size() + (f.closes ? 1 : 2)) + "{ 7;");
    ASSERT_TRUE(file.Mem(("=" + after(";x")).c_str()));
    file.GetEng('=', ';', buf, sizeof buf);
    EXPECT_EQ(std::string(buf), std::string(file.text + 1, q.size() + (f.closes ? 1 : 2)));
    // Character literals become numbers outside texts only, the text whole.
    std::string numbers = after("'A'");
    CharLiteralsAsNumbers(numbers.data());
    numbers.resize(strlen(numbers.c_str()));
    const bool literal = q[0] == '\'' && f.closes;
    EXPECT_EQ(numbers.substr(numbers.size() - 2), "65");
    if (!literal) {
      EXPECT_EQ(numbers.substr(0, end), q);
    }
  }
}
