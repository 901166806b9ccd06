// Declarations of locals and globals: the records each creates, initial
// contents, and the refusals.
#include <gtest/gtest.h>

#include <string>

#include "reader_fixture.h"

namespace {

ReadResult locals(const std::string& decls) {
  return read_program("void LOOP()\n{\n" + decls + "\n}\n");
}

const Variable* local(const ReadResult& r, const char* name) {
  Fonction* f = r.program->fn_loop;
  int i = f ? f->QuelleVariable(name) : -1;
  return i < 0 ? nullptr : &f->locals[i];
}

const Variable* global(const ReadResult& r, const char* name) {
  int i = r.program->QuelleVariableGlobale(name);
  return i < 0 ? nullptr : &r.program->globals[i];
}

}  // namespace

TEST(Declarations, Locals) {
  ReadResult r = locals(
      "int a, b = 2, c;\nfloat v[3] = {1.5, 2, 'A'};\nint t[auto] = {4, 5, 6, 7};\nint m[2][3];\n"
      "int e[2*8];\nint g[2*8][2];\nvector p = {1, 2, 3};\npixel q = {4, 5};\nstring s = \"abc\";\n"
      "char buf[32];\nchar c1;\nquaternion qq[4];\nhash h;\nint x = y + 1;\nfloat f = 0.5;\n"
      "string joined = \"ab\"\n\"cd\";");
  EXPECT_TRUE(r.ok) << all_messages(r);
  const Variable* b = local(r, "b");
  ASSERT_TRUE(local(r, "a") && b && local(r, "c"));
  EXPECT_EQ(b->init_int, 2);
  const Variable* v = local(r, "v");
  ASSERT_TRUE(v && v->type == VAR_FLOAT_ARRAY);
  EXPECT_FLOAT_EQ(v->data_float[0], 1.5f);
  EXPECT_FLOAT_EQ(v->data_float[2], 65.0f);
  ASSERT_NE(v->init_data, nullptr);
  EXPECT_EQ(v->count, 12);
  EXPECT_EQ(v->has_init, 1);
  const Variable* t = local(r, "t");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->length, 4);
  EXPECT_EQ(t->data_int[3], 7);
  const Variable* m = local(r, "m");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->length, 2);
  EXPECT_EQ(m->dim2, 3);
  EXPECT_EQ(local(r, "e")->length, 16);
  EXPECT_EQ(local(r, "g")->length, 2);
  EXPECT_EQ(local(r, "g")->dim2, 2);
  const Variable* p = local(r, "p");
  ASSERT_TRUE(p && p->type == VAR_STRUCT && p->structure == 0);
  EXPECT_FLOAT_EQ(p->data_float[2], 3.0f);
  const Variable* q = local(r, "q");
  EXPECT_FLOAT_EQ(q->data_float[0], 4.0f);
  EXPECT_FLOAT_EQ(q->data_float[1], 5.0f);
  const Variable* s = local(r, "s");
  ASSERT_TRUE(s && s->text);
  EXPECT_STREQ(s->text, "abc");
  EXPECT_EQ(s->length, 4);
  const Variable* buf = local(r, "buf");
  ASSERT_TRUE(buf && buf->type == VAR_TEXT);
  EXPECT_EQ(buf->length, 32);
  EXPECT_EQ(buf->text[0], 0);  // the buffer is zeroed
  EXPECT_EQ(local(r, "c1"), nullptr);
  EXPECT_EQ(local(r, "qq"), nullptr);
  const Variable* h = local(r, "h");
  ASSERT_TRUE(h && h->type == VAR_HASH);
  EXPECT_EQ(h->init_int, -1);
  EXPECT_FLOAT_EQ(local(r, "f")->init_float, 0.5f);
  ASSERT_NE(local(r, "joined"), nullptr);
  EXPECT_STREQ(local(r, "joined")->text, "abcd");
  // x = y + 1 becomes an assignment run on entry.
  Fonction* loop = r.program->fn_loop;
  ASSERT_EQ(loop->nstatements, 1);
  EXPECT_STREQ(loop->statements[0].text1, "x");
  EXPECT_STREQ(loop->statements[0].text3, "y+1");
}

