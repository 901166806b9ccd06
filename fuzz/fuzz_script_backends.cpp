// Whole scripts run through the command-line host's path three times, on
// the bytecode, on native code and on the trees: the three runs must print
// the same diagnostics, every global after OPEN and after the frames, and
// the same fault record with its function and line, a budget's stop
// included. A script that ends inside the budget runs once more on native
// code without one, where the native loop routines run (a budget needs
// every statement counted, so under one the executor runs those loops),
// and must print what the bytecode printed. A difference stops the fuzzer
// with the outputs.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/script_host_run.h"
#include "script/compiler/fault.h"
#include "script/native/region.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  ScriptNativeInstall();
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string bytecode = fuzz_script::host_output(text, 1);
  const std::string native = fuzz_script::host_output(text, 0);
  const std::string trees = fuzz_script::host_output(text, 2);
  if (bytecode != native || bytecode != trees) {
    fprintf(stderr, "the back ends differ\n--- bytecode\n%s--- native\n%s--- trees\n%s", bytecode.c_str(),
            native.c_str(), trees.c_str());
    abort();
  }
  if (bytecode.find(SCRIPT_FAULT_BUDGET) != std::string::npos) return 0;
  const std::string unbudgeted = fuzz_script::host_output(text, 0, {}, -1);
  if (unbudgeted != bytecode) {
    fprintf(stderr, "native code without a budget differs\n--- bytecode\n%s--- native without a budget\n%s",
            bytecode.c_str(), unbudgeted.c_str());
    abort();
  }
  return 0;
}
