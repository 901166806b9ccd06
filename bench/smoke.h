#pragma once
// Every benchmark program runs in one of two modes. Timed, the default: its
// full input, the times, its ratio against its peer and whether its aim
// holds. Smoke, with QOR_BENCH_SMOKE=1 (CI runs each program once so): a
// small input, one iteration of each benchmark, and each result compared
// with its peer's; a wrong result, or a benchmark that stopped with an
// error, makes the program exit with 1. A time never fails a run.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace qor_bench {

inline bool Smoke() {
  static const bool smoke = [] {
    const char* e = std::getenv("QOR_BENCH_SMOKE");
    return e && *e && std::strcmp(e, "0") != 0;
  }();
  return smoke;
}

// The full size when timed, the small one in a smoke run.
template <class T>
T Size(T full, T smoke) {
  return Smoke() ? smoke : full;
}

inline std::atomic<int> failures{0};

// Records the outcome of comparing a result with its peer's: a failure is
// printed with what was compared and makes the program's exit status 1.
// Returns `ok`.
inline bool Check(bool ok, const char* what, ...) __attribute__((format(printf, 2, 3)));
inline bool Check(bool ok, const char* what, ...) {
  if (ok) return true;
  failures++;
  std::va_list args;
  va_start(args, what);
  std::fputs("RESULT CHECK FAILED: ", stdout);
  std::vprintf(what, args);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  va_end(args);
  return false;
}

// Reads the benchmark options. A smoke run asks for one iteration of each
// benchmark (a benchmark's own fixed iteration count still holds): the flag
// goes before the caller's, so an explicit one given on the command line
// wins.
inline void Initialize(int* argc, char** argv) {
  static std::vector<char*> args;
  static char min_time[] = "--benchmark_min_time=0";
  args.assign(argv, argv + *argc);
  if (Smoke()) args.insert(args.begin() + (args.empty() ? 0 : 1), min_time);
  int n = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&n, args.data());
  *argc = 0;
  for (int i = 0; i < n; i++)
    if (args[i] != min_time) argv[(*argc)++] = args[i];
  argv[*argc] = nullptr;
}

// Passes every run on to the program's own reporter and counts the runs
// that stopped with an error (SkipWithError) as failed results.
class CheckedReporter : public benchmark::BenchmarkReporter {
 public:
  explicit CheckedReporter(benchmark::BenchmarkReporter* inner) : inner_(inner) {}
  bool ReportContext(const Context& context) override { return inner_->ReportContext(context); }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.error_occurred) Check(false, "%s: %s", r.benchmark_name().c_str(), r.error_message.c_str());
    inner_->ReportRuns(runs);
  }
  void Finalize() override { inner_->Finalize(); }

 private:
  benchmark::BenchmarkReporter* inner_;
};

// Runs the benchmarks the options select through `display` (the console
// when null), counting errored runs as failed results.
inline size_t RunSpecified(benchmark::BenchmarkReporter* display = nullptr) {
  std::unique_ptr<benchmark::BenchmarkReporter> console;
  if (!display) console.reset(display = benchmark::CreateDefaultDisplayReporter());
  CheckedReporter checked(display);
  return benchmark::RunSpecifiedBenchmarks(&checked);
}

// The program's exit status: 1 when a result check failed.
inline int Exit() {
  if (failures > 0) {
    std::printf("%d result check%s failed\n", failures.load(), failures == 1 ? "" : "s");
    return 1;
  }
  if (Smoke()) std::printf("smoke run: every result checked agrees with its peer\n");
  return 0;
}

}  // namespace qor_bench

// main() for a program whose benchmarks check their own results.
#define QOR_BENCH_MAIN()                     \
  int main(int argc, char** argv) {          \
    qor_bench::Initialize(&argc, argv);          \
    qor_bench::RunSpecified();                   \
    benchmark::Shutdown();                   \
    return qor_bench::Exit();                    \
  }
