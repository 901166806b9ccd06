// Arrays of texts in fixed-width slots and the text parsing built-ins:
// the cases of each behaviour, and every slot number, count, width and
// position outside its array or text refused with nothing touched.
#include <gtest/gtest.h>

#include <cmath>

#include "script_scope.h"

namespace {

using rt_test::Args;

struct Slots : rt_test::ScriptScope {
  Variable* colours = nullptr;
  void SetUp() override {
    ScriptScope::SetUp();
    colours = slots("colours", 8, 3, {"red", "green", "blue"});
  }
};

TEST_F(Slots, FindCompareAndRead) {
  EXPECT_EQ(icall("getNum", Args().var(*colours).s("green").i(8).i(3)), 1);
  EXPECT_EQ(icall("getNum", Args().var(*colours).s("pink").i(8).i(3)), -1);
  EXPECT_EQ(icall("getNum", Args().var(*colours).s("red").i(8).i(0)), -1);
  text("word", 8, "blue");
  EXPECT_EQ(icall("strGetNum", Args().s("colours").s("word").i(8).i(3)), 2);
  EXPECT_EQ(icall("strGetNum", Args().s("nobody").s("word").i(8).i(3)), -666);
  EXPECT_EQ(icall("strGetString", Args().s("nobody").s("word").i(8).i(1)), -1);
  text("green", 8, "blue");
  // The second argument of strCmpString is the text itself, not a name.
  EXPECT_EQ(icall("strCmpString", Args().s("colours").s("green").i(8).i(1)), 0);
  EXPECT_EQ(icall("cmpString", Args().var(*colours).s("blue").i(8).i(1)), -1);
  Variable* a = text("a", 8);
  Variable* b = text("b", 3);
  EXPECT_EQ(icall("get2Strings", Args().var(*colours).var(*a).var(*b).i(8).i(1)), 0);
  EXPECT_STREQ(a->text, "green");
  EXPECT_STREQ(b->text, "bl");  // cut at the destination's capacity
  EXPECT_EQ(icall("strGetString", Args().s("colours").s("a").i(8).i(2)), 0);
  EXPECT_STREQ(a->text, "blue");
}

TEST_F(Slots, JoinWriteAndOutOfRangeRefusals) {
  Variable* abc = slots("abc", 4, 3, {"a", "b", "c"});
  Variable* out = text("out", 16, "keep");
  EXPECT_EQ(icall("lastString", Args().var(*abc).var(*out).i(4).i(1).i(3)), 0);
  EXPECT_STREQ(out->text, "b c ");
  EXPECT_EQ(icall("lastString", Args().var(*abc).var(*out).i(4).i(3).i(3)), 0);
  EXPECT_STREQ(out->text, "");
  Variable* tiny = text("tiny", 4);
  EXPECT_EQ(icall("strLastString", Args().s("abc").s("tiny").i(4).i(0).i(3)), 0);
  EXPECT_STREQ(tiny->text, "a b");
  EXPECT_EQ(icall("setString", Args().var(*colours).s("yellowish").i(8).i(2)), 0);
  EXPECT_EQ(slot(colours, 8, 2), "yellowi");  // cut at the slot width
  EXPECT_EQ(icall("strSetString", Args().s("colours").s("tiny").i(8).i(0)), 0);
  EXPECT_EQ(slot(colours, 8, 0), "a b");
  strcpy(out->text, "keep");
  // Slots, counts and widths outside the 24 bytes of the array.
  struct Case {
    const char* name;
    Args args;
  };
  std::vector<Case> refused;
  refused.push_back({"getString", Args().var(*colours).var(*out).i(8).i(3)});
  refused.push_back({"getString", Args().var(*colours).var(*out).i(8).i(-1)});
  refused.push_back({"getString", Args().var(*colours).var(*out).i(0).i(0)});
  refused.push_back({"getString", Args().var(*colours).var(*out).i(-8).i(0)});
  refused.push_back({"getString", Args().var(*colours).var(*out).i(25).i(0)});
  refused.push_back({"get4Strings", Args().var(*colours).var(*out).var(*out).var(*out).var(*out).i(8).i(0)});
  refused.push_back({"get3Strings", Args().var(*colours).var(*out).var(*out).var(*out).i(8).i(2147483647)});
  refused.push_back({"setString", Args().var(*colours).s("x").i(8).i(3)});
  refused.push_back({"setString", Args().var(*colours).s("x").i(12).i(2)});
  refused.push_back({"getNum", Args().var(*colours).s("x").i(8).i(4)});
  refused.push_back({"cmpString", Args().var(*colours).s("x").i(8).i(-2)});
  refused.push_back({"lastString", Args().var(*colours).var(*out).i(8).i(0).i(4)});
  refused.push_back({"lastString", Args().var(*colours).var(*out).i(8).i(-1).i(2)});
  refused.push_back({"strSetString", Args().s("colours").s("tiny").i(8).i(9)});
  for (Case& c : refused) EXPECT_EQ(icall(c.name, c.args), -1) << c.name;
  EXPECT_STREQ(out->text, "keep");
  EXPECT_EQ(slot(colours, 8, 1), "green");
}

TEST_F(Slots, FillWithLinesAndPieces) {
  Variable* lines = text("lines", 4 * 6);
  struct Case {
    const char* source;
    int width;
    int want;
    std::vector<std::string> slots;
  } cases[] = {
      {"one\n\ntwo\n", 6, 2, {"one", "two"}},
      {"\nx", 6, 2, {"", "x"}},
      {"a\r\nb\r\n", 6, 2, {"a", "b"}},
      {"", 6, 0, {}},
      {"longer line\nnext", 6, 2, {"longe", "next"}},  // cut at the width
      {"1\n2\n3\n4\n5\n6\n7", 6, 4, {"1", "2", "3", "4"}},  // the array holds four slots
      {"x\ny", 0, 0, {}},
      {"x\ny", 25, 0, {}},
  };
  for (const Case& c : cases) {
    Variable* src = text("src", 64, c.source);
    EXPECT_EQ(icall("strSetFormattedString", Args().s("lines").s("src").i(c.width)), c.want) << c.source;
    for (size_t k = 0; k < c.slots.size(); k++) EXPECT_EQ(slot(lines, c.width, static_cast<int>(k)), c.slots[k]);
    EXPECT_STREQ(src->text, c.source);  // the source keeps its carriage returns
    fn->nlocals--;
    FreeVariable(*src);
    texts.pop_back();
  }
  text("pieces", 64, "a,,b,");
  EXPECT_EQ(icall("strSetFormattedStringChar", Args().s("lines").s("pieces").i(6).i(44)), 3);
  EXPECT_EQ(slot(lines, 6, 0), "a");
  EXPECT_EQ(slot(lines, 6, 1), "");
  EXPECT_EQ(slot(lines, 6, 2), "b");
  scalar("n", VAR_INT);
  EXPECT_EQ(icall("strSetFormattedString", Args().s("n").s("pieces").i(6)), 0);
  EXPECT_EQ(icall("strSetFormattedStringChar", Args().s("lines").s("n").i(6).i(44)), 0);
}

struct Parse : rt_test::ScriptScope {};

TEST_F(Parse, WordBoundaries) {
  text("s", 16, "ab cd");
  text("t", 16, "  x");
  text("u", 16, "ab   ");
  struct Case {
    const char* name;
    const char* var;
    int pos, want;
  } cases[] = {{"leftspacechar", "s", 4, 3},  {"leftspacechar", "s", 2, 0},  {"leftspacechar", "t", 1, 1},
               {"leftspacechar", "s", 0, 0},  {"leftspacechar", "s", 5, 3},  {"leftspacechar", "s", 6, -1},
               {"leftspacechar", "s", -1, -1}, {"rightspacechar", "s", 0, 2}, {"rightspacechar", "s", 2, 5},
               {"rightspacechar", "u", 2, 5}, {"rightspacechar", "u", 9, 9}, {"rightspacechar", "u", -3, -1},
               {"leftspacechar", "nobody", 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(icall(c.name, Args().s(c.var).i(c.pos)), c.want) << c.name << c.pos;
  Variable* e = text("e", 16, " a\tb\r\nc ");
  EXPECT_EQ(icall("strCleanString", Args().s("e")), 0);
  EXPECT_STREQ(e->text, "abc");
}

TEST_F(Parse, GroupsAndMarkers) {
  Variable* d = text("d", 16, "old");
  struct Case {
    const char* name;
    const char* src;
    int want;
    const char* out;
  } cases[] = {{"strparentheses", "f(a(b)c)d", 1, "a(b)c"},
               {"strparentheses", "f(a", 1, ""},
               {"strbrackets", "x[1][2]", 1, "1"},
               {"strbrackets", "x", 0, ""},
               {"strbrackets", "x[(]", 1, "("},
               {"strguillemets", "say \"hi there\" now", 1, "hi there"},
               {"strguillemets", "one \" only", 1, ""},
               {"strparenthesesbool", "if (a == b)&&(c) then", 1, "(a == b)&&(c)"},
               {"strparenthesesbool", "x ( a)", 1, "("},
               {"strparenthesesbool", "(a", 1, ""},
               {"strparenthesesbool", "abc", 1, ""},
               {"strparentheses", "(0123456789abcdefghij)", 1, "0123456789abcde"}};
  for (const Case& c : cases) {
    EXPECT_EQ(icall(c.name, Args().s(c.src).var(*d)), c.want) << c.name << " " << c.src;
    EXPECT_STREQ(d->text, c.out) << c.name << " " << c.src;
  }
  EXPECT_EQ(icall("strmatchingntervals", Args().s("key=<val>;").var(*d).s("<").s(">")), 1);
  EXPECT_STREQ(d->text, "val");
  icall("strmatchingntervals", Args().s("key=<val>;").var(*d).s("<").s("#"));
  EXPECT_STREQ(d->text, "");
  const int offsets[][2] = {{0, 4}, {4, 9}, {9, 0}};
  const char* extracts[] = {"1", "22", ""};
  for (int k = 0; k < 3; k++) {
    EXPECT_EQ(icall("strbracketsoffset", Args().s("a[1]b[22]").i(offsets[k][0]).var(*d)), offsets[k][1]);
    EXPECT_STREQ(d->text, extracts[k]);
  }
  strcpy(d->text, "kept");
  EXPECT_EQ(icall("strbracketsoffset", Args().s("a[1]b[22]").i(10).var(*d)), -1);
  EXPECT_EQ(icall("strbracketsoffset", Args().s("a[1]b[22]").i(-1).var(*d)), -1);
  EXPECT_STREQ(d->text, "kept");
  // An extract longer than the old 4,096-byte buffer is kept whole.
  std::string big = "(" + std::string(5000, 'q') + ")";
  Variable* large = text("large", 6000);
  text("bigsrc", 6000, big.c_str());
  EXPECT_EQ(icall("parentheses", Args().s("bigsrc").s("large")), 1);
  EXPECT_EQ(strlen(large->text), 5000u);
  EXPECT_EQ(icall("parentheses", Args().s("bigsrc").s("nobody")), 0);
  EXPECT_EQ(icall("brackets", Args().s("bigsrc").s("large")), 0);
  EXPECT_STREQ(large->text, "");
}

TEST_F(Parse, Splitters) {
  const char* four = "go \"big house\" (a b) c";
  Variable* out = text("out", 16 * 8);
  text("src", 64, four);
  struct Case {
    const char* name;
    int want;
    std::vector<std::string> pieces;
  } cases[] = {{"dissociate", 4, {"go", "\"big house\"", "(a b)", "c"}},
               {"dissociatenoprth", 5, {"go", "\"big house\"", "(a", "b)", "c"}},
               {"dissociatenostring", 6, {"go", "\"big", "house\"", "(a", "b)", "c"}}};
  for (const Case& c : cases) {
    EXPECT_EQ(icall(c.name, Args().s("src").s("out").i(16)), c.want) << c.name;
    for (size_t k = 0; k < c.pieces.size(); k++) EXPECT_EQ(slot(out, 16, static_cast<int>(k)), c.pieces[k]);
  }
  EXPECT_EQ(icall("strdissociate", Args().s(four).var(*out).i(16)), 4);
  EXPECT_EQ(icall("strdissociatecomma", Args().s("a, b,,c").i(0).var(*out).i(16)), 3);
  EXPECT_EQ(slot(out, 16, 1), " b");
  EXPECT_EQ(icall("strdissociatecomma", Args().s("a, b,,c").i(3).var(*out).i(16)), 2);
  EXPECT_EQ(slot(out, 16, 0), "b");
  EXPECT_EQ(icall("strdissociatecomma", Args().s("a, b,,c").i(8).var(*out).i(16)), -1);
  EXPECT_EQ(icall("strdissociate", Args().s(" \t\r\n ").var(*out).i(16)), 0);
  // Pieces are cut at the width; the array's 128 bytes hold 3 slots of 40.
  EXPECT_EQ(icall("strdissociate", Args().s("abcdefgh b c d e").var(*out).i(40)), 3);
  EXPECT_EQ(icall("strdissociate", Args().s("abcdefgh b").var(*out).i(4)), 2);
  EXPECT_EQ(slot(out, 4, 0), "abc");
  EXPECT_EQ(icall("strdissociate", Args().s("a b").var(*out).i(0)), 0);
  EXPECT_EQ(icall("strdissociate", Args().s("a b").var(*out).i(-4)), 0);
  EXPECT_EQ(icall("dissociatecomma", Args().s("src").i(0).s("nobody").i(16)), 0);
}

TEST_F(Parse, ExpressionsLoseTheirBlanksInPlace) {
  Variable* e = text("e", 16, "2 + 3 * 4");
  int want = RSScript::evalueexpressionsimple("2+3*4", 0, 5);
  EXPECT_EQ(icall("evalIntString", Args().var(*e)), want);
  EXPECT_STREQ(e->text, "2+3*4");
  Args c;
  c.s("cos(60)");
  EXPECT_NEAR(call("evalFloatString", c), 0.5, 1e-5);
  EXPECT_EQ(RSS.angle_factor, 1.0f);
  EXPECT_NEAR(RSS.evalueexpressionsimplefloat("cos(60)", 0, 7), cosf(60.0f), 1e-5);
  EXPECT_EQ(icall("evalBoolString", Args().s("1 < 2 && 3 > 2")), 1);
  EXPECT_EQ(icall("evalBoolStringBasic", Args().s("1=2|2=2")), 1);
  EXPECT_EQ(icall("evalBoolStringBasic", Args().s("1=2&2=2")), 0);
}

}  // namespace