TEST(Declarations, Refusals) {
  struct Case {
    const char* decl;
    const char* message;
  } cases[] = {
      {"float w[3] = {1, 2};", "number of data do not match definition..."},
      {"int t[auto];", "error defining array, 'auto' needs values..."},
      {"int m[0];", "error defining array..."},
      {"int m[n];", "error defining array..."},
      // Dimensions multiply in 64 bits and are capped.
      {"int big[100000][100000];", "error defining array..."},
      {"string s = abc;", "problem in initialisation..."},
      {"char t[3] = \"abcd\";", "the text is longer than its array..."},
      {"float *p;", "'float' pointer unsupported"},
      {"int *q;", "'int' pointer unsupported"},
      {"int* q;", "definition syntax error..."},
      {"int a;\nint a;", "redefinition of variable"},
      {"int t[3] = {1, 2, 3, 4, 5};", "wrong sized array"},
      {"float z[2] = {1.5,\n2.5};", "missing semi-colon or erronous array content definition"},
  };
  for (const Case& c : cases) {
    ReadResult r = locals(c.decl);
    EXPECT_TRUE(has_message(r, c.message)) << c.decl << "\n" << all_messages(r);
    EXPECT_FALSE(r.ok) << c.decl;
  }
}

// A declaration whose line ends without its ';' is told where the ';' is
// due and read as written: its value is its own line's, and the lines
// after it are read (not taken into its value and dropped).
TEST(Declarations, ALineWithoutItsSemicolonIsToldAndTheNextLinesRead) {
  ReadResult r = read_program(
      "float y = 2.5\nint g = 7\nint n;\nvoid LOOP()\n{\n  float x = 1.5\n  int k = 3\n  int e = k + 1\n"
      "  vector v = {1, 2, 3}\n  string w = \"q\"\n  n = e;\n}\n");
  for (const char* m : {"In line 1, column 14, \"float y = 2.5\" -> [missing semicolon...]",
                        "In line 2, column 10, \"int g = 7\" -> [missing semicolon...]",
                        "In line 6, column 16, In function LOOP, \"float x = 1.5\" -> [missing semicolon...]",
                        "In line 7, column 12, In function LOOP, \"int k = 3\" -> [missing semicolon...]",
                        "In line 8, column 16, In function LOOP, \"int e = k + 1\" -> [missing semicolon...]",
                        "In line 9, column 23, In function LOOP, \"vector v = {1, 2, 3}\" -> [missing semicolon...]",
                        "In line 10, column 17, In function LOOP, \"string w = \"q\"\" -> [missing semicolon...]"})
    EXPECT_TRUE(has_message(r, m)) << m << "\n" << all_messages(r);
  EXPECT_EQ(r.messages.size(), 7u) << all_messages(r);
  EXPECT_FLOAT_EQ(global(r, "y")->init_float, 2.5f);
  EXPECT_EQ(global(r, "g")->init_int, 7);
  ASSERT_NE(global(r, "n"), nullptr);
  EXPECT_FLOAT_EQ(local(r, "x")->init_float, 1.5f);
  EXPECT_EQ(local(r, "k")->init_int, 3);
  EXPECT_FLOAT_EQ(local(r, "v")->data_float[2], 3.0f);
  EXPECT_STREQ(local(r, "w")->text, "q");
  // e = k+1 on entry, then the statement after the declarations.
  Fonction* loop = r.program->fn_loop;
  ASSERT_EQ(loop->nstatements, 2);
  EXPECT_STREQ(loop->statements[0].text1, "e");
  EXPECT_STREQ(loop->statements[0].text3, "k+1");
  EXPECT_STREQ(loop->statements[1].text1, "n");
  // Values that do go on: strings the next line continues, an open list.
  ReadResult on = locals("string s = \"ab\"\n  \"cd\";\nint a[3] = {4,\n  5, 6};");
  EXPECT_TRUE(on.ok) << all_messages(on);
  EXPECT_STREQ(local(on, "s")->text, "abcd");
  EXPECT_EQ(local(on, "a")->data_int[2], 6);
}

