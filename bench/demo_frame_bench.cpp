// The demo's frames as the player draws them headless, on four cores with
// four rasteriser threads: the frame time is the difference of two runs of
// QORPlayer --headless (30 and 90 frames) from their first frame to their
// end, over the 60 frames between them, so the start and the shutdown
// cancel out. The demo is timed whole and, with QOR_DEMO_PASSES=1, with
// each of its passes taken out of the package (shadows off, the mirror's
// reflection plane gone, the GUI not drawn, the figure's bones no longer
// posed, the particle systems and the bolt not made); the 60-frame run gives the peak resident memory
// and the most threads seen; the same for the scene of two shapes. The
// peer, the frame's floor: demo_direct drawing the same room, shapes and
// clones straight through the 3D API with no pass of the player's, at the
// player's headless size. Prints each against its aim (60 fps, under 300 MB
// for the demo and 150 MB for two shapes) and against the floor.
#include <benchmark/benchmark.h>

#include <sched.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/player_process.h"
#include "bench/time_reporter.h"
#include "mesh/object3d.h"
#include "scene/classQOR.h"
#include "tests/player/test_package.h"
#include "tools/demo_scene.h"

// Times are kept in seconds (Unit(kSecond)) for the ratios printed at the end.

namespace {

// A smoke run draws a few frames of the whole demo and of two shapes.
const int kShort = qor_bench::Size(30, 3), kLong = qor_bench::Size(90, 6);
constexpr double kAimFps = 60, kDemoAimMB = 300, kTwoShapesAimMB = 150;
// The player's headless surface: 0.9 x 0.85 of SDL's offscreen 1024 x 768.
constexpr int kWidth = 921, kHeight = 652;

std::string temp(const char* name) { return (std::filesystem::temp_directory_path() / name).string(); }

std::string two_shapes() {
  static const std::string path = [] {
    const std::string p = temp("qor_bench_frame_two_shapes.qor");
    TestPackageOptions o;
    o.script = kEmptyScript;
    return WriteTestPackage(p, o) ? p : std::string();
  }();
  return path;
}

// Removes every `what` from the text.
void cut(std::string& text, const std::string& what, const std::string& with = "") {
  for (size_t at; (at = text.find(what)) != std::string::npos;) text.replace(at, what.size(), with);
}

enum Pass { ALL, NO_SHADOWS, NO_MIRROR, NO_GUI, NO_SKINNING, NO_PARTICLES };
const char* const kPassNames[] = {"all", "shadows", "mirror", "GUI", "skinning", "particles"};

// The demo package with one pass taken out, written once.
std::string demo_without(Pass pass) {
  if (pass == ALL) return player_process::demo_path();
  const std::string path = temp(("qor_bench_demo_no_" + std::string(kPassNames[pass]) + ".qor").c_str());
  if (std::filesystem::exists(path)) return path;
  auto scene = std::make_unique<QOR>();
  demo::Build(*scene);
  std::string script = scene->TextBuffers[0];
  switch (pass) {
    case NO_SHADOWS: cut(script, "\tsetShadows(2);\n", "\tsetShadows(0);\n"); break;
    case NO_MIRROR: scene->WorldObjects[demo::WORLD_MIRROR]->nPlanes = 0; break;
    case NO_GUI: cut(script, "\tdrawAndManageWindowing();\n"); break;
    case NO_SKINNING:
      cut(script, "\tsetupWalkBiped(6,100,3,6,13,10,4,1.2,5.0,4.0);\n");
      cut(script, "\tsetWorldBones(6,100,101,0.0);\n");
      cut(script, "\tsetWorldBones(6,100+pose,100+next,walk-pose);\n");
      break;
    case NO_PARTICLES:
      for (const char* row : {"\tpetalsToggleDraw(0,1);\n", "\tpetalsToggleDraw(1,1);\n",
                              "\t\tpetalsAddFireLapse(0,-0.85,1.25,0.85,1.0,0.55,0.16,0.5,16);\n",
                              "\t\tpetalsAddFireBlend(1,-0.85,0.7,0.85,0.5,0.5,0.5,0.8,16);\n",
                              "\t\tpetalsCalculate(0,TIME_DT);\n", "\t\tpetalsCalculate(1,TIME_DT);\n",
                              "\tthunderNew(boltA,boltB,17);\n"})
        cut(script, row);
      break;
    case ALL: break;
  }
  std::free(scene->TextBuffers[0]);
  scene->TextBuffers[0] = strdup(script.c_str());
  std::string why;
  const bool saved = demo::SavePackage(*scene, path, &why);
  scene->Clean();
  if (!saved) std::fprintf(stderr, "bench_demo_frame: %s\n", why.c_str());
  return saved ? path : std::string();
}

double peak_mb[2] = {0, 0};

void frame_time(benchmark::State& state, const std::string& package, double* peak) {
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
  if (!peak) return;
  // A smoke run reads the memory and threads of its longer run.
  const player_process::Run sixty = qor_bench::Smoke() ? b : player_process::run(package, 60);
  qor_bench::Check(sixty.ok, "QORPlayer ran %s: %s", package.c_str(), sixty.err.substr(0, 300).c_str());
  *peak = double(sixty.peak_rss_kb) / 1024.0;
  state.counters["peak_MB_60"] = *peak;
  state.counters["threads_60"] = sixty.max_threads;
}

// demo_direct's frame time on the same four cores.
void BM_DirectFloor(benchmark::State& state) {
  const std::string tool = std::string(QOR_BINARY_DIR) + "/tests/player/demo_direct";
  const std::string cmd = "LP_NUM_THREADS=4 taskset -c " + player_process::four_cores() + " '" + tool + "' " +
                          std::to_string(kWidth) + " " + std::to_string(kHeight) + " 60 '" +
                          temp("qor_bench_direct.png") + "' time=60 2>/dev/null";
  for (auto _ : state) {
    double ms = 0;
    if (FILE* p = popen(cmd.c_str(), "r")) {
      char line[256];
      while (std::fgets(line, sizeof line, p)) std::sscanf(line, "frame_ms %lf", &ms);
      pclose(p);
    }
    if (ms <= 0) {
      state.SkipWithError("demo_direct printed no frame time");
      return;
    }
    state.SetIterationTime(ms / 1e3);
  }
}

void BM_DemoFrame(benchmark::State& s) {
  const Pass pass = Pass(s.range(0));
  s.SetLabel(pass == ALL ? "all passes" : std::string("without ") + kPassNames[pass]);
  frame_time(s, demo_without(pass), pass == ALL ? &peak_mb[0] : nullptr);
}
void BM_TwoShapesFrame(benchmark::State& s) { frame_time(s, two_shapes(), &peak_mb[1]); }
const int kRuns = qor_bench::Size(2, 1);
// The demo with each pass taken out, six runs more (QOR_DEMO_PASSES=1):
// a run of its own, since the whole program stays under a minute without.
bool EachPass() {
  const char* e = std::getenv("QOR_DEMO_PASSES");
  return !qor_bench::Smoke() && e && *e && std::strcmp(e, "0") != 0;
}
BENCHMARK(BM_DirectFloor)->UseManualTime()->Iterations(kRuns)->Unit(benchmark::kSecond);
BENCHMARK(BM_DemoFrame)
    ->DenseRange(ALL, EachPass() ? NO_PARTICLES : ALL)
    ->UseManualTime()
    ->Iterations(kRuns)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_TwoShapesFrame)->UseManualTime()->Iterations(kRuns)->Unit(benchmark::kSecond);

