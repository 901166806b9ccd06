#pragma once
// Compiling, starting, running and releasing one script program: the one
// sequence the scene's script start and the command-line host share.
//
//   ScriptProgram s;
//   ScriptCompile(text, &s);          // wrapped as the scene loader does
//   if (!s.read_stopped) {
//     ScriptStart(&s);                // random position, lists, faults, globals
//     ScriptRunOpen(&s);              // OPEN through intExecute
//     ScriptRunLoop(&s);              // LOOP through floatExecute, each frame
//     ScriptRunClose(&s);             // CLOSE
//   }
//   ScriptRelease(&s);
#include <mutex>
#include <string>
#include <vector>

#include "script/compiler/program.h"

struct ScriptProgram {
  Program* program = nullptr;
  // Reading had to stop: the rest of the text was never read and the
  // program must not be started.
  bool read_stopped = false;
  // Prepare found LOOP.
  bool has_loop = false;
  // Statements one call of OPEN, LOOP, CLOSE or a parallel function may
  // run, -1 for no limit; ScriptStart hands it to the program.
  int64_t statement_budget = -1;
  // The diagnostics of reading and preparing, as the list keeps them.
  std::vector<std::string> diagnostics;
};

// The text the scene loader compiles: "{", line feed, the script, line
// feed, "}", line feed.
std::string ScriptWrap(const std::string& text);

// Reads and prepares the wrapped text with the registry Translate and the
// player's empty class table, collecting diagnostics in list mode (the
// list keeps them afterwards for getCodeError). A previous program of s is
// released first. Returns true when the text compiled without diagnostics.
// backend: 1 bytecode; 0 native code where the native back end is
// installed (ScriptNativeInstall), the bytecode elsewhere; 2 nothing
// compiled, every statement run on its trees.
enum { SCRIPT_BACKEND_NATIVE = 0, SCRIPT_BACKEND_BYTECODE = 1, SCRIPT_BACKEND_TREES = 2 };
bool ScriptCompile(const std::string& text, ScriptProgram* s, int backend = SCRIPT_BACKEND_BYTECODE);

// The compiler's diagnostics and back-end choice are process-wide: every
// compile (a script, a function compiled at run time, a surface formula)
// holds this lock, whatever thread it runs on.
std::mutex& ScriptCompileLock();

// The same into a program made by the caller (empty), appending the
// diagnostics. Compiles run one at a time: this may be called from any
// thread.
bool ScriptCompileInto(const std::string& text, Program* p, std::vector<std::string>* diagnostics,
                       int backend = SCRIPT_BACKEND_BYTECODE);

// The start of a script: random position 0, the scripts' linked lists
// freed, the run-time fault record cleared, every global back to its
// initial value, the statement budget set and the program no longer
// halted.
void ScriptStart(ScriptProgram* s);

// OPEN through Fonction::intExecute, LOOP through Fonction::floatExecute,
// CLOSE through Fonction::intExecute, after which the scripts' linked lists
// are freed; 0 when the program has no such function.
int ScriptRunOpen(ScriptProgram* s);
float ScriptRunLoop(ScriptProgram* s);
int ScriptRunClose(ScriptProgram* s);

// Releases and deletes the program.
void ScriptRelease(ScriptProgram* s);
