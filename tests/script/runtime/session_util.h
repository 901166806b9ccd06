#pragma once
// Compiling a script through the session sequence, every diagnostic a
// failure, and reading its globals by name.
#include <gtest/gtest.h>

#include <string>

#include "script/runtime/script_session.h"

namespace rt_test {

inline Variable* global(ScriptProgram& s, const char* name) {
  int i = s.program ? s.program->QuelleVariableGlobale(name) : -1;
  return i >= 0 ? &s.program->globals[i] : nullptr;
}

inline void compile(ScriptProgram& s, const std::string& text) {
  bool ok = ScriptCompile(text, &s);
  for (auto& d : s.diagnostics) ADD_FAILURE() << d;
  ASSERT_TRUE(ok);
}

}  // namespace rt_test
