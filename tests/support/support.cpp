#include "tests/support/support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

namespace {

// Test binaries run side by side (suites of one binary, other binaries,
// other checkouts on the machine), and scratch files under fixed names in
// a shared /tmp would be overwritten by each other: every test process
// gets a scratch folder of its own as GoogleTest's TempDir(), removed when
// it ends. A folder given from outside (TEST_TMPDIR) is kept as it is.
struct ScratchFolder {
  std::string path;
  pid_t owner = getpid();
  ScratchFolder() {
    const char* given = std::getenv("TEST_TMPDIR");
    if (given && *given) return;
    char tmpl[] = "/tmp/qor-test-XXXXXX";
    if (!mkdtemp(tmpl)) return;
    path = std::string(tmpl) + "/";
    setenv("TEST_TMPDIR", path.c_str(), 1);
  }
  ~ScratchFolder() {
    // A forked child that exits must not take its parent's folder.
    if (path.empty() || getpid() != owner) return;
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};
ScratchFolder scratch_folder;

}  // namespace

namespace qor_test {

bool run(const std::string& cmd) { return std::system(("{ " + cmd + " ; } >/dev/null 2>&1").c_str()) == 0; }

bool run_once(const std::string& cmd) {
  static std::mutex lock;
  static std::map<std::string, bool> answers;
  std::lock_guard<std::mutex> hold(lock);
  const auto known = answers.find(cmd);
  if (known != answers.end()) return known->second;
  const bool ok = run(cmd);
  answers.emplace(cmd, ok);
  return ok;
}

bool have_python_modules(const std::string& modules) {
  return run_once(
      "/usr/bin/python3 -c 'import importlib.util, sys; "
      "sys.exit(0 if all(importlib.util.find_spec(m) for m in sys.argv[1:]) else 1)' " +
      modules);
}

std::string run_output(const std::string& cmd, int* status) {
  std::string out;
  if (status) *status = -1;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int rc = pclose(p);
  if (status) *status = rc;
  return out;
}

std::string without_trailing_newlines(std::string out) {
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

int run_status(const std::string& cmd) {
  const int rc = std::system(cmd.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string run_output_line(const std::string& cmd) { return without_trailing_newlines(run_output(cmd)); }

bool have_tool(const char* tool) { return run(std::string("command -v ") + tool); }

// The whole file, empty when it cannot be opened. A file of known size is
// read at once: the tests read pictures and numpy's outputs of megabytes,
// which copied a character at a time through stream iterators took seconds
// in the unoptimised test builds. A file without a size (a pipe) streams.
template <class Bytes>
static Bytes read_all(const std::string& path) {
  std::ifstream f(path, std::ios::binary | std::ios::ate);
  if (!f) return {};
  const std::streamoff size = f.tellg();
  f.seekg(0);
  if (size <= 0) return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  Bytes out(size_t(size), 0);
  f.read(reinterpret_cast<char*>(out.data()), size);
  out.resize(size_t(f.gcount()));
  return out;
}

std::string read_text(const std::string& path) { return read_all<std::string>(path); }

std::vector<uint8_t> read_bytes(const std::string& path) { return read_all<std::vector<uint8_t>>(path); }

bool skips_fail() {
  const char* v = std::getenv("QOR_NO_SKIPS");
  return v && std::strcmp(v, "1") == 0;
}

namespace {

double cpu_seconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

}  // namespace

double thread_cpu_seconds() { return cpu_seconds(CLOCK_THREAD_CPUTIME_ID); }
double process_cpu_seconds() { return cpu_seconds(CLOCK_PROCESS_CPUTIME_ID); }

}  // namespace qor_test
