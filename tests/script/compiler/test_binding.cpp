// Call binding on the tree path (values, texts, structure arguments,
// variable argument lists, hand-back of texts), calls bound from text, and
// method statements.
#include <gtest/gtest.h>

#include "script/compiler/structref.h"
#include "text_fixture.h"

namespace {

struct CallMachine {
  ReadResult r;
  Fonction* f = nullptr;
  Fonction* g = nullptr;
  CallMachine() {
    r = read_program(
        "struct body\n{\nvector p;\nfloat mass;\n}\n"
        "int g(int n, float y, string s, vector v, struct body b)\n{\n}\n"
        "void LOOP()\n{\nstring u;\nstring w;\nvector a;\nstruct body bd[3];\nvector vs[2];\nint i;\nmatrix m;\n"
        "pixel px;\nint k;\n}\n");
    f = r.program->fn_loop;
    g = find_function(r.program.get(), "g");
    ScriptFaultReset();
  }
  OpNode* call(const std::string& source) {
    std::string e = f->RecursCompileSymbolicExpression(source.c_str());
    return f->NodeRecursEvalueSymbolicExpression(e.c_str(), 0, static_cast<int>(e.size()));
  }
};

}  // namespace

TEST(Binding, ValuesTextsAndStructures) {
  CallMachine m;
  ASSERT_NE(m.f, nullptr) << all_messages(m.r);
  ASSERT_NE(m.g, nullptr);
  Variable* w = m.f->QuelleVar("w");
  w->text = static_cast<char*>(calloc(8, 1));
  w->length = 8;
  strcpy(w->text, "wtext");
  OpNode* t = m.call("g(1.5*3,2.5,w,vs[1],bd[2])");
  ASSERT_NE(t, nullptr) << all_messages(m.r);
  m.f->FloatNodeRecursEvalueSymbolicExpression(t);
  EXPECT_EQ(m.g->params[0].value_int, 4);  // the float value truncated
  EXPECT_FLOAT_EQ(m.g->params[1].value_float, 2.5f);
  Variable* vs = m.f->QuelleVar("vs");
  Variable* bd = m.f->QuelleVar("bd");
  EXPECT_EQ(m.g->params[3].data_float, vs->data_float + 3);  // element 1 of the vector array
  const UDStructure& body = m.f->structures[bd->structure];
  EXPECT_EQ(m.g->params[4].data_float, bd->data_float + 2 * (body.size / 4));
  EXPECT_EQ(m.g->params[2].text, nullptr);  // text pointers cleared after the call
  FreeOpNode(t);
  // A field of an element: the vector member p of bd[1].
  t = m.call("g(0,0,\"lit\",bd[1].p,bd[0])");
  m.f->FloatNodeRecursEvalueSymbolicExpression(t);
  EXPECT_EQ(m.g->params[3].data_float, bd->data_float + (body.size / 4) + body.members[0].offset);
  FreeOpNode(t);
  // An element past the array: not bound, the fault recorded.
  m.g->params[4].data_float = nullptr;
  t = m.call("g(0,0,w,a,bd[3])");
  m.f->FloatNodeRecursEvalueSymbolicExpression(t);
  EXPECT_TRUE(ScriptFaultPending());
  EXPECT_EQ(m.g->params[4].data_float, nullptr);
  FreeOpNode(t);
  ScriptFaultReset();
}

