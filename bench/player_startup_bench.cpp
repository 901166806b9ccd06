// The player's start as a user meets it: QORPlayer --headless from the
// start of the process to the line that reports its first frame, on the
// demo package and on a scene of two shapes (the test package: a world box
// and an added box), with the threads running then and the peak resident
// memory of a one-frame run, on four cores with four rasteriser threads.
// The peer: demo_direct, which builds the same room in memory and draws
// its first frame straight through the 3D API, from its start to its end.
// The aims: the first frame under 1.5 s, no more than the threads the scene
// uses. Prints the start-up against that aim and against the peer, and the
// two-shape start against the demo's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/player_process.h"
#include "bench/time_reporter.h"
#include "tests/player/test_package.h"

// Times are kept in seconds (Unit(kSecond)) for the ratios printed at the end.

namespace {

constexpr double kAimSeconds = 1.5;

std::string two_shapes() {
  static const std::string path = [] {
    const std::string p = (std::filesystem::temp_directory_path() / "qor_bench_two_shapes.qor").string();
    TestPackageOptions o;
    o.script = kEmptyScript;
    return WriteTestPackage(p, o) ? p : std::string();
  }();
  return path;
}

void start_to_first_frame(benchmark::State& state, const std::string& package) {
  if (package.empty() || !std::filesystem::exists(package)) {
    state.SkipWithError("the package is missing");
    return;
  }
  player_process::Run last;
  for (auto _ : state) {
    last = player_process::run(package, 1);
    if (!last.ok) {
      state.SkipWithError(("QORPlayer failed: " + last.err.substr(0, 300)).c_str());
      return;
    }
    state.SetIterationTime(last.first_frame_s);
  }
  state.counters["threads"] = last.threads_at_first;
  state.counters["peak_MB"] = double(last.peak_rss_kb) / 1024.0;
  state.counters["exit_s"] = last.total_s;
}

void BM_DirectStart(benchmark::State& state) {
  const std::string tool = std::string(QOR_BINARY_DIR) + "/tests/player/demo_direct";
  const std::string png = (std::filesystem::temp_directory_path() / "qor_bench_direct_start.png").string();
  const std::string cmd = "LP_NUM_THREADS=4 taskset -c " + player_process::four_cores() + " '" + tool +
                          "' 921 652 1 '" + png + "' >/dev/null 2>&1";
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("demo_direct failed");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  std::filesystem::remove(png);
  std::filesystem::remove(png + ".shadow.json");
}

void BM_DemoStart(benchmark::State& s) { start_to_first_frame(s, player_process::demo_path()); }
void BM_TwoShapesStart(benchmark::State& s) { start_to_first_frame(s, two_shapes()); }
BENCHMARK(BM_DirectStart)->UseManualTime()->Iterations(qor_bench::Size(3, 1))->Unit(benchmark::kSecond);
BENCHMARK(BM_DemoStart)->UseManualTime()->Iterations(qor_bench::Size(3, 1))->Unit(benchmark::kSecond);
BENCHMARK(BM_TwoShapesStart)->UseManualTime()->Iterations(qor_bench::Size(3, 1))->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  TimeReporter rep;
  RunBenchmarks(&argc, argv, rep);
  const double demo = rep.Of("BM_DemoStart"), two = rep.Of("BM_TwoShapesStart");
  const double direct = rep.Of("BM_DirectStart");
  std::printf("demo start to first frame: %.3f s, %.2f of the %.1f s aim\n", demo, demo / kAimSeconds, kAimSeconds);
  std::printf("demo_direct start to its first frame written: %.3f s; the player takes %.2f times as long\n", direct,
              demo / direct);
  std::printf("two shapes start to first frame: %.3f s, %.2f of the demo's\n", two, two / demo);
  if (!two_shapes().empty()) std::filesystem::remove(two_shapes());
  return qor_bench::Exit();
}
