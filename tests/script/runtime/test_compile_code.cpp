// Run-time compilation from compiled scripts: handles, recompilation,
// calls by handle with missing arguments, the error text and its bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "script/compiler/fault.h"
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
      "e3 = getCodeError(small);\n"
      "good = compileCode(\"k\", \"\", c1);\n"
      "e2 = getCodeError(err);\n"
      "n = executeCode(\"k\", \"\", c2);\n",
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

}  // namespace
