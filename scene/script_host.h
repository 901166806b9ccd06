#pragma once
// How the scene runs its script program: compile a wrapped text, reset its
// globals, run OPEN, LOOP or CLOSE, wait for its parallel calls and release
// it. The compile-to-release sequence itself belongs to the script runtime;
// this is the scene's one doorway to it.
#include <string>

struct Program;
struct Fonction;

enum ScriptEntry { SCRIPT_OPEN, SCRIPT_LOOP, SCRIPT_CLOSE };

struct ScriptHostResult {
  Program* program = nullptr;  // kept also on failure: the caller releases it
  bool ok = false;             // compiled without errors and ready to start
  std::string diagnostics;     // the compile diagnostics, one line each
};

ScriptHostResult script_host_compile(const char* wrapped_text);
void script_host_reinit(Program* p);
Fonction* script_host_function(Program* p, ScriptEntry which);
void script_host_run(Program* p, ScriptEntry which);
void script_host_wait_parallels(Program* p);
void script_host_release(Program* p);
// Runs a script function (a drawing hook) with no arguments; nothing for null.
void script_host_call(Fonction* f);