// The best time of the run whose full name starts with `name` and "/".
double of_run(const TimeReporter& rep, const std::string& name) {
  for (const auto& [full, t] : rep.run_seconds)
    if (full.rfind(name + "/", 0) == 0) return t;
  return NAN;
}

}  // namespace

int main(int argc, char** argv) {
  TimeReporter rep;
  RunBenchmarks(&argc, argv, rep);
  const double floor = rep.Of("BM_DirectFloor"), demo = of_run(rep, "BM_DemoFrame/0"), two = rep.Of("BM_TwoShapesFrame");
  std::printf("floor (demo_direct, the scene through the 3D API alone): %.2f ms\n", floor * 1e3);
  std::printf("demo frame: %.2f ms, %.1f fps, %.2f of the %.0f fps aim, %.2f of the floor's speed\n", demo * 1e3,
              1 / demo, (1 / demo) / kAimFps, kAimFps, floor / demo);
  for (int p = NO_SHADOWS; p <= NO_PARTICLES && EachPass(); p++) {
    const double t = of_run(rep, "BM_DemoFrame/" + std::to_string(p));
    std::printf("  without %s: %.2f ms, the pass costs %.2f ms (%.0f%% of the frame)\n", kPassNames[p], t * 1e3,
                (demo - t) * 1e3, 100 * (demo - t) / demo);
  }
  std::printf("two shapes frame: %.2f ms, %.2f of the demo's time\n", two * 1e3, two / demo);
  std::printf("demo peak resident memory over 60 frames: %.0f MB, %.2f of the %.0f MB aim\n", peak_mb[0],
              peak_mb[0] / kDemoAimMB, kDemoAimMB);
  std::printf("two shapes peak resident memory over 60 frames: %.0f MB, %.2f of the %.0f MB aim\n", peak_mb[1],
              peak_mb[1] / kTwoShapesAimMB, kTwoShapesAimMB);
  if (!two_shapes().empty()) std::filesystem::remove(two_shapes());
  for (int p = NO_SHADOWS; p <= NO_PARTICLES && EachPass(); p++) std::filesystem::remove(demo_without(Pass(p)));
  return qor_bench::Exit();
}
