// Scripts compiled, started and run through the session sequence.
#include <gtest/gtest.h>

#include <string>

#include "script/runtime/script_session.h"

namespace {

Variable* global(ScriptProgram& s, const char* name) {
  int i = s.program ? s.program->QuelleVariableGlobale(name) : -1;
  return i >= 0 ? &s.program->globals[i] : nullptr;
}

TEST(Session, OpenLoopCloseRunThroughBlocks) {
  ScriptProgram s;
  bool ok = ScriptCompile(
      "int n;\nfloat x;\nint OPEN()\n{\nn = 5;\nx = 0.5;\n}\n"
      "int LOOP()\n{\nn = n + 1;\nx = x * 2;\n}\nint CLOSE()\n{\nn = 0 - n;\n}\n",
      &s);
  for (auto& d : s.diagnostics) ADD_FAILURE() << d;
  ASSERT_TRUE(ok);
  ScriptStart(&s);
  ScriptRunOpen(&s);
  EXPECT_EQ(global(s, "n")->value_int, 5);
  for (int i = 0; i < 3; i++) ScriptRunLoop(&s);
  EXPECT_EQ(global(s, "n")->value_int, 8);
  EXPECT_FLOAT_EQ(global(s, "x")->value_float, 4.0f);
  ScriptRunClose(&s);
  EXPECT_EQ(global(s, "n")->value_int, -8);
  ScriptRelease(&s);
}

}  // namespace
