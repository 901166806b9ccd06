// Whole scripts run through the command-line host's path twice, on the
// bytecode and on native code, with a statement budget that ends scripts
// looping forever: both runs must print the same globals, diagnostics and
// fault record. A difference stops the fuzzer with both outputs.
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
  options.globals = {"a", "b", "c", "t", "u", "s", "n", "x", "r"};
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
  if (bytecode != native) {
    fprintf(stderr, "bytecode and native code differ\n--- bytecode\n%s--- native\n%s", bytecode.c_str(), native.c_str());
    abort();
  }
  return 0;
}
