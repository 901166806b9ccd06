// Trees from encoded text and their values: the language's own grouping
// rules pinned, agreement with gcc where the language agrees with C, and
// checked element access.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "reader_fixture.h"
#include "script/compiler/optimise.h"

namespace {

struct Machine {
  ReadResult r;
  Fonction* f = nullptr;
  Machine() {
    r = read_program("struct rec\n{\nint n;\nfloat t[2];\nchar s[3];\n}\nstruct rec rs[2];\n"
                     "void LOOP()\n{\nfloat a;\nfloat b;\nfloat c;\nfloat d;\nfloat e;\nint i;\nint j;\nint k;\n"
                     "int arr[4];\nstring s;\nchar buf[4];\n}\n");
    f = r.program->fn_loop;
  }
  void set(const char* name, float v) {
    Variable* x = f->QuelleVar(name);
    x->value_float = v;
    x->value_int = static_cast<int>(v);
  }
  OpNode* tree(const char* source, bool cond = false) {
    char* enc = cond ? f->RecursCompileBooleanExpression(source) : f->RecursCompileSymbolicExpression(source);
    std::string e = enc;
    return cond ? f->CompileConditionTree(e.c_str(), 0, static_cast<int>(e.size()))
                : f->NodeRecursEvalueSymbolicExpression(e.c_str(), 0, static_cast<int>(e.size()));
  }
  float fval(const char* s) {
    OpNode* t = tree(s);
    float v = f->FloatNodeRecursEvalueSymbolicExpression(t);
    FreeOpNode(t);
    return v;
  }
  int ival(const char* s) {
    OpNode* t = tree(s);
    int v = f->IntNodeRecursEvalueSymbolicExpression(t);
    FreeOpNode(t);
    return v;
  }
  bool cval(const char* s) {
    OpNode* t = tree(s, true);
    bool v = f->EvalueOpTreeBoolean(t);
    FreeOpNode(t);
    return v;
  }
};

}  // namespace

TEST(Evaluator, LanguageRules) {
  Machine m;
  ASSERT_NE(m.f, nullptr) << all_messages(m.r);
  m.set("i", 12), m.set("j", 2), m.set("k", 3);
  struct Case {
    const char* text;
    int value;
  } ints[] = {
      {"i/j*k", 2},    // '*' and '/' group to the right: 12/(2*3)
      {"7*2/4", 0},    // 7*(2/4)
      {"2*-3", -6},    // a sign after an operator belongs to its operand
      {"i--j", 14},    {"i-j*-k", 18}, {"i*-j+k", -21}, {"i/-j*k", -2},
      {"-5+3", -2},    {"i-j-k", 7},  {"i-j+k", 13}, {"7/0", 999999}, {"7%0", 7},
      {"0-7/2", -3},   {"i%5", 2},    {"", 0},
  };
  for (const Case& c : ints) EXPECT_EQ(m.ival(c.text), c.value) << c.text;
  // == and != compare truncated values.
  m.set("a", 2.9f), m.set("b", 2.1f);
  EXPECT_TRUE(m.cval("a==b"));
  EXPECT_FALSE(m.cval("a!=b"));
  EXPECT_TRUE(m.cval("a>b"));
  // && and || share one rank and group to the right: a && (b || c).
  m.set("c", 0), m.set("d", 0);
  EXPECT_TRUE(m.cval("c>1&&d>1||a>1") == false);
  EXPECT_TRUE(m.cval("a>1||c>1&&d>1"));
  // Math letters take their own functions.
  EXPECT_NEAR(m.fval("sin(1.0)"), sinfast(1.0f), 1e-7f);
  EXPECT_NEAR(m.fval("sinq(1.0)"), sinquick(1.0f), 1e-7f);
  EXPECT_NEAR(m.fval("sinp(1.0)"), std::sin(1.0f), 1e-7f);
  EXPECT_EQ(m.ival("abs(0-4)"), 4);
  // The smallest int over -1 and a NaN conversion do not trap.
  m.set("i", 0);
  m.f->QuelleVar("i")->value_int = INT32_MIN;
  m.f->QuelleVar("j")->value_int = -1;
  EXPECT_EQ(m.ival("i/j"), INT32_MIN);
  EXPECT_EQ(m.ival("i%j"), 0);
}

