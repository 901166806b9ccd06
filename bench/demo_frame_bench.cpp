// The demo's frames as the player draws them headless: the frame time is
// the difference of two runs of QORPlayer --headless (30 and 90 frames)
// from their first frame to their end, over the 60 frames between them,
// so the start and the shutdown cancel out. The 60-frame run gives the
// peak resident memory and the most threads seen; the same for the scene
// of two shapes. The aims: 60 fps or more, under 300 MB for the demo and
// 150 MB for two shapes. Prints each against its aim.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/player_process.h"
#include "bench/time_reporter.h"
#include "tests/player/test_package.h"

// Times are kept in seconds (Unit(kSecond)) for the ratios printed at the end.

namespace {

constexpr int kShort = 30, kLong = 90;
constexpr double kAimFps = 60, kDemoAimMB = 300, kTwoShapesAimMB = 150;

std::string two_shapes() {
  static const std::string path = [] {
    const std::string p = (std::filesystem::temp_directory_path() / "qor_bench_frame_two_shapes.qor").string();
    TestPackageOptions o;
    o.script = kEmptyScript;
    return WriteTestPackage(p, o) ? p : std::string();
  }();
  return path;
}

double demo_mb = 0, two_mb = 0;

void frame_time(benchmark::State& state, const std::string& package, double* peak_mb) {
  if (package.empty() || !std::filesystem::exists(package)) {
    state.SkipWithError("the package is missing");
    return;
  }
  player_process::Run a, b;
  for (auto _ : state) {
    a = player_process::run(package, kShort);
    b = player_process::run(package, kLong);
    if (!a.ok || !b.ok) {
      state.SkipWithError(("QORPlayer failed: " + (a.ok ? b : a).err.substr(0, 300)).c_str());
      return;
    }
    const double frames = (b.total_s - b.first_frame_s) - (a.total_s - a.first_frame_s);
    state.SetIterationTime(frames / (kLong - kShort));
  }
  const player_process::Run sixty = player_process::run(package, 60);
  *peak_mb = double(sixty.peak_rss_kb) / 1024.0;
  state.counters["peak_MB_60"] = *peak_mb;
  state.counters["threads_60"] = sixty.max_threads;
}

void BM_DemoFrame(benchmark::State& s) { frame_time(s, player_process::demo_path(), &demo_mb); }
void BM_TwoShapesFrame(benchmark::State& s) { frame_time(s, two_shapes(), &two_mb); }
BENCHMARK(BM_DemoFrame)->UseManualTime()->Iterations(2)->Unit(benchmark::kSecond);
BENCHMARK(BM_TwoShapesFrame)->UseManualTime()->Iterations(2)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  TimeReporter rep;
  RunBenchmarks(&argc, argv, rep);
  const double demo = rep.Of("BM_DemoFrame"), two = rep.Of("BM_TwoShapesFrame");
  std::printf("demo frame: %.2f ms, %.1f fps, %.2f of the %.0f fps aim\n", demo * 1e3, 1 / demo, (1 / demo) / kAimFps,
              kAimFps);
  std::printf("two shapes frame: %.2f ms, %.2f of the demo's time\n", two * 1e3, two / demo);
  std::printf("demo peak resident memory over 60 frames: %.0f MB, %.2f of the %.0f MB aim\n", demo_mb,
              demo_mb / kDemoAimMB, kDemoAimMB);
  std::printf("two shapes peak resident memory over 60 frames: %.0f MB, %.2f of the %.0f MB aim\n", two_mb,
              two_mb / kTwoShapesAimMB, kTwoShapesAimMB);
  if (!two_shapes().empty()) std::filesystem::remove(two_shapes());
  return 0;
}
