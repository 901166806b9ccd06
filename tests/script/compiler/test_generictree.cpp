// Generic trees: shape, type, targets and stores.
#include <gtest/gtest.h>

#include <string>

#include "script/compiler/diagnostics.h"
#include "script/compiler/generictree.h"

namespace {

// Stand-in for the expression compiler: "V" + byte a local, digits (with
// a sign) an int constant.
OpNode* tiny_scalar(Fonction*, const char* text, int pos, int len) {
  RSScript::EvictprthQ(text, &pos, &len);
  std::string s(text + pos, static_cast<size_t>(len > 0 ? len : 0));
  OpNode* n = new OpNode;
  if (s.size() == 2 && s[0] == 'V') {
    n->kind = NK_LOCAL_INT;
    n->number = static_cast<uint8_t>(s[1]) - 128;
  } else {
    n->kind = NK_CONST_INT;
    n->number = std::atoi(s.c_str());
  }
  return n;
}
int32_t read_int(Fonction*, OpNode* t) { return t && t->loc_int ? *t->loc_int : 0; }

// Locals: 0 u, 1 v, 2 w vectors; 3 m matrix; 4 i int; 5 a vector array of
// 3; 6 p pixel; 7 h text. Parameter 0 a matrix.
struct GenericTreeTest : ::testing::Test {
  Fonction f;
  Variable locals[8];
  UDStructure structs[4];
  int32_t nstructs = 4;
  float vec[3][3] = {{1, 2, 3}, {10, 20, 30}, {100, 200, 300}};
  float mat[16] = {};
  float arr[9] = {};
  float pix[2] = {5, 6};
  float param_storage[18] = {};
  ScalarTreeBuilder saved_scalar = script_scalar_tree;
  IntTreeEvaluator saved_int = script_int_tree;

  void SetUp() override {
    script_scalar_tree = tiny_scalar;
    script_int_tree = read_int;
    const int sizes[4] = {12, 64, 8, 16};
    for (int s = 0; s < 4; s++) structs[s].size = sizes[s];
    structs[0].nfields = 3;
    for (int k = 0; k < 3; k++) structs[0].members[k].offset = k;
    for (int k = 0; k < 3; k++) make_struct(locals[k], 0, vec[k], 1);
    make_struct(locals[3], 1, mat, 1);
    locals[4].type = VAR_INT;
    make_struct(locals[5], 0, arr, 3);
    make_struct(locals[6], 2, pix, 1);
    locals[7].type = VAR_TEXT;
    f.locals = locals;
    f.nlocals = 8;
    f.structures = structs;
    f.nstructures = &nstructs;
    make_struct(f.params[0], 1, param_storage, 1);
    f.params[0].length = 64;
    for (int k = 0; k < 16; k++) mat[k] = static_cast<float>(k + 1);
  }
  void TearDown() override {
    script_scalar_tree = saved_scalar;
    script_int_tree = saved_int;
    f.locals = nullptr;
    f.nlocals = 0;
    f.structures = nullptr;
    f.nstructures = nullptr;
    f.params[0] = Variable();
    ScriptFaultReset();
  }
  static void make_struct(Variable& v, int s, float* data, int count) {
    v.type = VAR_STRUCT;
    v.structure = s;
    v.data_float = data;
    v.data_int = reinterpret_cast<int32_t*>(data);
    v.count = count;
    v.owned = 0;
  }
  OpNode* tree(const std::string& t) {
    return NodeGenericRecursEvalueSymbolicExpression(&f, t.c_str(), 0, static_cast<int>(t.size()));
  }
  uint8_t type(const std::string& t) {
    OpNode* n = tree(t);
    ScGenericReset();
    uint8_t r = GenericNodeRecursEvalueSymbolicExpressionType(&f, n).type;
    FreeOpNode(n);
    return r;
  }
};

std::string show(const OpNode* n) {
  if (!n) return "null";
  std::string k = std::to_string(n->kind);
  switch (n->kind) {
    case GK_MUL: case GK_ADD: case GK_DIV: case GK_DOT: case GK_CROSS:
    {
      const char op = n->kind == GK_DIV ? '/' : "*+-|^"[n->kind];
      return "(" + show(n->first) + " " + op + " " + show(n->second) + ")";
    }
    case GK_SUB: {
      std::string s = "chain[" + show(n->first);
      const OpNode* c = n;
      while (c->index) {
        c = c->index;
        s += " - " + show(c->first);
      }
      return s + (c->kind == GK_ADD ? " + " : " - ") + show(c->second) + "]";
    }
    case GK_SCALAR: return "s" + std::to_string(n->second ? n->second->number : -999);
    case GK_LOCAL_VECTOR: return "vec" + std::to_string(n->number);
    default: return "k" + k + "#" + std::to_string(n->number);
  }
}

#define U "V\x80"
#define V "V\x81"
#define W "V\x82"
#define M "V\x83"

TEST_F(GenericTreeTest, ShapesAndGrouping) {
  struct {
    std::string text, want;
  } cases[] = {
      {U "-" V "-" W, "chain[vec0 - vec1 - vec2]"},
      {"V\x80-V\x81+V\x82-V\x83", "chain[vec0 - vec1 + chain[vec2 - k34#3]]"},
      {U "+" V "-" W, "(vec0 + chain[vec1 - vec2])"},
      {U "/" V "*" W, "(vec0 / (vec1 * vec2))"},  // u / (v * w)
      {"(" U "+" V ")", "(vec0 + vec1)"},
      {"-" V, "(s-1 * vec1)"},
      {U "~\x80", "vec0"},  // v.x inside a generic expression is the whole v
      {"2*" U, "(s2 * vec0)"},
  };
  for (auto& c : cases) {
    OpNode* n = tree(c.text);
    EXPECT_EQ(show(n), c.want) << c.text;
    FreeOpNode(n);
  }
}

TEST_F(GenericTreeTest, Types) {
  struct {
    std::string text;
    uint8_t want;
  } cases[] = {
      {U "-" V "-" W, SC_VECTOR}, {U "*" M, SC_VECTOR},  {M "*" M, SC_MATRIX},
      {"-" M, SC_PIXEL},          {U "|" V, SC_FLOAT},   {M "+" M, SC_VECTOR},
      {"V\x86+" U, SC_PIXEL},     {"V\x87+" U, SC_VECTOR},  // text + vector: no-type | vector
      {"V\x87*" U, SC_NOTYPE},    {U "/" M, SC_MATRIX},
  };
  for (auto& c : cases) EXPECT_EQ(type(c.text), c.want) << c.text;
}

TEST_F(GenericTreeTest, UnknownOperandIsReported) {
  ActiveDebug(DEBUG_LIST);
  CleanDebug();
  OpNode* n = tree(U "+V\xF0");  // local 112 does not exist
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->second, nullptr);
  EXPECT_EQ(DebugCount(), 1);
  FreeOpNode(n);
  EXPECT_EQ(tree(""), nullptr);
  CleanDebug();
  ActiveDebug(DEBUG_OFF);
}

