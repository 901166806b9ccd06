// Assignment callbacks chosen by SetCodePointer, run on trees.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "reader_fixture.h"
#include "tests/script/prepare_fixture.h"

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

namespace {

// Stand-ins for the native back end's entry points: the value code leaves
// its value in the owner's scratch cell, the index code answers an index.
Fonction* native_owner = nullptr;
float native_value = 0;
int32_t native_index = 0;
int value_runs = 0;
void value_code() {
  value_runs++;
  native_owner->temp_float[0] = native_value;
}
int32_t index_code() { return native_index; }

struct NativeCase {
  const char* target;
  const char* op;
  const char* value;
  bool with_value, with_index, bind_value;
  float code_value;
  int32_t index;
  int number;
};

}  // namespace

TEST(Callbacks, NativeFamily) {
  ScriptFaultReset();
  ReadResult r = read_program("void LOOP()\n{\nint i;\nfloat x;\nint a[3];\nfloat b[3];\nstring s;\nvector v;\n}\n");
  Fonction* f = r.program->fn_loop;
  ASSERT_NE(f, nullptr) << all_messages(r);
  native_owner = f;
  Variable* a = f->QuelleVar("a");
  Variable* b = f->QuelleVar("b");
  Variable* s = f->QuelleVar("s");
  Variable* v = f->QuelleVar("v");
  Variable* i = f->QuelleVar("i");
  Variable* x = f->QuelleVar("x");
  s->text = static_cast<char*>(calloc(8, 1));
  s->length = 8;
  auto tree = [&](const char* src) {
    std::string e = f->RecursCompileSymbolicExpression(src);
    OpNode* t = f->NodeRecursEvalueSymbolicExpression(e.c_str(), 0, static_cast<int>(e.size()));
    f->InitTabStrings();
    return t;
  };
  auto bind = [&](OpNode* t, const char* name) {
    Variable* w = f->QuelleVar(name);
    if (w && w->type == VAR_INT) t->loc_int = &w->value_int;
    if (w && w->type == VAR_FLOAT) t->loc_float = &w->value_float;
  };
  auto run = [&](const NativeCase& c) {
    OperationScaned st;
    st.kind = ST_ASSIGN;
    st.tree3 = tree(c.target);
    st.tree1 = c.value ? tree(c.value) : nullptr;
    st.text2 = strdup(c.op);
    bind(st.tree3, c.target);
    if (st.tree3->index && st.tree3->index->kind == NK_LOCAL_INT) bind(st.tree3->index, "i");
    if (c.bind_value && st.tree1) bind(st.tree1, c.value);
    st.code = c.with_value ? value_code : nullptr;
    st.code_store = c.with_index ? index_code : nullptr;
    native_value = c.code_value;
    native_index = c.index;
    SCRIPT_PROG_USE_BYTECODE = 0;
    f->SetCodePointer(&st);
    SCRIPT_PROG_USE_BYTECODE = 1;
    EXPECT_EQ(st.op_code, c.number) << c.target << " " << c.op;
    st.op(&st, &st);
    FreeStatement(st);
  };
  a->data_int[2] = 0;
  i->value_int = 1;
  x->value_float = 1.5f;
  const NativeCase cases[] = {
      {"a[9]", "=", "1", true, true, false, 7.9f, 2, 21},     // value and index code: a[2] = 7
      {"a[9]", "+=", "1", true, true, false, 2.5f, 2, 45},    // a[2] += int of 2.5
      {"b[9]", "-=", "1", true, true, false, 0.25f, 0, 49},   // b[0] -= 0.25
      {"s[9]", "+=", "i", false, true, true, 0, 3, 50},       // byte += int var
      {"b[i]", "=", "x", true, true, true, 0, 0, 37},         // float var into b[i], no code runs
      {"a[i]", "=", "1", true, false, false, 4.0f, 0, 24},    // value code, index var: a[1] = 4
      {"v.y", "=", "1", true, true, false, 6.5f, 0, 63},      // float member of element 0
      {"v.z", "+=", "x", false, true, true, 0, 0, 77},        // float var added to a float member
      {"a[0]", "=", "1", false, false, false, 0, 0, 2},       // no native code: the tree family
      {"i", "=", "1", true, false, false, 3.0f, 0, 17},       // the value code stores it itself
      {"i", "+=", "1", true, false, false, 3.0f, 0, 38},
  };
  s->text[3] = 100;
  i->value_int = 200;
  b->data_float[0] = 1.0f;
  value_runs = 0;
  for (const NativeCase& c : cases) {
    if (!strcmp(c.target, "s[9]")) i->value_int = 200;
    if (!strcmp(c.target, "b[i]") || !strcmp(c.target, "a[i]")) i->value_int = 1;
    if (!strcmp(c.target, "i")) i->value_int = 5;
    run(c);
  }
  EXPECT_EQ(a->data_int[2], 9);
  EXPECT_FLOAT_EQ(b->data_float[0], 0.75f);
  EXPECT_EQ(static_cast<uint8_t>(s->text[3]), 44);  // 100 + 200 wraps at 8 bits
  EXPECT_FLOAT_EQ(b->data_float[1], 1.5f);
  EXPECT_EQ(a->data_int[1], 4);
  EXPECT_EQ(a->data_int[0], 1);  // stored through the tree
  EXPECT_FLOAT_EQ(v->data_float[1], 6.5f);
  EXPECT_FLOAT_EQ(v->data_float[2], 1.5f);
  EXPECT_EQ(i->value_int, 8);  // 17 left 5, 38 added 3
  EXPECT_EQ(value_runs, 7);    // every case with value code except the float-var store
  EXPECT_FALSE(ScriptFaultPending());

  // An index past the array writes nothing and records the fault.
  a->data_int[0] = 11;
  run({"a[9]", "=", "1", true, true, false, 5.0f, 3, 21});
  run({"a[9]", "=", "1", true, true, false, 5.0f, -1, 21});
  EXPECT_EQ(a->data_int[0], 11);
  EXPECT_EQ(a->data_int[2], 9);
  EXPECT_TRUE(ScriptFaultPending());
  ScriptFaultReset();
}

// A whole vector assignment takes callback 9: the generic tree evaluated
// from an emptied pool and stored through the target.
TEST(Callbacks, StructureAssignmentIsTheGenericCallback) {
  prep_test::Prepared p(
      "vector v;\nvector g;\nint OPEN()\n{\ng.y = 2;\nv.x = 1;\nv = v + g * 3;\n}\n" + std::string(prep_test::MAINS));
  ASSERT_TRUE(p.messages.empty()) << p.all();
  Fonction* open = p.fn("OPEN");
  int code = -1;
  for (int k = 0; k < open->nstatements; k++)
    if (open->statements[k].struct_assign) code = open->statements[k].op_code;
  EXPECT_EQ(code, 9);
  open->intExecute(nullptr, nullptr);
  Variable* v = p.global("v");
  EXPECT_FLOAT_EQ(v->data_float[0], 1.0f);
  EXPECT_FLOAT_EQ(v->data_float[1], 6.0f);
}