TEST(Declarations, Globals) {
  ReadResult r = read_program("int g = 5;\nint x = y + 1;\nfloat arr[3] = {1, 2*3, 4};\nstring s = \"ab\";\n"
                              "hash h;\nvector v = {1, 2, 3};\nvoid LOOP()\n{\n}\n");
  EXPECT_TRUE(r.ok) << all_messages(r);
  EXPECT_EQ(global(r, "g")->init_int, 5);
  EXPECT_EQ(global(r, "x")->init_int, 0);  // an expression of names is not evaluated at program level
  EXPECT_FLOAT_EQ(global(r, "arr")->data_float[1], 6.0f);
  EXPECT_EQ(global(r, "s")->length, 2);
  EXPECT_EQ(global(r, "h"), nullptr);
  EXPECT_FLOAT_EQ(global(r, "v")->data_float[1], 2.0f);
}

// A declaration ends at its ';', as in C: the rest of its line holds
// more declarations or statements.
TEST(Declarations, SeveralOnOneLine) {
  ReadResult r = read_program(
      "int a; int b;\nint t[2] = {1, 2}; string s = \"x;y\"; float g = 2.5;\n"
      "void LOOP()\n{\nint c; float d; c = 1;\nint e = 3; int w[2];\n}\n");
  ASSERT_TRUE(r.ok) << all_messages(r);
  for (const char* name : {"a", "b", "t", "s", "g"}) EXPECT_NE(global(r, name), nullptr) << name;
  EXPECT_EQ(global(r, "t")->data_int[1], 2);
  EXPECT_STREQ(global(r, "s")->text, "x;y");
  EXPECT_FLOAT_EQ(global(r, "g")->init_float, 2.5f);
  for (const char* name : {"c", "d", "e", "w"}) EXPECT_NE(local(r, name), nullptr) << name;
  EXPECT_EQ(local(r, "d")->type, VAR_FLOAT);
  EXPECT_EQ(local(r, "w")->length, 2);
  EXPECT_EQ(kinds(r.program->fn_loop), "1");  // c = 1
}

TEST(Declarations, TheGlobalAndLocalLimitIs128) {
  std::string text;
  for (int i = 0; i < 129; i++) text += "int g" + std::to_string(i) + ";\n";
  ReadResult r = read_program(text);
  EXPECT_EQ(r.program->nglobals, 128);
  EXPECT_TRUE(has_message(r, "Maximum number of variables.")) << all_messages(r);
  EXPECT_FALSE(r.ok);
  // Every creator refuses the 129th, the text and structure ones too.
  for (const char* decl : {"string s;", "vector v;", "char c[4];", "float f[2];", "struct vector w;"}) {
    std::string full;
    for (int i = 0; i < 128; i++) full += "int g" + std::to_string(i) + ";\n";
    ReadResult x = read_program(full + decl);
    EXPECT_EQ(x.program->nglobals, 128) << decl;
    EXPECT_TRUE(has_message(x, "Maximum number of variables.")) << decl << all_messages(x);
    std::string body;
    for (int i = 0; i < 128; i++) body += "int l" + std::to_string(i) + ";\n";
    ReadResult y = locals(body + decl);
    ASSERT_NE(y.program->fn_loop, nullptr);
    EXPECT_EQ(y.program->fn_loop->nlocals, 128) << decl;
    EXPECT_TRUE(has_message(y, "Maximum number of variables.")) << decl << all_messages(y);
  }
}
