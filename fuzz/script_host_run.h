#pragma once
// The command-line host's run of a fuzzed script, as the harnesses that
// compare back ends make it: two frames, a statement budget that ends
// scripts looping forever, no include folder. A run without the budget
// (budget -1) has a time limit in its place.
#include <cstdint>
#include <string>
#include <vector>

#include "script/runtime/script_host.h"

namespace fuzz_script {

constexpr int64_t STATEMENT_BUDGET = 4000;
constexpr double UNBUDGETED_SECONDS = 10;

// The host's output for text on a back end (0 native code, 1 bytecode, 2
// trees), printing the globals named, or every global when none is.
inline std::string host_output(const std::string& text, int backend, const std::vector<std::string>& globals = {},
                               int64_t budget = STATEMENT_BUDGET) {
  ScriptHostOptions options;
  options.frames = 2;
  options.include_folder = "/nonexistent-include-folder";
  options.globals = globals;
  options.all_globals = globals.empty();
  options.budget = budget;
  if (budget < 0) options.time_limit = UNBUDGETED_SECONDS;
  options.backend = backend;
  return ScriptHostRun(text, options).output;
}

}  // namespace fuzz_script
