// Whole scripts run through the command-line host's path twice, on the
// bytecode and on native code, with a statement budget that ends scripts
// looping forever: both runs must print the same globals, diagnostics and
// fault record. A difference stops the fuzzer with both outputs.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/script_host_run.h"
#include "script/native/region.h"

namespace {

std::string run(const std::string& text, int backend) {
  return fuzz_script::host_output(text, backend, {"a", "b", "c", "t", "u", "s", "n", "x", "r"});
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