TEST(Evaluator, AgreesWithGccWhereTheLanguageAgreesWithC) {
  // Sums of products, each product at most one division by a
  // parenthesised factor: there the language and C group alike.
  std::mt19937 rng(11);
  const char* vars[] = {"a", "b", "c", "d", "e"};
  float values[] = {1.5f, -2.25f, 3.0f, 0.5f, 7.0f};
  auto factor = [&]() -> std::string {
    int k = std::uniform_int_distribution<int>(0, 6)(rng);
    if (k < 5) return vars[k];
    return std::to_string(std::uniform_int_distribution<int>(1, 9)(rng)) + ".0";
  };
  auto product = [&]() {
    std::string p = factor();
    int n = std::uniform_int_distribution<int>(0, 2)(rng);
    for (int i = 0; i < n; i++) p += "*" + factor();
    if (std::uniform_int_distribution<int>(0, 3)(rng) == 0) p += "/(" + factor() + "+10.0)";
    return p;
  };
  std::vector<std::string> exprs;
  for (int i = 0; i < 150; i++) {
    std::string e = product();
    int n = std::uniform_int_distribution<int>(0, 3)(rng);
    for (int k = 0; k < n; k++) e += (std::uniform_int_distribution<int>(0, 1)(rng) ? "+" : "-") + product();
    if (std::uniform_int_distribution<int>(0, 4)(rng) == 0) e = "(" + e + ")*" + factor();
    exprs.push_back(e);
  }
  std::string dir = QOR_BINARY_DIR;
  std::string src = dir + "/eval_peer.c", exe = dir + "/eval_peer";
  FILE* c = fopen(src.c_str(), "w");
  ASSERT_NE(c, nullptr);
  fprintf(c, "#include <stdio.h>\nint main(void){\n");
  for (int i = 0; i < 5; i++) fprintf(c, "volatile float %s=%.9ef;\n", vars[i], values[i]);
  for (const std::string& e : exprs) fprintf(c, "printf(\"%%.9g\\n\",(float)(%s));\n", e.c_str());
  fprintf(c, "return 0;}\n");
  fclose(c);
  ASSERT_EQ(system(("gcc -O0 -ffloat-store -o " + exe + " " + src).c_str()), 0);
  FILE* p = popen(exe.c_str(), "r");
  ASSERT_NE(p, nullptr);
  Machine m;
  for (int i = 0; i < 5; i++) m.set(vars[i], values[i]);
  for (const std::string& e : exprs) {
    double want = 0;
    ASSERT_EQ(fscanf(p, "%lf", &want), 1);
    float got = m.fval(e.c_str());
    EXPECT_NEAR(got, want, 1e-4 * (1 + std::fabs(want))) << e;
  }
  pclose(p);
}

// Two bound leaves under +, - or * take a short form; it must give the
// bits the general evaluator gives on the same tree unbound: int wrap,
// truncation of float leaves into ints, a sum's sign of zero.
TEST(Evaluator, BoundLeafPairsGiveTheUnboundValues) {
  Machine m;
  ASSERT_NE(m.f, nullptr) << all_messages(m.r);
  struct Values {
    int i, j;
    float a, b;
  } values[] = {{INT_MAX, 1, -0.0f, -0.0f}, {INT_MIN, -1, 2.5e9f, -3.75f}, {-7, 3, 1.5f, -0.0f}, {46341, 46341, -2.5e9f, 0.0f}};
  const char* texts[] = {"i-j", "i+j", "i*j", "i-1", "1+i", "a+b", "a-b", "a*b", "a+i", "j-a", "a*3", "i*b"};
  for (const Values& v : values) {
    m.f->QuelleVar("i")->value_int = v.i;
    m.f->QuelleVar("j")->value_int = v.j;
    m.f->QuelleVar("a")->value_float = v.a;
    m.f->QuelleVar("b")->value_float = v.b;
    for (const char* text : texts) {
      OpNode* plain = m.tree(text);
      OpNode* bound = m.tree(text);
      ASSERT_TRUE(plain && bound) << text;
      OptimiseNodeRecursEvalueSymbolicExpression(m.f, bound);
      ASSERT_FALSE(plain->first && plain->first->loc_int) << text;  // the plain tree stays unbound
      ASSERT_TRUE(bound->first && bound->second && !bound->index) << text;
      EXPECT_TRUE((bound->first->loc_int || bound->first->loc_float) && (bound->second->loc_int || bound->second->loc_float))
          << text;
      EXPECT_EQ(m.f->IntNodeRecursEvalueSymbolicExpression(bound), m.f->IntNodeRecursEvalueSymbolicExpression(plain))
          << text << " i=" << v.i;
      const float got = m.f->FloatNodeRecursEvalueSymbolicExpression(bound);
      const float want = m.f->FloatNodeRecursEvalueSymbolicExpression(plain);
      EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << text << ": " << got << " against " << want;
      FreeOpNode(plain);
      FreeOpNode(bound);
    }
  }
}

