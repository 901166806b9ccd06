// Whole scripts run through the command-line host's path three times, on
// the bytecode, on native code and on the trees, with a statement budget
// that ends scripts looping forever: the three runs must print the same
// diagnostics, every global after OPEN and after the frames, and the same
// fault record with its function and line. A difference stops the fuzzer
// with the three outputs.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "script/native/region.h"
#include "script/runtime/script_host.h"

namespace {

constexpr int64_t STATEMENT_BUDGET = 4000;

std::string run(const std::string& text, int backend) {
  ScriptHostOptions options;
  options.frames = 2;
  options.include_folder = "/nonexistent-include-folder";
  options.all_globals = true;
  options.budget = STATEMENT_BUDGET;
  options.backend = backend;
  return ScriptHostRun(text, options).output;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  ScriptNativeInstall();
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string bytecode = run(text, 1);
  const std::string native = run(text, 0);
  const std::string trees = run(text, 2);
  if (bytecode != native || bytecode != trees) {
    fprintf(stderr, "the back ends differ\n--- bytecode\n%s--- native\n%s--- trees\n%s", bytecode.c_str(),
            native.c_str(), trees.c_str());
    abort();
  }
  return 0;
}
