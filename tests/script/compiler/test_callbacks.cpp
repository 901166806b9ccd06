// Assignment callbacks chosen by SetCodePointer, run on trees.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "reader_fixture.h"

namespace {

struct Assign {
  ReadResult r;
  Fonction* f = nullptr;
  Assign() {
    r = read_program("void LOOP()\n{\nint i;\nfloat x;\nint a[3];\nstring s;\n}\n");
    f = r.program->fn_loop;
  }
  OpNode* tree(const char* src) {
    std::string e = f->RecursCompileSymbolicExpression(src);
    OpNode* t = f->NodeRecursEvalueSymbolicExpression(e.c_str(), 0, static_cast<int>(e.size()));
    f->InitTabStrings();
    return t;
  }
  // Runs target op value through the chosen callback; returns its number.
  int run(const char* target, const char* op, const char* value, bool bind_address = true) {
    OperationScaned s;
    s.kind = ST_ASSIGN;
    s.tree3 = tree(target);
    s.tree1 = value ? tree(value) : nullptr;
    s.text2 = strdup(op);
    if (bind_address && s.tree3) {
      Variable* v = f->QuelleVar(target);
      if (v && v->type == VAR_INT) s.tree3->loc_int = &v->value_int;
      if (v && v->type == VAR_FLOAT) s.tree3->loc_float = &v->value_float;
    }
    f->SetCodePointer(&s);
    s.op(&s, &s);
    int code = s.op_code;
    FreeStatement(s);
    return code;
  }
};

}  // namespace

TEST(Callbacks, TreeFamily) {
  Assign a;
  ASSERT_NE(a.f, nullptr);
  Variable* i = a.f->QuelleVar("i");
  Variable* x = a.f->QuelleVar("x");
  i->value_int = 5;
  EXPECT_EQ(a.run("i", "+=", "2.7"), 3);
  EXPECT_EQ(i->value_int, 7);
  i->value_int = 5;
  EXPECT_EQ(a.run("i", "-=", "2.7"), 6);
  EXPECT_EQ(i->value_int, 2);
  x->value_float = 0.25f;
  EXPECT_EQ(a.run("x", "++", nullptr), 12);
  EXPECT_FLOAT_EQ(x->value_float, 1.25f);
  EXPECT_EQ(a.run("x", "--", nullptr), 15);
  EXPECT_FLOAT_EQ(x->value_float, 0.25f);
  EXPECT_EQ(a.run("i", "=", "3*4"), 0);
  EXPECT_EQ(i->value_int, 12);
  // Targets without a bound address go through the tree stores.
  EXPECT_EQ(a.run("a[1]", "=", "9", false), 2);
  EXPECT_EQ(a.f->QuelleVar("a")->data_int[1], 9);
  EXPECT_EQ(a.run("a[1]", "+=", "1", false), 5);
  EXPECT_EQ(a.f->QuelleVar("a")->data_int[1], 10);
}

TEST(Callbacks, TextAllocationReleasesTheOldBlock) {
  Assign a;
  Variable* s = a.f->QuelleVar("s");
  OperationScaned st;
  st.kind = ST_ASSIGN;
  std::string target = "V";
  target += static_cast<char>(3 + 128);
  st.text1 = strdup(target.c_str());
  st.text2 = strdup("=");
  st.text3 = strdup("malloc(16)");
  a.f->SetCodePointer(&st);
  EXPECT_EQ(st.op_code, 10);
  st.op(&st, &st);
  ASSERT_NE(s->text, nullptr);
  EXPECT_EQ(s->length, 16);
  free(st.text3);
  st.text3 = strdup("malloc(4)");
  st.op(&st, &st);  // the 16-byte block is freed (the leak checker watches)
  EXPECT_EQ(s->length, 4);
  free(st.text3);
  st.text3 = strdup("malloc(0-1)");
  st.op(&st, &st);
  EXPECT_EQ(s->text, nullptr);
  EXPECT_EQ(s->length, 0);
  FreeStatement(st);
}