TEST(Binding, HandBackAndVariableArguments) {
  CallMachine m;
  ASSERT_NE(m.f, nullptr) << all_messages(m.r);
  OpNode* t = m.call("g(1,2,u,a,bd[0])");
  ScriptBindArguments(m.f, m.g, t);
  // The callee gives its text parameter a block (alloc inside it): a
  // local without text takes it over after the call.
  Variable& p = m.g->params[2];
  char* block = static_cast<char*>(calloc(16, 1));
  strcpy(block, "from callee");
  m.g->AffectationCharPtr("P\x82", block, 16);
  ScriptHandBackTexts(m.f, m.g, t);
  Variable* u = m.f->QuelleVar("u");
  EXPECT_EQ(u->text, block);
  EXPECT_EQ(u->length, 16);
  EXPECT_EQ(p.text, nullptr);
  FreeOpNode(t);

  // A callee with a variable argument list: records built at the first
  // call, typed float, text and structure.
  m.g->variadic = 1;
  t = m.call("g(1,\"txt\",a)");
  ASSERT_NE(t, nullptr);
  m.f->FloatNodeRecursEvalueSymbolicExpression(t);
  EXPECT_EQ(m.g->params[0].type, VAR_FLOAT);
  EXPECT_EQ(m.g->params[1].type, VAR_TEXT);
  EXPECT_EQ(m.g->params[2].type, VAR_STRUCT);
  EXPECT_FLOAT_EQ(m.g->params[0].value_float, 1.0f);
  EXPECT_EQ(m.g->params[0].value_int, 1);
  EXPECT_EQ(m.g->params[2].data_float, m.f->QuelleVar("a")->data_float);
  FreeOpNode(t);
}

TEST(Binding, CallFromText) {
  CallMachine m;
  ASSERT_NE(m.f, nullptr) << all_messages(m.r);
  std::string e = m.f->RecursCompileSymbolicExpression("g(7,1.5,\"hello\",a,bd[0])+1");
  EXPECT_EQ(m.f->IntEvalueSymbolicExpression(e.c_str()), 1);  // the empty callee answers 0
  EXPECT_EQ(m.g->params[0].value_int, 7);
  EXPECT_FLOAT_EQ(m.g->params[1].value_float, 1.5f);
  EXPECT_EQ(m.g->params[3].data_float, m.f->QuelleVar("a")->data_float);
  EXPECT_EQ(m.g->params[2].text, nullptr);  // its copy released after the call
}

TEST(Methods, Statements) {
  CallMachine m;
  ASSERT_NE(m.f, nullptr) << all_messages(m.r);
  auto run = [&](const char* source) {
    const char* t = GetOOMethod(m.f, source);
    ASSERT_NE(t, nullptr) << source;
    ScriptMethodStatement(m.f, t);
  };
  float* a = m.f->QuelleVar("a")->data_float;
  run("a.Init(1,2,3)");
  EXPECT_EQ(std::vector<float>(a, a + 3), (std::vector<float>{1, 2, 3}));
  run("a.Zero()");
  EXPECT_EQ(std::vector<float>(a, a + 3), (std::vector<float>{0, 0, 0}));
  float* px = m.f->QuelleVar("px")->data_float;
  run("px.Init(4,5)");
  EXPECT_EQ(std::vector<float>(px, px + 2), (std::vector<float>{4, 5}));
  // Matrices are stored column by column: the translation is a14, a24, a34.
  float* mm = m.f->QuelleVar("m")->data_float;
  run("m.Translation(1,2,3)");
  EXPECT_FLOAT_EQ(mm[3], 1);
  EXPECT_FLOAT_EQ(mm[7], 2);
  EXPECT_FLOAT_EQ(mm[11], 3);
  EXPECT_FLOAT_EQ(mm[0], 1);
  run("m.MulTranslation(1,1,1)");  // the current value times a translation
  EXPECT_FLOAT_EQ(mm[3], 2);
  EXPECT_FLOAT_EQ(mm[11], 4);
  run("m.Scaling(2,3,4)");
  EXPECT_FLOAT_EQ(mm[5], 3);
  EXPECT_FLOAT_EQ(mm[3], 0);
  // A vector member of a structure element.
  run("bd[2].p.Init(7,8,9)");
  Variable* bd = m.f->QuelleVar("bd");
  const UDStructure& body = m.f->structures[bd->structure];
  const float* p2 = bd->data_float + 2 * (body.size / 4) + body.members[0].offset;
  EXPECT_EQ(std::vector<float>(p2, p2 + 3), (std::vector<float>{7, 8, 9}));
  EXPECT_FALSE(ScriptFaultPending());
}
