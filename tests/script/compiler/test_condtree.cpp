// Condition trees from encoded boolean text.
#include <gtest/gtest.h>

#include <string>

#include "script/compiler/condtree.h"
#include "script/compiler/diagnostics.h"

namespace {

// Stand-in for the expression compiler: "V" + index byte is a local int,
// digits an int constant, anything else no tree.
OpNode* tiny_scalar(Fonction*, const char* text, int pos, int len) {
  std::string s(text + pos, static_cast<size_t>(len > 0 ? len : 0));
  OpNode* n = new OpNode;
  if (s.size() == 2 && s[0] == 'V') {
    n->kind = NK_LOCAL_INT;
    n->number = static_cast<uint8_t>(s[1]) - 128;
  } else if (!s.empty() && s.find_first_not_of("0123456789") == std::string::npos) {
    n->kind = NK_CONST_INT;
    n->number = std::stoi(s);
  } else {
    n->kind = NK_CALL;  // any computed operand
    n->text = strdup(s.c_str());
  }
  return n;
}

// Prints a tree: and(...), or(...), comparisons as "<left> letter <right>".
std::string show(const OpNode* n) {
  if (!n) return "null";
  auto side = [](const OpNode* s) -> std::string {
    if (!s) return "?";
    if (s->kind == NK_LOCAL_INT) return "v" + std::to_string(s->number);
    if (s->kind == NK_CONST_INT) return std::to_string(s->number);
    return std::string("{") + (s->text ? s->text : "") + "}";
  };
  switch (n->kind) {
    case NK_AND: return "and(" + show(n->first) + ", " + show(n->second) + ")";
    case NK_OR: return "or(" + show(n->first) + ", " + show(n->second) + ")";
    case NK_EQ: return side(n->first) + "==" + side(n->second);
    case NK_NE: return side(n->first) + "!=" + side(n->second);
    case NK_LT: return side(n->first) + "<" + side(n->second);
    case NK_GT: return side(n->first) + ">" + side(n->second);
    case NK_LE: return side(n->first) + "<=" + side(n->second);
    case NK_GE: return side(n->first) + ">=" + side(n->second);
    case NK_FRESH: return "fresh";
    default: return "kind" + std::to_string(n->kind);
  }
}

struct CondTreeTest : ::testing::Test {
  Fonction f;
  ScalarTreeBuilder saved = script_scalar_tree;
  void SetUp() override { script_scalar_tree = tiny_scalar; }
  void TearDown() override { script_scalar_tree = saved; }
  std::string tree(const std::string& text) {
    OpNode* t = NodeEvalueBooleanExpressionPosLen(&f, text.c_str(), 0, static_cast<int>(text.size()));
    std::string r = show(t);
    FreeOpNode(t);
    return r;
  }
};

// Encoded locals: "V\x80" is local 0, "V\x81" local 1, "V\x82" local 2.
TEST_F(CondTreeTest, BuildsTrees) {
  struct {
    std::string text, want;
  } cases[] = {
      {"V\x80" "e3", "v0<3"},
      {"(V\x80" "e3)", "v0<3"},
      {"V\x80" "b1|V\x81" "b2&V\x82" "b3", "or(v0==1, and(v1==2, v2==3))"},
      {"V\x80" "b1&V\x81" "b2|V\x82" "b3", "and(v0==1, or(v1==2, v2==3))"},
      {"(V\x80" "b1|V\x81" "b2)&V\x82" "f3", "and(or(v0==1, v1==2), v2>3)"},
      {"V\x80" "a0", "v0!=0"},
      {"V\x80" "c7", "v0<=7"},
      {"V\x80" "d7", "v0>=7"},
      // Letters inside brackets, parentheses and a text literal are operand text.
      {"X\x81(V\x80" "e1)bV\x81", "{X\x81(V\x80" "e1)}==v1"},
      {"V\x80[V\x81" "a2]fV\x82", "{V\x80[V\x81" "a2]}>v2"},
      {"X\x80(\"abc\")b1", "{X\x80(\"abc\")}==1"},
      // A registry operand's raw byte is never taken for an operator.
      {"Tf" "b1", "{Tf}==1"},
      {"T&" "b1", "{T&}==1"},
      {"V\x80", "fresh"},
  };
  for (auto& c : cases) EXPECT_EQ(tree(c.text), c.want) << c.text;
  // '&' and '|' only inside parentheses that do not enclose the whole text.
  EXPECT_EQ(tree("(V\x80" "b1|V\x81" "b2)V\x82"), "null");
  // The function's slice form builds the same trees from inside a text.
  const std::string outer = "xx(V\x80" "b1|V\x81" "b2)&V\x82" "f3yy";
  OpNode* t = f.CompileConditionTree(outer.c_str(), 2, static_cast<int>(outer.size()) - 4);
  EXPECT_EQ(show(t), "and(or(v0==1, v1==2), v2>3)");
  FreeOpNode(t);
}

TEST_F(CondTreeTest, ScanHelpers) {
  const char* t = "(V\x80" "e\"a\"[b])";
  EXPECT_EQ(POSOPIF(t, 1, 3), 3);
  EXPECT_EQ(POSOPIF("\"a\"b1", 0, 5), 3);
  EXPECT_EQ(POSOPIF("", 0, 0), -1);
  int pos = 0, len = 10;
  EXPECT_EQ(TraitementParenthesesOperationsBooleenes("(V\x80" "b1&V\x81" "b2)", &pos, &len), 1 | 4);
  EXPECT_EQ(pos, 1);
  EXPECT_EQ(len, 8);
}

TEST_F(CondTreeTest, NoTreeIsADiagnostic) {
  ActiveDebug(DEBUG_LIST);
  CleanDebug();
  // A chain of and deeper than the builder follows has no tree either.
  std::string deep;
  for (int i = 0; i < 500; i++) deep += "V\x80" "b1&";
  deep += "V\x80" "b1";
  const std::string bad[] = {"V\x80", "(V\x80" "b1|V\x81" "b2)V\x82", "V\x80" "b1&V\x81", deep};
  for (const std::string& text : bad) {
    int before = DebugCount();
    EXPECT_EQ(CompileConditionTree(&f, text.c_str()), nullptr) << text;
    EXPECT_EQ(DebugCount(), before + 1) << text;
  }
  OpNode* ok = CompileConditionTree(&f, "V\x80" "e3");
  ASSERT_NE(ok, nullptr);
  FreeOpNode(ok);
  CleanDebug();
  ActiveDebug(DEBUG_OFF);
}

}  // namespace
