// The direct evaluator of encoded text and the stores by text: the
// language's grouping rules pinned, reads and writes of every storage
// kind, and checked indexes.
#include <gtest/gtest.h>

#include <cmath>

#include "text_fixture.h"

TEST(TextEval, ValuesAndPinnedRules) {
  TextMachine m;
  ASSERT_NE(m.f, nullptr) << all_messages(m.r);
  m.var("i")->value_int = 5;
  m.var("x")->value_float = 2.5f;
  struct Case {
    const char* text;
    int ival;
    float fval;
  } cases[] = {
      {"7-2-1", 4, 4},           {"7-2+1", 6, 6},
      {"8/2*2", 2, 2},           // "/" takes the whole rest: 8/(2*2)
      {"8/0", 99999999, INFINITY},  // not the trees' 999999
      {"7%0", 7, 7},             {"7%3", 1, 1},
      {"-7%3", -1, -1},          {"((3))", 3, 3},
      {"", 0, 0},                {"5--3", 8, 8},
      {"1.9", 1, 1.9f},          {"i+x", 7, 7.5f},  // 2.5 truncated first in the int walk
      {"abs(-3)", 3, 3},         {"sinq(0)", 0, 0},
      {"2*3*4", 24, 24},         {"7%3*2", 1, 1},   // 7 % (3*2)
      {"i*(2+1)", 15, 15},       {"0-7/2", -3, -3.5f},
      {"2^3", 0, 0},             {"2|3", 0, 0},     // only the trees' operators: 0
  };
  for (const Case& c : cases) {
    EXPECT_EQ(m.ival(c.text), c.ival) << c.text << " -> " << m.enc(c.text);
    EXPECT_FLOAT_EQ(m.fval(c.text), c.fval) << c.text;
  }
  EXPECT_FALSE(ScriptFaultPending());
}

TEST(TextEval, OperandsAndIndexes) {
  TextMachine m;
  ASSERT_NE(m.f, nullptr) << all_messages(m.r);
  Variable* arr = m.var("arr");
  for (int k = 0; k < 4; k++) arr->data_int[k] = 10 * (k + 1);
  m.var("farr")->data_float[2] = 1.75f;
  m.var("i")->value_int = 1;
  m.give_text("s", 8, "AZ");
  EXPECT_EQ(m.ival("arr[i+1]"), 30);
  EXPECT_EQ(m.ival("arr[(i+1)*1]+arr[0]"), 40);
  EXPECT_FLOAT_EQ(m.fval("farr[2]*2"), 3.5f);
  EXPECT_EQ(m.ival("s[1]"), 'Z');
  // Member of a structure array element, and a text member's byte.
  Variable* lr = m.var("lr");
  const UDStructure& rec = m.f->structures[lr->structure];
  lr->data_int[2 * (rec.size / 4) + rec.members[0].offset] = 77;
  EXPECT_EQ(m.ival("lr[2].n"), 77);
  EXPECT_FALSE(ScriptFaultPending());
  // Out of range: no read, value 0, the fault recorded.
  for (const char* bad : {"arr[4]", "arr[0-1]", "s[8]", "lr[3].n", "lr[0].t[2]", "farr[i*1000000]"}) {
    ScriptFaultReset();
    EXPECT_EQ(m.ival(bad), 0) << bad;
    EXPECT_TRUE(ScriptFaultPending()) << bad;
  }
}

