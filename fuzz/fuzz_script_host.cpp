// Whole scripts through the command-line host's path: compiled as the
// scene loader wraps them, started, OPEN, two frames of LOOP and CLOSE run
// through the bytecode, then released. A statement budget ends scripts
// that loop forever; includes are read from an empty folder.
#include <cstdint>
#include <string>

#include "script/runtime/script_host.h"

namespace {

constexpr int64_t STATEMENT_BUDGET = 20000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  ScriptHostOptions options;
  options.frames = 2;
  options.include_folder = "/nonexistent-include-folder";
  options.globals = {"a", "b", "t"};
  options.budget = STATEMENT_BUDGET;
  ScriptHostRun(std::string(reinterpret_cast<const char*>(data), size), options);
  return 0;
}
