// Whole scripts run through the command-line host's path three times, on
// the bytecode, on native code and on the trees: the three runs must print
// the same diagnostics, every global after OPEN and after the frames, and
// the same fault record with its function and line, a budget's stop
// included. A difference stops the fuzzer with the three outputs.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/script_host_run.h"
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
  return 0;
}