TEST_F(GenericTreeTest, TargetsAndStores) {
  // A matrix into a matrix parameter: kind 9, all sixteen floats written.
  OpNode* value = tree(M);
  OpNode* t = NodeGenericAffectationVecteur(&f, "P\x80", value);
  EXPECT_EQ(t->kind, GT_PARAM);
  ScGenericReset();
  GenericStoreTarget(&f, t, ScGeneric::Of(SC_MATRIX, mat));
  for (int k = 0; k < 16; k++) EXPECT_EQ(param_storage[k], mat[k]) << k;
  EXPECT_EQ(param_storage[16], 0.0f);
  FreeOpNode(t);
  FreeOpNode(value);

  // a[i] = v with an index whose text holds parentheses: kind 3, record i.
  OpNode* vv = tree(V);
  OpNode* e = NodeGenericAffectationVecteur(&f, "V\x85:((V\x84))", vv);
  EXPECT_EQ(e->kind, GT_LOCAL_VECTOR_ELEM);
  locals[4].value_int = 2;
  GenericStoreTarget(&f, e, ScGeneric::Of(SC_VECTOR, vec[1]));
  EXPECT_EQ(arr[6], 10);
  EXPECT_EQ(arr[8], 30);
  // A record past the array stores nothing and faults.
  locals[4].value_int = 3;
  float before[9];
  memcpy(before, arr, sizeof arr);
  GenericStoreTarget(&f, e, ScGeneric::Of(SC_VECTOR, vec[2]));
  EXPECT_EQ(memcmp(before, arr, sizeof arr), 0);
  EXPECT_TRUE(ScriptFaultPending());
  FreeOpNode(e);

  // Whole variables: vector 3 floats, pixel 2; a float into both fields.
  OpNode* wv = NodeGenericAffectationVecteur(&f, W, vv);
  EXPECT_EQ(wv->kind, GT_LOCAL_VECTOR);
  GenericStoreTarget(&f, wv, ScGeneric::Of(SC_VECTOR, vec[0]));
  EXPECT_EQ(vec[2][2], 3);
  FreeOpNode(wv);
  OpNode* dot = tree(U "|" V);
  OpNode* ft = NodeGenericAffectationVecteur(&f, "V\x84", dot);
  EXPECT_EQ(ft->kind, GT_LOCAL_FLOAT);
  GenericStoreTarget(&f, ft, ScGeneric::Float(-2.75f));
  EXPECT_EQ(locals[4].value_int, -2);
  EXPECT_EQ(locals[4].value_float, -2.75f);
  FreeOpNode(ft);
  FreeOpNode(dot);
  FreeOpNode(vv);
}

}  // namespace
