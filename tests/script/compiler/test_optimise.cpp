// The tree optimiser: folding, binding and classification.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdlib>

#include "script/compiler/optimise.h"

namespace {

OpNode* node(int kind, OpNode* first = nullptr, OpNode* second = nullptr) {
  OpNode* n = new OpNode;
  n->kind = static_cast<uint8_t>(kind);
  n->first = first;
  n->second = second;
  return n;
}
OpNode* ic(int v) {
  OpNode* n = node(NK_CONST_INT);
  n->number = v;
  return n;
}
OpNode* fc(float v) {
  OpNode* n = node(NK_CONST_FLOAT);
  n->constant = v;
  return n;
}
OpNode* local(int kind, int i) {
  OpNode* n = node(kind);
  n->number = i;
  return n;
}
OpNode* math(char letter, OpNode* arg) {
  OpNode* n = node(NK_MATH);
  n->text = static_cast<char*>(malloc(2));
  n->text[0] = letter;
  n->text[1] = 0;
  n->index = arg;
  return n;
}

struct OptimiseTest : ::testing::Test {
  Fonction f;
  Variable locals[4];
  Fonction builtin, script;
  Fonction* table[SCRIPT_MAX_FUNCTIONS] = {};

  void SetUp() override {
    f.locals = locals;
    f.nlocals = 4;
    builtin.call_type = CALL_FLOAT;
    script.call_type = CALL_SCRIPT;
    table[0] = &builtin;
    table[1] = &script;
    f.ftable = table;
    start(1, 2);
  }
  void TearDown() override { f.locals = nullptr; f.ftable = nullptr; f.nlocals = 0; }
  void start(int code_class, int limit) {
    f.code_class = static_cast<int16_t>(code_class);
    f.register_stack = 1;
    f.text_member = f.array_member = 0;
    f.user_calls = 0;
    f.user_call_limit = limit;
  }
  OpNode* opt(OpNode* n) {
    OptimiseNodeRecursEvalueSymbolicExpression(&f, n);
    return n;
  }
};

TEST_F(OptimiseTest, FoldsConstants) {
  struct {
    const char* what;
    OpNode* tree;
    int kind;
    double value;
  } cases[] = {
      {"1 + 2", node(NK_ADD, ic(1), ic(2)), NK_CONST_FLOAT, 3},
      {"16777217 + 2 keeps 32 bits", node(NK_ADD, ic(16777217), ic(2)), NK_CONST_INT, 16777219},
      {"16777217 * 1 keeps 32 bits", node(NK_MUL, ic(16777217), ic(1)), NK_CONST_INT, 16777217},
      {"7 / 2", node(NK_DIV, ic(7), ic(2)), NK_CONST_FLOAT, 3.5f},
      {"2 * 3.5", node(NK_MUL, ic(2), fc(3.5f)), NK_CONST_FLOAT, 7.0f},
      {"7 % 2", node(NK_MOD, ic(7), ic(2)), NK_CONST_INT, 1},
      {"-7 % 2", node(NK_MOD, ic(-7), ic(2)), NK_CONST_INT, -1},
      {"(1 + 2) * 4", node(NK_MUL, node(NK_ADD, ic(1), ic(2)), ic(4)), NK_CONST_FLOAT, 12},
      {"(1 + 2) / 2", node(NK_DIV, node(NK_ADD, ic(1), ic(2)), ic(2)), NK_CONST_FLOAT, 1.5},
      {"2147483647 + 1 wraps", node(NK_ADD, ic(2147483647), ic(1)), NK_CONST_FLOAT, -2147483648.0},
  };
  for (auto& c : cases) {
    opt(c.tree);
    EXPECT_EQ(c.tree->kind, c.kind) << c.what;
    EXPECT_EQ(c.tree->first, nullptr) << c.what;
    if (c.kind == NK_CONST_INT) {
      EXPECT_TRUE(IsIntConstant(c.tree));
      EXPECT_EQ(c.tree->number, static_cast<int>(c.value)) << c.what;
    } else {
      EXPECT_TRUE(IsFloatConstant(c.tree));
      EXPECT_FLOAT_EQ(c.tree->constant, static_cast<float>(c.value)) << c.what;
    }
    FreeOpNode(c.tree);
  }
  // A remainder by zero and INT_MIN % -1 stay safe: unfolded, or 0.
  OpNode* byzero = opt(node(NK_MOD, ic(7), ic(0)));
  EXPECT_EQ(byzero->kind, NK_MOD);
  FreeOpNode(byzero);
  OpNode* minrem = opt(node(NK_MOD, ic(INT32_MIN), ic(-1)));
  EXPECT_EQ(minrem->number, 0);
  FreeOpNode(minrem);
}

TEST_F(OptimiseTest, BindsVariablesAndKeepsNonConstants) {
  OpNode* t = opt(node(NK_MUL, node(NK_ADD, ic(1), ic(2)), local(NK_LOCAL_INT, 2)));
  EXPECT_EQ(t->kind, NK_MUL);
  EXPECT_FLOAT_EQ(t->first->constant, 3.0f);
  EXPECT_EQ(t->second->loc_int, &locals[2].value_int);
  FreeOpNode(t);

  // A local past the function's count is not bound and keeps the tree interpreted.
  OpNode* bad = opt(local(NK_LOCAL_FLOAT, 9));
  EXPECT_EQ(bad->loc_float, nullptr);
  EXPECT_EQ(f.code_class, CODE_NOT_COMPILABLE);
  FreeOpNode(bad);
}

TEST_F(OptimiseTest, SubtractionChainIsNotFolded) {
  // 5 - 1 + 2 as a chain: head 5, last link of kind 1 (- 1 + 2). Folding
  // the last link as an add would give 3 and change the value.
  OpNode* last = node(NK_ADD, ic(1), ic(2));
  OpNode* head = node(NK_SUB, ic(5));
  head->index = last;
  opt(head);
  EXPECT_EQ(last->kind, NK_ADD);
  ASSERT_NE(last->first, nullptr);
  EXPECT_TRUE(IsIntConstant(last->first));
  EXPECT_TRUE(IsIntConstant(last->second));
  FreeOpNode(head);
}

TEST_F(OptimiseTest, RegisterStackDepth) {
  // A chain of n multiplications puts its deepest leaf at depth n.
  auto deep = [](int n) {
    OpNode* t = local(NK_LOCAL_FLOAT, 0);
    for (int k = 0; k < n; k++) t = node(NK_MUL, t, local(NK_LOCAL_FLOAT, 1));
    return t;
  };
  OpNode* five = opt(deep(5));
  EXPECT_EQ(f.register_stack, 1);
  FreeOpNode(five);
  OpNode* six = opt(deep(6));
  EXPECT_EQ(f.register_stack, 0);
  FreeOpNode(six);
}

TEST_F(OptimiseTest, CallsAndMathClassify) {
  auto call = [](int fn) {
    OpNode* n = node(NK_CALL);
    n->number = fn;
    return n;
  };
  // Two built-in calls fit the limit of 2; the third does not.
  OpNode* two = opt(node(NK_ADD, call(0), call(0)));
  EXPECT_EQ(f.code_class, 1);
  FreeOpNode(two);
  start(1, 2);
  OpNode* three = opt(node(NK_ADD, call(0), node(NK_ADD, call(0), call(0))));
  EXPECT_EQ(f.code_class, CODE_NOT_COMPILABLE);
  FreeOpNode(three);
  start(1, 2);
  OpNode* s = opt(call(1));
  EXPECT_EQ(f.code_class, CODE_NOT_COMPILABLE);
  FreeOpNode(s);

  start(1, 2);
  OpNode* at = opt(math('s', local(NK_LOCAL_FLOAT, 0)));
  EXPECT_EQ(at->function, atanf);
  EXPECT_EQ(f.code_class, CODE_NOT_COMPILABLE);
  FreeOpNode(at);
  start(1, 2);
  OpNode* tn = opt(math('S', local(NK_LOCAL_FLOAT, 0)));
  EXPECT_EQ(f.code_class, 1);
  EXPECT_EQ(f.register_stack, 0);
  EXPECT_EQ(tn->index->loc_float, &locals[0].value_float);
  FreeOpNode(tn);
  OpNode* ab = opt(math('U', fc(-2)));
  EXPECT_EQ(ab->function(-2.0f), 2.0f);
  FreeOpNode(ab);
}

TEST_F(OptimiseTest, StructureMembers) {
  UDStructure structs[5];
  int32_t nstructs = 5;
  structs[4].nfields = 2;
  structs[4].members[1].offset = 3;
  float data[8] = {};
  locals[1].type = VAR_STRUCT;
  locals[1].structure = 4;
  locals[1].data_float = data;
  locals[1].data_int = reinterpret_cast<int32_t*>(data);
  locals[1].owned = 0;
  f.structures = structs;
  f.nstructures = &nstructs;

  OpNode* plain = local(NK_LOCAL_MEMBER_FLOAT, 1);
  plain->member = 1;
  opt(plain);
  EXPECT_EQ(plain->loc_float, data + 3);
  FreeOpNode(plain);

  OpNode* indexed = local(NK_LOCAL_MEMBER_FLOAT, 1);
  indexed->index = ic(1);
  opt(indexed);
  EXPECT_EQ(f.code_class, CODE_MEMBER_ELEMENT);
  start(1, 2);
  OpNode* below = opt(node(NK_ADD, fc(1), indexed));
  EXPECT_EQ(f.code_class, 1);
  FreeOpNode(below);

  OpNode* text = opt(local(NK_LOCAL_MEMBER_CHARS, 1));
  EXPECT_EQ(f.text_member, 1);
  FreeOpNode(text);
  OpNode* arr = opt(local(NK_LOCAL_MEMBER_INT_ARRAY, 1));
  EXPECT_EQ(f.array_member, 1);
  FreeOpNode(arr);
  f.structures = nullptr;
  f.nstructures = nullptr;
  locals[1] = Variable();
}

}  // namespace
