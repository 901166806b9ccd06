#pragma once
// The command-line script host's whole run, as a function so that the
// host program, its tests and the fuzz harness share it: compile a script
// text, print its diagnostics, start it, run OPEN, LOOP for a number of
// frames and CLOSE, print chosen globals and the fault record, release.
// As in the player, a script with diagnostics runs nothing.
#include <string>
#include <vector>

#include "script/compiler/program.h"

struct ScriptHostOptions {
  long frames = 1;
  std::vector<std::string> globals;  // printed after OPEN and after the frames
  bool all_globals = false;          // print every global instead, in declaration order
  std::string include_folder = ".";  // where #include reads files
  int64_t budget = -1;               // statements per call, -1 for no limit
  // The scene folder the file built-ins are confined to, as the player
  // sets it for a loaded scene; empty: none, so they refuse every name.
  std::string root;
  int backend = 1;                   // 0: native code (when installed), 1: bytecode, 2: trees
  double time_limit = 0;             // seconds one call of OPEN, LOOP or CLOSE may run, 0: none
};

struct ScriptHostResult {
  std::string output;
  // 0 without diagnostics and fault, else 1.
  int status = 0;
  bool read_stopped = false;
};

ScriptHostResult ScriptHostRun(const std::string& text, const ScriptHostOptions& options);

// "name type value" for the program's global of that name ("name absent"
// when there is none): ints in decimal, floats to 9 significant digits,
// arrays and structures whole, texts up to their NUL.
std::string ScriptHostDescribe(const Program* program, const char* name);

// The folder part of a path, "." when it has none.
std::string ScriptHostFolderOf(const char* path);
