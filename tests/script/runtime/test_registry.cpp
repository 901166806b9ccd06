// The registry's layout, every prototype against the grammar the compiler
// reads, the bindings of the named rows, and the staged built-ins.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "runtime_test_util.h"
#include "script/compiler/owned_prototypes.h"
#include "script/runtime/hooks.h"
#include "script/runtime/registry.h"
#include "script/runtime/runtime.h"
#include "script/runtime/script_globals.h"

namespace {

using qor::registry::builtin_name;
using qor::registry::find_builtin;
using qor::registry::find_named;

std::string name_of(const TranslationVars& r) {
  char buf[128];
  EXPECT_TRUE(builtin_name(r.name, buf, sizeof buf)) << r.name;
  return buf;
}

std::vector<const TranslationVars*> builtins() {
  std::vector<const TranslationVars*> rows;
  for (int i = qor::registry::section2_start(); Translate[i].kind != TR_END; i++)
    rows.push_back(&Translate[i]);
  return rows;
}

int callbacks_set(const TranslationVars& r) {
  return (r.fn_int != nullptr) + (r.fn_float != nullptr) + (r.fn_program != nullptr);
}

bool is_null_row(const TranslationVars& r) {
  return !r.target_int && !r.target_float && callbacks_set(r) == 0;
}

// The parameter types in the order the compiler tries them.
const char* const kTypeWords[] = {"int ",    "string ", "char* ",  "char * ", "char *",
                                  "char*",   "float ",  "vector ", "pixel ",  "matrix "};

std::string type_of(const std::string& param) {
  for (const char* w : kTypeWords)
    if (param.find(w) != std::string::npos) {
      std::string t = w;
      while (!t.empty() && t.back() == ' ') t.pop_back();
      if (t.rfind("char", 0) == 0 || t == "string") return "char*";
      return t;
    }
  return "";
}

TEST(Registry, LayoutOfTheTwoSections) {
  const TranslationVars& p = Translate[0];
  EXPECT_EQ(p.kind, TR_INT);
  EXPECT_STREQ(p.name, "");
  EXPECT_TRUE(is_null_row(p));

  int ints = 0, floats = 0, i = 1;
  for (; Translate[i].kind != TR_END; i++) {
    const TranslationVars& r = Translate[i];
    ASSERT_TRUE(r.kind == TR_INT || r.kind == TR_FLOAT) << i;
    ints += r.kind == TR_INT;
    floats += r.kind == TR_FLOAT;
    EXPECT_EQ(r.kind == TR_INT, r.target_int != nullptr) << r.name;
    EXPECT_EQ(r.kind == TR_FLOAT, r.target_float != nullptr) << r.name;
    EXPECT_EQ(callbacks_set(r), 0) << r.name;
  }
  EXPECT_EQ(ints, 189);
  EXPECT_EQ(floats, 9);
  EXPECT_EQ(qor::registry::section1_count(), 198);
  // A section-1 index travels through compiled code as one non-zero byte.
  EXPECT_LE(i - 1, 255);
  EXPECT_EQ(Translate[i].name, nullptr);
  EXPECT_TRUE(is_null_row(Translate[i]));

  EXPECT_EQ(qor::registry::section2_start(), i + 1);
  std::map<std::string, int> kinds;
  for (const TranslationVars* r : builtins()) {
    ASSERT_EQ(r->kind, TR_BUILTIN);
    ASSERT_EQ(callbacks_set(*r), 1) << r->name;
    EXPECT_FALSE(r->target_int || r->target_float) << r->name;
    kinds[r->fn_int ? "int" : r->fn_float ? "float" : "program"]++;
  }
  EXPECT_EQ(kinds["int"], 2711);
  EXPECT_EQ(kinds["float"], 214);
  EXPECT_EQ(kinds["program"], 67);
  int end = qor::registry::section2_start() + 2992;
  EXPECT_EQ(Translate[end].kind, TR_END);
  EXPECT_TRUE(is_null_row(Translate[end]));
  EXPECT_EQ(TRANSLATE_ROWS, end + 1);
  EXPECT_EQ(ClassPlayRender[0].kind, TR_END);
  EXPECT_EQ(ClassPlayAnim[0].kind, TR_END);
}

TEST(Registry, EveryPrototypeFollowsTheGrammar) {
  std::set<std::string> names;
  std::map<std::string, int> types;
  int variadic = 0;
  size_t longest = 0;
  for (const TranslationVars* r : builtins()) {
    std::string proto = r->name;
    SCOPED_TRACE(proto);
    longest = std::max(longest, proto.size());
    ASSERT_LT(proto.size(), 512u);
    std::string ret = proto.substr(0, proto.find(' '));
    // The return word agrees with the slot; program built-ins answer an int.
    EXPECT_EQ(ret, r->fn_float ? "float" : "int");
    size_t open = proto.find('('), close = proto.rfind(')');
    ASSERT_NE(open, std::string::npos);
    ASSERT_EQ(close, proto.size() - 1);
    EXPECT_NE(proto[open - 1], ' ');
    std::string name = name_of(*r);
    EXPECT_EQ(proto.substr(ret.size() + 1, open - ret.size() - 1), name);
    EXPECT_TRUE(names.insert(name).second) << "repeated name " << name;
    std::string list = proto.substr(open + 1, close - open - 1);
    if (list.empty()) continue;
    if (list == "...") {
      variadic++;
      continue;
    }
    EXPECT_EQ(list.find(", "), std::string::npos);
    int count = 0;
    size_t start = 0;
    while (true) {
      size_t comma = list.find(',', start);
      std::string param = list.substr(start, comma - start);
      std::string t = type_of(param);
      EXPECT_FALSE(t.empty()) << "untyped parameter " << param;
      types[t]++;
      count++;
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    EXPECT_LE(count, 16);
  }
  EXPECT_EQ(names.size(), 2992u);
  EXPECT_EQ(variadic, 33);
  EXPECT_EQ(longest, 162u);
  EXPECT_EQ(types["int"], 3559);  // setStatus takes its status
  EXPECT_EQ(types["float"], 1538);
  EXPECT_EQ(types["vector"], 936);
  EXPECT_EQ(types["char*"], 621);
  EXPECT_EQ(types["matrix"], 64);
  EXPECT_EQ(types["pixel"], 16);
}

TEST(Registry, TheCompilersParameterReaderAcceptsEveryPrototype) {
  auto program = std::make_unique<Program>();
  int checked = 0;
  for (const TranslationVars* r : builtins()) {
    std::string proto = r->name;
    std::string list = proto.substr(proto.find('(') + 1, proto.size() - proto.find('(') - 2);
    if (list.empty() || list == "...") continue;
    auto f = std::make_unique<Fonction>();
    f->program = program.get();
    ASSERT_TRUE(program->TraitementDefinitionDeParametres(f.get(), list.c_str())) << proto;
    int commas = 0;
    for (char c : list) commas += c == ',';
    EXPECT_EQ(f->nparams, commas + 1) << proto;
    for (int i = 0; i < f->nparams; i++) EXPECT_NE(f->params[i].type, VAR_UNSET) << proto;
    checked++;
  }
  EXPECT_GT(checked, 2500);
}

// The table generated with the registry holds what the compiler reads from
// the rows themselves: every built-in's name and parameter records, and
// look-ups by name that answer the first row of a name.
TEST(Registry, PrototypesReadAheadEqualTheOnesReadFromTheRows) {
  auto program = std::make_unique<Program>();
  ScriptOwnedPrototypes eager;
  ScriptReadPrototypes(program.get(), Translate, eager);
  const ScriptPrototypeTable& ahead = TranslatePrototypes;
  const ScriptPrototypeTable& read = eager.table;
  ASSERT_EQ(ahead.rows, Translate);
  ASSERT_EQ(ahead.nprototypes, read.nprototypes);
  ASSERT_EQ(ahead.nprototypes, static_cast<int>(builtins().size()));
  for (int k = 0; k < ahead.nprototypes; k++) {
    const ScriptPrototype& a = ahead.prototypes[k];
    const ScriptPrototype& r = read.prototypes[k];
    const std::string name = ahead.pool + a.name;
    const char* row = Translate[qor::registry::section2_start() + k].name;
    ASSERT_EQ(name, std::string(read.pool + r.name)) << row;
    EXPECT_EQ(name, name_of(Translate[qor::registry::section2_start() + k]));
    EXPECT_EQ(a.variadic, r.variadic) << row;
    ASSERT_EQ(a.nparams, r.nparams) << row;
    for (int i = 0; i < a.nparams; i++) {
      const ScriptPrototypeParam& pa = ahead.params[a.first_param + i];
      const ScriptPrototypeParam& pr = read.params[r.first_param + i];
      EXPECT_EQ(pa.type, pr.type) << row << " #" << i;
      EXPECT_EQ(pa.structure, pr.structure) << row << " #" << i;
      EXPECT_EQ(pa.length, pr.length) << row << " #" << i;
      EXPECT_EQ(pa.shared_text, pr.shared_text) << row << " #" << i;
      EXPECT_STREQ(ahead.pool + pa.name, read.pool + pr.name) << row << " #" << i;
    }
    const int first = ScriptFindPrototype(ahead, name.c_str());
    EXPECT_EQ(first, ScriptFindPrototype(read, name.c_str())) << row;
    EXPECT_LE(first, k) << row;
    EXPECT_EQ(find_builtin(name.c_str()), qor::registry::section2_start() + first) << row;
  }
  for (int i = 0; Translate[i].kind != TR_END; i++) {
    int first = 0;
    while (strcmp(Translate[first].name, Translate[i].name) != 0) first++;
    EXPECT_EQ(ScriptFindConstant(ahead, Translate[i].name), first) << Translate[i].name;
    EXPECT_EQ(ScriptFindConstant(read, Translate[i].name), first) << Translate[i].name;
  }
  for (const char* unknown : {"noSuchBuiltin", "PI2", "setobjectposition", ""}) {
    EXPECT_EQ(ScriptFindPrototype(ahead, unknown), -1) << unknown;
    EXPECT_EQ(find_builtin(unknown), -1) << unknown;
  }
  EXPECT_EQ(ScriptFindConstant(ahead, "NoSuchConstant"), -1);
  EXPECT_EQ(ScriptPrototypeTableFor(Translate), &ahead);
}

TEST(Registry, RowsThatTellTheRules) {
  const char* const fixed[] = {
      "int resetMaterialShaderContext(int n)",   "int setVertex(int n,vector v)",
      "int interface(int n,int value,int do,char * s)", "float distanceToAdded(int add,vector v)",
      "int getAddedMatrix(int n,matrix m)",      "int getWorldMatrix(int n,matrix m)",
      "int secondarySceneSetMatrix(int n,matrix value)", "float getWorldMaxY(int n)",
      "float getAddedMaxY(int n)",               "int getAddedFieldi(int add,char * prm)",
      "int menuBarAppendSubMenu(int menu,int sub,char* txt)",
      "int QuadBlendZNoMapNoTex(int x,int y,float z,int w,int h)",
      "int quadBlendZNoMapNoTex(int x,int y,float z,int w,int h)",
      "int mod(int n,int m)",                    "int rand(int range)",
      "float executeCodeFloat(...)",             "float getDPlane(int wo,int np)",
      "int executeFunction(...)",                "float getDT()",
  };
  for (const char* proto : fixed) {
    char name[64];
    ASSERT_TRUE(builtin_name(proto, name, sizeof name));
    int i = find_builtin(name);
    ASSERT_GE(i, 0) << name;
    EXPECT_STREQ(Translate[i].name, proto);
  }
  // Registry order: the first and last names, aliases each on their own row.
  int first = qor::registry::section2_start();
  EXPECT_EQ(name_of(Translate[first]), "resetTIMEDT");
  EXPECT_EQ(name_of(Translate[first + 2991]), "AstarPopBank");
  EXPECT_EQ(find_builtin("Pad") - find_builtin("pad"), 11);
  // An alias without its own prototype takes its twin's parameter list.
  for (auto [a, b] : {std::pair{"focusXYZ", "FocusXYZ"}, std::pair{"mouseOff", "MouseOff"},
                      std::pair{"norme", "norm"}, std::pair{"stopAnim", "StopAnim"}}) {
    EXPECT_STREQ(strchr(Translate[find_builtin(a)].name, '('),
                 strchr(Translate[find_builtin(b)].name, '('))
        << a;
  }
  EXPECT_TRUE(Translate[find_builtin("netrecv")].fn_program);
  EXPECT_TRUE(Translate[find_builtin("bubbleSort")].fn_program);
  EXPECT_EQ(find_builtin("PI"), -1);
  EXPECT_EQ(find_named("rand"), -1);
  EXPECT_EQ(find_named(""), -1);  // the placeholder matches no name
}

TEST(Registry, NamedRowsBindTheEngineGlobals) {
  struct IntCase {
    const char* name;
    int32_t* global;
    int32_t value;
  };
  const IntCase ints[] = {
      {"WRITEOFF", &iWRITEOFF, 17},    {"LESS", &iLESS, 256},
      {"DECREMENTSAT", &ia15, 33},     {"POSITION", &LISTPOS, 17},
      {"KEY_MID", &VAR_K3, -102},      {"ESCAPE", &VAR_ESCAPE, 32},
      {"FUNCTION4", &VAR_FK4, 21},     {"MODULE", &VAR_MODULE, -666},
      {"TEXTURE_WHITE", &VAR_TEXTURE_WHITE, 1023}, {"NOISE", &NOISE, 999},
      {"PRIMARY", &sPRIMARY, 13},      {"SECONDARY21", &sSECONDARY21, 50058},
      {"MAINSCENE", &varMAINSCENE, -666}, {"ACTUALSCENE", &varACTUALSCENE, -1},
      {"BASIC", &BASIC_FONT, -1},      {"WATERBUMP", &VAR_MULTIPLE, 2},
      {"ALTGR", &VAR_ALTGR, 33},       {"READ", &FILE_READ, 2},
  };
  for (const IntCase& c : ints) {
    int i = find_named(c.name);
    ASSERT_GT(i, 0) << c.name;
    EXPECT_EQ(Translate[i].target_int, c.global) << c.name;
    EXPECT_EQ(*c.global, c.value) << c.name;
  }
  uint32_t pi_bits;
  memcpy(&pi_bits, &VAR_PI_VALUE, 4);
  EXPECT_EQ(pi_bits, 0x40490FDAu);
  EXPECT_EQ(Translate[find_named("PI")].target_float, &VAR_PI_VALUE);
  EXPECT_EQ(Translate[find_named("TEST_DOWN")].target_float, &INTERSECT_DOWN);
  EXPECT_EQ(INTERSECT_DOWN, 100.0f);
  EXPECT_EQ(Translate[find_named("TIME_DT")].target_float, &LEVELEDIT_TIME_DT);
  // Two names over one global.
  EXPECT_EQ(Translate[find_named("NURB")].target_float, Translate[find_named("FXYZ")].target_float);
  EXPECT_EQ(Translate[find_named("MULTIPLE")].target_int, Translate[find_named("WATERBUMP")].target_int);
  EXPECT_EQ(find_named("PI"), 1);
  EXPECT_EQ(find_named("ALTGR"), 198);
}

TEST(Registry, WritingANamedRowChangesTheGlobalForEveryReader) {
  // A script assignment writes through the row's target; every program and
  // the engine read the same global.
  int32_t* less = Translate[find_named("LESS")].target_int;
  *less = 5;
  EXPECT_EQ(iLESS, 5);
  EXPECT_EQ(*Translate[find_named("LESS")].target_int, 5);
  iLESS = 256;
  *Translate[find_named("NURB")].target_float = 2.5f;
  EXPECT_EQ(*Translate[find_named("FXYZ")].target_float, 2.5f);
  VAR_F = 0.0f;
}

TEST(Registry, StandInRowsAreRebound) {
  int32_t key = 7;
  EXPECT_EQ(*Translate[find_named("KEY")].target_int, 0);
  ASSERT_TRUE(qor::registry::rebind_int("KEY", &key));
  EXPECT_EQ(*Translate[find_named("KEY")].target_int, 7);
  float f = 1.0f;
  EXPECT_FALSE(qor::registry::rebind_float("KEY", &f));   // an int row
  EXPECT_FALSE(qor::registry::rebind_int("NOSUCHNAME", &key));
  EXPECT_FALSE(qor::registry::rebind_int("KEY", nullptr));
  ASSERT_TRUE(qor::registry::rebind_int("KEY", &standin_anim_key));
}

std::vector<std::string> registry_log;
void capture(const char*, qor::LogLevel, const char* line) { registry_log.push_back(line); }

TEST(Registry, StagedBuiltinsAnswerTheFailureValueAndLogOnce) {
  qor::set_log_sink(capture);
  registry_log.clear();
  staged_log_reset();
  EXPECT_EQ(rt_test::call_int("setObjectPosition", rt_test::ints({3})), -1);
  EXPECT_EQ(rt_test::call_int("setObjectPosition", rt_test::ints({3})), -1);
  EXPECT_EQ(rt_test::call_float("getZoomCamera"), 0.0f);
  std::vector<Variable> args(SCRIPT_MAX_PARAMS);
  EXPECT_EQ(Translate[find_builtin("netok")].fn_program(args.data(), nullptr), -1);
  EXPECT_EQ(Translate[find_builtin("netok")].fn_program(args.data(), nullptr), -1);
  std::vector<std::string> expected = {"built-in not available yet: setObjectPosition",
                                       "built-in not available yet: getZoomCamera",
                                       "built-in not available yet: netok"};
  EXPECT_EQ(registry_log, expected);
  qor::set_log_sink(nullptr);
}

TEST(Registry, BuiltinNameIsTheWordBeforeTheParenthesis) {
  struct Case {
    const char* proto;
    const char* name;
  };
  const Case cases[] = {
      {"int getDT()", "getDT"},
      {"int *ptr(int a)", "ptr"},
      {"int a=b(int a)", "b"},
      {"float\tx(int a)", "x"},
  };
  for (const Case& c : cases) {
    char buf[32];
    ASSERT_TRUE(builtin_name(c.proto, buf, sizeof buf)) << c.proto;
    EXPECT_STREQ(buf, c.name);
  }
  char small[4];
  EXPECT_FALSE(builtin_name("int toolong()", small, sizeof small));
  EXPECT_FALSE(builtin_name("no parenthesis", small, sizeof small));
}

}  // namespace

namespace {

int32_t bound_native(Variable* v) { return v[0].value_int * 2; }
float bound_float_native(Variable* v) { return v[0].value_float + 0.5f; }

TEST(Registry, LibrariesAboveBindTheirRowsByName) {
  int row = find_builtin("setXYZ");
  ASSERT_GE(row, 0);
  const TranslationVars saved = Translate[row];
  EXPECT_TRUE(qor::registry::builtin_staged(row));
  ASSERT_TRUE(qor::registry::bind_builtin("setXYZ", &qor::registry_rows::as_int<bound_native>));
  EXPECT_FALSE(qor::registry::builtin_staged(row)) << "a bound row is no longer staged";
  EXPECT_EQ(rt_test::call_int("setXYZ", rt_test::ints({21})), 42);
  EXPECT_FALSE(qor::registry::bind_builtin("noSuchBuiltin", &qor::registry_rows::as_int<bound_native>));
  EXPECT_FALSE(qor::registry::bind_builtin("setXYZ", static_cast<IntCallback>(nullptr)));
  Translate[row] = saved;

  int frow = find_builtin("getX");
  const TranslationVars fsaved = Translate[frow];
  EXPECT_TRUE(qor::registry::builtin_staged(frow));
  ASSERT_TRUE(qor::registry::bind_builtin("getX", &qor::registry_rows::as_float<bound_float_native>));
  EXPECT_FALSE(qor::registry::builtin_staged(frow));
  // Rows live from the start, a program row, and no built-in at all.
  EXPECT_FALSE(qor::registry::builtin_staged(find_builtin("mod")));
  EXPECT_TRUE(qor::registry::builtin_staged(find_builtin("netok")));
  EXPECT_FALSE(qor::registry::builtin_staged(1));
  EXPECT_FALSE(qor::registry::builtin_staged(-1));
  EXPECT_EQ(Translate[frow].fn_int, nullptr);
  EXPECT_EQ(rt_test::call_float("getX", rt_test::floats({1.0f})), 1.5f);
  Translate[frow] = fsaved;
}

}  // namespace
