#pragma once
// A script program for the network built-in tests: globals and an OPEN
// body, compiled, given its network slot and run; globals read back by name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "script/compiler/fault.h"
#include "script/runtime/script_session.h"

namespace net_builtins_test {

struct Script {
  ScriptProgram s;
  ~Script() { ScriptRelease(&s); }
  void open(const std::string& globals, const std::string& body, int slot = 0) {
    bool ok = ScriptCompile(globals + "int OPEN()\n{\n" + body + "}\nint LOOP()\n{\n}\nint CLOSE()\n{\n}\n", &s);
    for (auto& d : s.diagnostics) ADD_FAILURE() << d;
    ASSERT_TRUE(ok);
    s.program->net_slot = slot;
    ScriptStart(&s);
    ScriptRunOpen(&s);
  }
  // Runs a further function of the program (declared in its globals).
  void call(const char* name) {
    Fonction* f = nullptr;
    for (int i = 0; i < s.program->nuser_functions; i++)
      if (strcmp(s.program->ftable[i]->name, name) == 0) f = s.program->ftable[i];
    ASSERT_NE(f, nullptr) << name;
    function_in_execution = f;
    f->intExecute(nullptr, nullptr);
  }
  Variable& var(const char* name) {
    int i = s.program->QuelleVariableGlobale(name);
    EXPECT_GE(i, 0) << name;
    return s.program->globals[i >= 0 ? i : 0];
  }
  int global(const char* name) { return var(name).value_int; }
};

}  // namespace net_builtins_test
