#pragma once
// Helpers every test binary shares: running commands and peer tools,
// reading files, and the skip that CI turns into a failure.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qor_test {

// Runs a shell command with its output thrown away; true when it exits 0.
bool run(const std::string& cmd);
// The same for a check whose answer cannot change while the process runs
// (whether a peer's modules import): run once, the answer remembered for
// the process's later calls with the same command. A peer's interpreter
// loading its modules costs a large part of a second each time.
bool run_once(const std::string& cmd);
// Whether Debian's Python finds every module named in `modules` (top-level
// names separated by spaces: "numpy scipy shapely"), without importing them:
// importing numpy or scipy costs a large part of a second, finding it a few
// milliseconds. The answer is remembered for the process, as run_once.
bool have_python_modules(const std::string& modules);
// Runs a shell command with its output shown; its exit status, -1 when it
// did not exit normally.
int run_status(const std::string& cmd);
// Runs a shell command; what it wrote on stdout, and its status as pclose
// gives it in `status` when asked (-1 when it did not run).
std::string run_output(const std::string& cmd, int* status = nullptr);
// `out` without its trailing newlines: a command's one value.
std::string without_trailing_newlines(std::string out);
// The same, without the trailing newlines: for commands that print one value.
std::string run_output_line(const std::string& cmd);
// True when `tool` is on the PATH.
bool have_tool(const char* tool);
// The whole file, or an empty result when it cannot be read.
std::string read_text(const std::string& path);
std::vector<uint8_t> read_bytes(const std::string& path);

// The processor time of the calling thread, or of the whole process (every
// thread, the pool's workers included), in seconds: a measure of work that
// a loaded machine does not stretch.
double thread_cpu_seconds();
double process_cpu_seconds();

// True when CI asks that a missing peer tool or GL driver fail the test
// instead of skipping it (QOR_NO_SKIPS=1), so a missing install step shows.
bool skips_fail();

// n values of next() (n at most 4), drawn last first. The arguments of a
// call are evaluated in an order each compiler chooses (GCC takes the last
// first); a fixture that fills a call's arguments from one random stream
// draws them through this, so that every compiler builds the same fixture.
template <class Next>
std::array<float, 4> DrawLastFirst(int n, Next next) {
  std::array<float, 4> v{};
  for (int i = n - 1; i >= 0; i--) v[i] = next();
  return v;
}

}  // namespace qor_test

// Skips the test for a missing peer tool or driver, or fails it in CI.
#define QOR_SKIP_OR_FAIL(why)                                                   \
  do {                                                                          \
    if (qor_test::skips_fail()) GTEST_FAIL() << (why) << " (QOR_NO_SKIPS is set)"; \
    else GTEST_SKIP() << (why);                                                 \
  } while (0)
