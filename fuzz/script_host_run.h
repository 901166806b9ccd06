#pragma once
// The command-line host's run of a fuzzed script, as the harnesses that
// compare back ends make it: two frames, a statement budget that ends
// scripts looping forever, no include folder.
#include <cstdint>
#include <string>
#include <vector>

#include "script/runtime/script_host.h"

namespace fuzz_script {

constexpr int64_t STATEMENT_BUDGET = 4000;

// The host's output for text on a back end (0 native code, 1 bytecode, 2
// trees), printing the globals named, or every global when none is.
inline std::string host_output(const std::string& text, int backend, const std::vector<std::string>& globals = {}) {
  ScriptHostOptions options;
  options.frames = 2;
  options.include_folder = "/nonexistent-include-folder";
  options.globals = globals;
  options.all_globals = globals.empty();
  options.budget = STATEMENT_BUDGET;
  options.backend = backend;
  return ScriptHostRun(text, options).output;
}

}  // namespace fuzz_script