TEST(TextEval, RegistryRowByteIsNeverAnOperator) {
  // A registry whose rows 41 ")" and 43 "+" hold values: the row byte
  // after 'T' neither closes a parenthesis nor adds.
  static int32_t values[64];
  static TranslationVars rows[65];
  for (int k = 0; k < 64; k++) {
    values[k] = k;
    rows[k] = {TR_INT, "r", &values[k], nullptr, nullptr, nullptr, nullptr};
  }
  rows[64] = {TR_END, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  Fonction f;
  f.registry = rows;
  const std::string plus = std::string("T+") + "+1";   // row 43 + 1
  const std::string close = std::string("(T)") + ")*2";  // (row 41) * 2
  EXPECT_EQ(f.IntEvalueSymbolicExpression(plus.c_str()), 44);
  EXPECT_EQ(f.IntEvalueSymbolicExpression(close.c_str()), 82);
  ScriptFaultReset();
  EXPECT_EQ(f.IntEvalueSymbolicExpression("T\xC8"), 0);  // row 200 lies past the end row
  EXPECT_TRUE(ScriptFaultPending());
  ScriptFaultReset();
}

TEST(TextEval, Conditions) {
  TextMachine m;
  ASSERT_NE(m.f, nullptr) << all_messages(m.r);
  m.var("i")->value_int = 3;
  m.var("x")->value_float = 2.5f;
  struct Case {
    const char* text;
    int value;
  } cases[] = {
      {"i==3", 1}, {"i!=3", 0}, {"x<=2", 1},  // int comparisons of truncated values
      {"x<2.6", 1}, {"x>2.4", 1}, {"i>=4", 0},
      {"i>5&&i<2||i==3", 0},  // connectives from the left: a & (b | c)
      {"i==3||i==9&&i==7", 1}, {"(i==3)", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(m.bval(c.text), c.value) << c.text << " -> " << m.cond(c.text);
  // A connective inside a quoted argument is text, not a connective.
  m.give_text("s", 8, "a&b");
  EXPECT_EQ(m.bval("strcmp(s,\"a&b\")==0"), 1);
}

TEST(TextEval, MallocBlocks) {
  TextMachine m;
  ASSERT_NE(m.f, nullptr);
  int32_t size = -1;
  std::string text = "malloc" + m.enc("(4*4)");
  char* b = m.f->CharPtrEvalueSymbolicExpression(text.c_str(), 0, static_cast<int>(text.size()), &size);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(size, 16);
  free(b);
  // A negative or huge size is refused.
  for (const char* bad : {"malloc(0-5)", "malloc(2000000000)"}) {
    ScriptFaultReset();
    size = -1;
    EXPECT_EQ(m.f->CharPtrEvalueSymbolicExpression(bad, 0, static_cast<int>(strlen(bad)), &size), nullptr) << bad;
    EXPECT_EQ(size, -1);
    EXPECT_TRUE(ScriptFaultPending());
  }
  EXPECT_EQ(m.f->CharPtrEvalueSymbolicExpression("mallo", 0, 5, &size), nullptr);
}

TEST(TextAssign, StoresReadBack) {
  TextMachine m;
  ASSERT_NE(m.f, nullptr) << all_messages(m.r);
  m.f->AffectationInt(m.enc("x").c_str(), 7);
  EXPECT_FLOAT_EQ(m.var("x")->value_float, 7.0f);
  m.f->AffectationFloat(m.enc("i").c_str(), -2.7f);
  EXPECT_EQ(m.var("i")->value_int, -2);
  m.var("j")->value_int = 0;
  m.f->AffectationInt(m.enc("arr[(j+1)*2]").c_str(), 5);
  EXPECT_EQ(m.var("arr")->data_int[2], 5);
  m.f->AffectationFloat(m.enc("lr[1].t[1]").c_str(), 4.5f);
  m.f->AffectationFloat(m.enc("rs[1].t[1]").c_str(), 6.5f);
  EXPECT_FLOAT_EQ(m.fval("lr[1].t[1]"), 4.5f);
  EXPECT_FLOAT_EQ(m.fval("rs[1].t[1]"), 6.5f);  // a global array and a local one index alike
  m.f->AffectationInt(m.enc("one.s[2]").c_str(), 'q');
  EXPECT_EQ(m.ival("one.s[2]"), 'q');
  EXPECT_FALSE(ScriptFaultPending());

  // A structure element index equal to the count: fault, storage unchanged.
  Variable* lr = m.var("lr");
  std::vector<int32_t> before(lr->data_int, lr->data_int + lr->length / 4);
  m.f->AffectationInt(m.enc("lr[3].n").c_str(), 99);
  EXPECT_TRUE(ScriptFaultPending());
  EXPECT_EQ(std::vector<int32_t>(lr->data_int, lr->data_int + lr->length / 4), before);
  ScriptFaultReset();
  m.f->AffectationInt(m.enc("arr[4]").c_str(), 1);
  EXPECT_TRUE(ScriptFaultPending());
  ScriptFaultReset();

  // Block copies: a vector member of a structure element whole; nothing
  // for a plain float.
  const float v[3] = {1, 2, 3};
  m.f->AffectationFloats(m.enc("bd[1].p").c_str(), v, 3);
  float back[3] = {9, 9, 9};
  m.f->VariableFloatsRead(m.enc("bd[1].p").c_str(), back, 3);
  EXPECT_EQ(std::vector<float>(back, back + 3), std::vector<float>(v, v + 3));
  float keep[3] = {9, 9, 9};
  m.f->VariableFloatsRead(m.enc("x").c_str(), keep, 3);
  EXPECT_EQ(keep[0], 9);
  // A copy that would leave the storage is refused.
  float big[16] = {};
  m.f->AffectationFloats(m.enc("bd[1].p").c_str(), big, 16);
  EXPECT_TRUE(ScriptFaultPending());
  ScriptFaultReset();
}

TEST(TextAssign, RegistryAndClassTargets) {
  static int32_t scalar = 0;
  static float elements[4] = {};
  static TranslationVars rows[3] = {
      {TR_INT, "a", &scalar, nullptr, nullptr, nullptr, nullptr},
      {TR_FLOAT, "b", nullptr, elements, nullptr, nullptr, nullptr, 4},
      {TR_END, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
  };
  Fonction f;
  f.registry = rows;
  f.AffectationInt(std::string("T\x01:(2)").c_str(), 3);  // an indexed row: element 2
  EXPECT_FLOAT_EQ(elements[2], 3.0f);
  ScriptFaultReset();
  f.AffectationInt(std::string("T\x01:(4)").c_str(), 3);  // past the row's registered size
  EXPECT_TRUE(ScriptFaultPending());
  ScriptFaultReset();
  char two[3] = {'T', 1, 0};
  f.AffectationFloat(two, 8.5f);  // two bytes: the scalar the row points at
  EXPECT_FLOAT_EQ(elements[0], 8.5f);
}
