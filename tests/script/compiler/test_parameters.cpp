// Parameter lists: the types each piece becomes, the limit of 16, and
// every prototype of the built-in registry.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "reader_fixture.h"
#include "script/runtime/registry.h"

namespace {

struct Bound {
  std::unique_ptr<Program> program = std::make_unique<Program>();
  Fonction* f = nullptr;
  bool ok = false;
  explicit Bound(const char* list) {
    f = program->CreateFAnnexes("f", 1);
    f->program = program.get();
    f->CloneRSS(program.get());
    ok = f->TraitementDefinitionDeParametres(f, list);
  }
};

}  // namespace

TEST(Parameters, Types) {
  Bound b("int a, float b, vector c,char *s,char* t,matrix m,pixel p,int sub char* txt");
  ASSERT_TRUE(b.ok);
  ASSERT_EQ(b.f->nparams, 8);
  struct Want {
    const char* name;
    int type, structure, size, shared;
  } want[] = {{"a", VAR_INT, -1, -1, 0},     {"b", VAR_FLOAT, -1, -1, 0}, {"c", VAR_STRUCT, 0, 12, 0},
              {"s", VAR_TEXT, -1, -1, 1},    {"t", VAR_TEXT, -1, -1, 1},  {"m", VAR_STRUCT, 1, 64, 0},
              {"p", VAR_STRUCT, 2, 8, 0},    {"txt", VAR_INT, -1, -1, 0}};
  for (int i = 0; i < 8; i++) {
    const Variable& v = b.f->params[i];
    EXPECT_STREQ(v.name, want[i].name);
    EXPECT_EQ(v.type, want[i].type) << want[i].name;
    EXPECT_EQ(v.structure, want[i].structure) << want[i].name;
    EXPECT_EQ(v.length, want[i].size) << want[i].name;
    EXPECT_EQ(v.shared_text, want[i].shared) << want[i].name;
    // Names live in the one pool.
    EXPECT_TRUE(v.name >= b.f->param_names && v.name < b.f->param_names + b.f->param_names_used);
  }
}

TEST(Parameters, StructuresAndRefusals) {
  ReadResult r = read_program("struct Body\n{\nfloat m;\nvector v;\n}\nint f(struct Body b, struct quaternion q)\n{\n}\n"
                              "int g(struct Missing m)\n{\n}\n");
  Fonction* f = find_function(r.program.get(), "f");
  ASSERT_NE(f, nullptr) << all_messages(r);
  ASSERT_EQ(f->nparams, 2);
  EXPECT_EQ(f->params[0].structure, 4);
  EXPECT_EQ(f->params[0].length, 16);
  EXPECT_EQ(f->params[1].structure, 3);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(has_message(r, "error defining function...")) << all_messages(r);

  EXPECT_FALSE(Bound("quaternion q").ok);
  std::string sixteen, seventeen;
  for (int i = 0; i < 17; i++) {
    std::string piece = (i ? "," : "") + std::string("int p") + std::to_string(i);
    if (i < 16) sixteen += piece;
    seventeen += piece;
  }
  Bound ok16(sixteen.c_str());
  EXPECT_TRUE(ok16.ok);
  EXPECT_EQ(ok16.f->nparams, 16);
  CleanDebug();
  Bound no17(seventeen.c_str());
  EXPECT_FALSE(no17.ok);
  EXPECT_EQ(no17.f->nparams, 0);
  EXPECT_EQ(DebugCount(), 1);
  CleanDebug();
}

TEST(Parameters, EveryRegistryPrototype) {
  Program program;
  std::map<int, int> by_type;  // type code (7 + structure) -> parameters
  int rows = 0, refused = 0;
  for (int i = qor::registry::section2_start(); Translate[i].kind != TR_END; i++) {
    const char* proto = Translate[i].name;
    const char* open = strchr(proto, '(');
    const char* close = strrchr(proto, ')');
    ASSERT_TRUE(open && close) << proto;
    std::string list(open + 1, close - open - 1);
    rows++;
    if (list.empty() || list == "...") continue;
    Fonction* f = new Fonction;
    f->program = &program;
    f->CloneRSS(&program);
    if (!f->TraitementDefinitionDeParametres(f, list.c_str())) {
      refused++;
      ADD_FAILURE() << proto;
    }
    for (int p = 0; p < f->nparams; p++) {
      const Variable& v = f->params[p];
      by_type[v.type == VAR_STRUCT ? 10 + v.structure : v.type]++;
    }
    delete f;
  }
  EXPECT_EQ(rows, 2992);
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(by_type[VAR_INT], 3559);  // setStatus takes its status
  EXPECT_EQ(by_type[VAR_FLOAT], 1538);
  EXPECT_EQ(by_type[VAR_TEXT], 621);
  EXPECT_EQ(by_type[10], 936);  // vector
  EXPECT_EQ(by_type[11], 64);   // matrix
  EXPECT_EQ(by_type[12], 16);   // pixel
}
