#pragma once
// A console reporter that also keeps each benchmark's real time in seconds,
// so a program can print ratios between its benchmarks after the run. With
// repetitions it keeps the best run: the machine is shared, and the least
// disturbed run is the one to compare.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/smoke.h"

class TimeReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> seconds;
  // The best real time in seconds of each run by its full name, arguments
  // included ("BM_Step/kind:1/workers:4/real_time").
  std::map<std::string, double> run_seconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Aggregate || r.error_occurred) continue;
      const std::string& name = r.run_name.function_name;
      const double t = r.GetAdjustedRealTime();
      if (!seconds.count(name) || t < seconds[name]) seconds[name] = t;
      const std::string full = r.benchmark_name();
      const double s = t / benchmark::GetTimeUnitMultiplier(r.time_unit);
      if (!run_seconds.count(full) || s < run_seconds[full]) run_seconds[full] = s;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Prints "what: ours, peer: peer/ours x" from two benchmarks' best times
  // in their own unit (milliseconds where the benchmarks say so); nothing
  // when either did not run.
  void PrintRatio(const char* what, const char* ours, const char* peer, const char* unit = "ms") const {
    const double a = Of(ours), b = Of(peer);
    if (a > 0 && b > 0) std::printf("  %-30s %9.1f %s ours, %9.1f %s peer: %.2fx\n", what, a, unit, b, unit, b / a);
  }
  // The best time of a benchmark, NaN when it did not run.
  double Of(const std::string& name) const {
    const auto it = seconds.find(name);
    return it == seconds.end() ? NAN : it->second;
  }
};

// Reads the benchmark options and runs the benchmarks, keeping their times.
inline void RunBenchmarks(int* argc, char** argv, TimeReporter& rep) {
  qor_bench::Initialize(argc, argv);
  qor_bench::RunSpecified(&rep);
}
