// Whole scripts through the command-line host's path: compiled as the
// scene loader wraps them, started, OPEN, two frames of LOOP and CLOSE run
// through the bytecode, then released. A statement budget ends scripts
// that loop forever; includes are read from an empty folder. The scene
// folder holds "data.bin", the first byte's count of the bytes after it:
// the file built-ins read it into named variables (the rest is the script).
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz_files.h"
#include "script/runtime/script_host.h"

namespace {

constexpr int64_t STATEMENT_BUDGET = 20000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 16384) return 0;
  const size_t n = data[0] < size - 1 ? data[0] : size - 1;
  const std::string file = fuzz::write_file("data.bin", data + 1, n);
  ScriptHostOptions options;
  options.frames = 2;
  options.include_folder = "/nonexistent-include-folder";
  options.globals = {"a", "b", "t"};
  options.budget = STATEMENT_BUDGET;
  options.root = fuzz::scratch_dir();
  ScriptHostRun(std::string(reinterpret_cast<const char*>(data + 1 + n), size - 1 - n), options);
  // Whatever the script wrote in the scene folder goes with the input.
  std::error_code ignored;
  for (const auto& e : std::filesystem::directory_iterator(fuzz::scratch_dir(), ignored))
    std::filesystem::remove_all(e.path(), ignored);
  return 0;
}