TEST(Evaluator, ElementsAreChecked) {
  Machine m;
  ScriptFaultReset();
  Variable* arr = m.f->QuelleVar("arr");
  arr->data_int[3] = 9;
  EXPECT_EQ(m.ival("arr[3]"), 9);
  EXPECT_FALSE(ScriptFaultPending());
  EXPECT_EQ(m.ival("arr[4]"), 0);
  EXPECT_STREQ(SCRIPT_RUNTIME_ERROR.load(), "Indices are overpassing array boundary.");
  ScriptFaultReset();
  EXPECT_EQ(m.ival("arr[0-1]"), 0);
  EXPECT_TRUE(ScriptFaultPending());
  ScriptFaultReset();
  // Stores: in range, out of range (nothing written), byte wrap.
  OpNode* t = m.tree("arr[2]");
  m.f->AffectationIntN2(5, t);
  EXPECT_EQ(arr->data_int[2], 5);
  FreeOpNode(t);
  int before[4] = {arr->data_int[0], arr->data_int[1], arr->data_int[2], arr->data_int[3]};
  t = m.tree("arr[9]");
  m.f->AffectationIntN2(7, t);
  FreeOpNode(t);
  EXPECT_TRUE(ScriptFaultPending());
  for (int i = 0; i < 4; i++) EXPECT_EQ(arr->data_int[i], before[i]);
  ScriptFaultReset();
  Variable* buf = m.f->QuelleVar("buf");
  buf->text[1] = static_cast<char>(255);
  t = m.tree("buf[1]");
  m.f->AffectationAddIntN2(1.0f, t);
  FreeOpNode(t);
  EXPECT_EQ(buf->text[1], 0);
  // A text without storage is an invalid pointer.
  EXPECT_EQ(m.ival("s[0]"), 0);
  EXPECT_STREQ(SCRIPT_RUNTIME_ERROR.load(), "Pointer is invalid.");
  ScriptFaultReset();
  // Structure members: element and member indices both checked.
  Variable* rs = m.r.program->globals;
  const UDStructure& st = m.r.program->structures[rs->structure];
  float* words = rs->data_float;
  words[st.size / 4 + st.members[st.GetPtr("t")].offset + 1] = 2.5f;
  EXPECT_FLOAT_EQ(m.fval("rs[1].t[1]"), 2.5f);
  EXPECT_FALSE(ScriptFaultPending());
  EXPECT_FLOAT_EQ(m.fval("rs[2].t[0]"), 0.0f);
  EXPECT_TRUE(ScriptFaultPending());
  ScriptFaultReset();
  EXPECT_FLOAT_EQ(m.fval("rs[0].t[2]"), 0.0f);
  EXPECT_TRUE(ScriptFaultPending());
  ScriptFaultReset();
}

TEST(Evaluator, TreeShapes) {
  Machine m;
  OpNode* t = m.tree("a-b-c");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->kind, NK_SUB);
  ASSERT_NE(t->index, nullptr);
  EXPECT_EQ(t->index->kind, NK_SUB);
  FreeOpNode(t);
  t = m.tree("a-b+c");
  EXPECT_EQ(t->index->kind, NK_ADD);
  FreeOpNode(t);
  t = m.tree("arr[i+1]");
  EXPECT_EQ(t->kind, NK_LOCAL_INT_ELEM);
  EXPECT_EQ(t->index->kind, NK_ADD);
  FreeOpNode(t);
  t = m.f->NodeRecursEvalueSymbolicExpression("1.5", 0, 3);
  EXPECT_EQ(t->kind, NK_CONST_FLOAT);
  FreeOpNode(t);
  CleanDebug();
  EXPECT_EQ(m.f->NodeRecursEvalueSymbolicExpression("kk", 0, 2), nullptr);  // reported
  EXPECT_EQ(DebugCount(), 1);
  CleanDebug();
}
