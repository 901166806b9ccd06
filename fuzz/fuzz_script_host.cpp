// Whole scripts through the command-line host's path: compiled as the
// scene loader wraps them, started, OPEN, two frames of LOOP and CLOSE run
// through the bytecode, then released. A statement budget ends scripts
// that loop forever; includes are read from an empty folder. The scene
// folder holds "data.bin", the first byte's count of the bytes after it:
// the file built-ins read it into named variables (the rest is the script).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "script/runtime/script_host.h"

namespace {

constexpr int64_t STATEMENT_BUDGET = 20000;

const std::string& scene_folder() {
  static const std::string folder = [] {
    std::string d = "/tmp/fuzz_script_host_" + std::to_string(getpid());
    mkdir(d.c_str(), 0700);
    return d;
  }();
  return folder;
}

bool write_data(const uint8_t* data, size_t n) {
  FILE* f = fopen((scene_folder() + "/data.bin").c_str(), "wb");
  if (!f) return false;
  const bool ok = fwrite(data, 1, n, f) == n;
  return fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 16384) return 0;
  const size_t n = data[0] < size - 1 ? data[0] : size - 1;
  if (!write_data(data + 1, n)) return 0;
  ScriptHostOptions options;
  options.frames = 2;
  options.include_folder = "/nonexistent-include-folder";
  options.globals = {"a", "b", "t"};
  options.budget = STATEMENT_BUDGET;
  options.root = scene_folder();
  ScriptHostRun(std::string(reinterpret_cast<const char*>(data + 1 + n), size - 1 - n), options);
  return 0;
}
