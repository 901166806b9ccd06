// Run-time compilation from compiled scripts: handles, recompilation,
// calls by handle with missing arguments, the error text and its bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "script/compiler/fault.h"
#include "script/runtime/registry.h"
#include "script/runtime/script_session.h"
#include "session_util.h"

namespace {

using rt_test::global;

int gi(ScriptProgram& s, const char* name) { return global(s, name)->value_int; }

// The code texts reach the script through text variables c0, c1 ... (a
// quoted text in a statement ends at its first ';').
struct CompileCode : ::testing::Test {
  ScriptProgram s;
  void run(const std::string& globals, const std::string& open, const std::vector<std::string>& codes = {}) {
    std::string texts;
    for (size_t k = 0; k < codes.size(); k++) texts += "char c" + std::to_string(k) + "[17000];\n";
    bool ok = ScriptCompile(texts + globals + "int OPEN()\n{\n" + open + "}\nint LOOP()\n{\n}\nint CLOSE()\n{\n}\n", &s);
    for (auto& d : s.diagnostics) ADD_FAILURE() << d;
    ASSERT_TRUE(ok);
    ScriptStart(&s);
    for (size_t k = 0; k < codes.size(); k++)
      std::memcpy(global(s, ("c" + std::to_string(k)).c_str())->text, codes[k].c_str(), codes[k].size() + 1);
    ScriptRunOpen(&s);
  }
  void TearDown() override {
    ScriptRelease(&s);
    ScriptFaultReset();
  }
};

TEST_F(CompileCode, HandlesCallsAndRecompilation) {
  run("int h;\nint h2;\nint r;\nint r2;\nint r3;\nint x;\nint y;\n",
      "h = compileCode(\"f\", \"int a,int b\", c0);\n"
      "r = executeFunc(h, 2, 3);\n"
      "h2 = compileCode(\"f\", \"int a,int b\", c1);\n"
      "r2 = executeFunc(h2, 4, 5);\n"
      "r3 = executeFunc(h, 7);\n"
      "x = executeFunc(666, 1, 2);\n"
      "y = executeFunc(5, 1, 2);\n",
      {"return a+b;\n", "return a*b;\n"});
  const int h = gi(s, "h");
  EXPECT_GE(h, 65536);
  EXPECT_EQ(s.program->FunctionAt(h - 65536)->name, std::string("f"));
  EXPECT_EQ(gi(s, "r"), 5);
  EXPECT_EQ(gi(s, "h2"), h);   // found, not compiled again
  EXPECT_EQ(gi(s, "r2"), 9);   // the first body runs
  EXPECT_EQ(gi(s, "r3"), 7);   // the missing argument is 0
  EXPECT_EQ(gi(s, "x"), 0);
  EXPECT_EQ(gi(s, "y"), 0);
}

TEST_F(CompileCode, FailuresLeaveTheProgramAndSetTheErrorText) {
  run("int bad;\nint e1;\nint e2;\nint good;\nint n;\nchar err[512];\nchar small[6];\nint e3;\n",
      "bad = compileCode(\"g\", \"\", c0);\n"
      "e1 = getCodeError(err);\n"
      "good = compileCode(\"k\", \"\", c1);\n"
      "e2 = getCodeError(err);\n"
      "n = executeCode(\"k\", \"\", c2);\n"
      // Last: the cut copy records its fault, which ends the call.
      "compileCode(\"g\", \"\", c0);\n"
      "e3 = getCodeError(small);\n",
      {"zork = nowhere + 1;\n", "return 4;\n", "return 5;\n"});
  EXPECT_EQ(gi(s, "bad"), 666);
  EXPECT_EQ(gi(s, "e1"), 1);
  EXPECT_NE(std::string(global(s, "small")->text).size(), 0u);
  EXPECT_LT(std::string(global(s, "small")->text).size(), 6u);  // cut at its capacity
  EXPECT_EQ(gi(s, "e3"), 1);
  EXPECT_GE(gi(s, "good"), 65536);
  EXPECT_EQ(gi(s, "e2"), 0);
  EXPECT_STREQ(global(s, "err")->text, "");
  EXPECT_EQ(gi(s, "n"), 4);  // k exists: runs, is not recompiled
  EXPECT_EQ(s.program->FunctionPosition("g"), -1);
}

TEST_F(CompileCode, ExecuteCodeCompilesOnceAndRefusesLongBodies) {
  std::string body(16380, ' ');
  body.replace(0, 9, "return 1;");
  run("int a;\nint b;\n",
      "a = executeCode(\"m\", \"int q\", c0, 4);\n"
      "b = executeCode(\"m\", \"int q\", c1, 6);\n",
      {"return q*10;\n", "return 0;\n"});
  EXPECT_EQ(gi(s, "a"), 40);
  EXPECT_EQ(gi(s, "b"), 60);
  ScriptRelease(&s);
  run("int c;\nint e;\nchar err[256];\n", "c = compileCode(\"long\", \"\", c0);\ne = getCodeError(err);\n", {body});
  EXPECT_EQ(gi(s, "c"), 666);
  EXPECT_EQ(gi(s, "e"), 1);
  EXPECT_NE(std::string(global(s, "err")->text).find("too long"), std::string::npos);
}

// Code compiled while the script runs has no program text around it: a
// #define or #include line in it is refused, not passed over.
TEST_F(CompileCode, DirectivesInCodeAreRefused) {
  run("int h;\nint e;\nchar err[512];\n", "h = compileCode(\"d\", \"\", c0);\ne = getCodeError(err);\n",
      {"#define N 2\nreturn N;\n"});
  EXPECT_EQ(gi(s, "h"), 666);
  EXPECT_EQ(gi(s, "e"), 1);
  EXPECT_NE(std::string(global(s, "err")->text).find("#define inside a function is not read"), std::string::npos)
      << global(s, "err")->text;
}

int made_bindings(const Program* p) {
  int made = 0;
  for (int k = 0; k < p->nbindings; k++) made += p->ftable[p->binding_base + k] != nullptr;
  return made;
}

// Function positions are those of a table with every binding made ahead:
// the user functions in the order read, one place per registry built-in
// (a repeated name answering its first row, a user function hiding a
// built-in of its name), then the functions compiled at run time. A
// binding that only run-time code names is made when that code is
// compiled.
TEST_F(CompileCode, PositionsAreTheEagerTablesAndRunTimeCodeMakesItsBindings) {
  run("int h;\nint r;\nint rand(int n)\n{\nreturn 100;\n}\nint helper()\n{\nreturn 2;\n}\n",
      "r = helper();\nh = compileCode(\"late\", \"int a\", c0);\nr = r + executeFunc(h, 17);\n",
      {"return mod(a, 5) + rand(0);\n"});
  Program* p = s.program;
  EXPECT_EQ(gi(s, "r"), 2 + 2 + 100);  // the user's rand hides the built-in
  const int user = p->binding_base;
  ASSERT_EQ(p->nbindings, TranslatePrototypes.nprototypes);
  EXPECT_LT(p->FunctionPosition("rand"), user);
  EXPECT_LT(p->FunctionPosition("helper"), user);
  const int late = p->binding_base + p->nbindings;
  EXPECT_EQ(p->FunctionPosition("late"), late);
  EXPECT_EQ(gi(s, "h"), 65536 + late);
  for (int k = 0; k < p->nbindings; k++) {
    const char* name = TranslatePrototypes.pool + TranslatePrototypes.prototypes[k].name;
    int want = p->binding_base + ScriptFindPrototype(TranslatePrototypes, name);
    for (int u = 0; u < user; u++)
      if (std::strcmp(p->ftable[u]->name, name) == 0) want = u;
    ASSERT_EQ(p->FunctionPosition(name), want) << name;
  }
  // mod was named only by the code compiled at run time.
  const int mod = p->binding_base + ScriptFindPrototype(TranslatePrototypes, "mod");
  ASSERT_NE(p->ftable[mod], nullptr);
  EXPECT_STREQ(p->ftable[mod]->name, "mod");
  EXPECT_EQ(p->ftable[mod]->call_type, CALL_INT);
  EXPECT_EQ(p->ftable[mod]->nparams, 2);
  EXPECT_EQ(p->fn_open->QuelleFonctionFromPtr(p->ftable[mod]), mod);
  EXPECT_EQ(p->ftable[p->binding_base + ScriptFindPrototype(TranslatePrototypes, "getZoomCamera")], nullptr);
}

// A program that named no built-in has none made and releases cleanly.
TEST_F(CompileCode, AProgramThatMadeNoBindingReleases) {
  run("int g;\n", "g = 3;\n");
  EXPECT_EQ(made_bindings(s.program), 0);
  EXPECT_EQ(gi(s, "g"), 3);
  ScriptRelease(&s);
  EXPECT_EQ(s.program, nullptr);
  run("int g;\n", "g = mod(7, 4);\n");
  EXPECT_EQ(made_bindings(s.program), 1);
  EXPECT_EQ(gi(s, "g"), 3);
}

}  // namespace
