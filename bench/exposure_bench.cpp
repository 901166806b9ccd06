// calculateExposition of a 1920 x 1080 frame (the measuring surface,
// secondary surface 1, at the same size, so the frame is read back whole and
// averaged), against numpy's mean luminance of a frame of the same size
// already read back (bench/exposure_numpy.py). Prints numpy's time over
// ours: 1 or more is at or ahead of numpy.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench/time_reporter.h"
#include "platform/gl/glcontext.h"
#include "platform/gl/mtl_bridge.h"
#include "render/api/api.h"
#include "scene/builtins/builtins.h"
#include "scene/builtins/physics/collide_rows.h"
#include "scene/builtins/physics/physics_builtins.h"
#include "script/runtime/registry.h"
#include "bench/smoke.h"

extern int32_t exposition_counter;

namespace {

constexpr int kW = 1920, kH = 1080;

int source = -1;

bool ready() {
  static bool ok = [] {
    GLContext* c = gl_create_egl_context(kW, kH, false);
    if (!c || !MTLCreateRenderer(c)) return false;
    Render.InitVideoWindowed(kW, kH, 0);
    Render.InitViewport();
    Render.setupRenderTexture(0, kW, kH);
    ScriptBuiltinsInstall();
    CollideBuiltinsInstall();
    PhysicsBuiltinsInstall();
    std::vector<uint8_t> px(size_t(kW) * kH * 4);
    for (size_t i = 0; i < px.size(); i++) px[i] = uint8_t((i * 2654435761u) >> 24);
    source = Render.AddTexture(kW, kH, px.data(), kW, kH, 0);
    return source >= 0;
  }();
  return ok;
}

void BM_CalculateExposition(benchmark::State& st) {
  if (!ready()) {
    st.SkipWithError("no GL context");
    return;
  }
  const int row = qor::registry::find_builtin("calculateExposition");
  std::vector<Variable> args(SCRIPT_MAX_PARAMS);
  args[0].type = VAR_INT;
  args[0].value_int = source;
  for (auto _ : st) {
    exposition_counter = 0;  // every call measures
    Render.BEGIN();
    benchmark::DoNotOptimize(Translate[row].fn_float(args.data()));
    Render.END();
  }
}

BENCHMARK(BM_CalculateExposition)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(qor_bench::Size(3, 1));

}  // namespace

int main(int argc, char** argv) {
  qor_bench::Initialize(&argc, argv);
  TimeReporter rep;
  qor_bench::RunSpecified(&rep);
  FILE* py = popen("/usr/bin/python3 " QOR_SOURCE_DIR "/bench/exposure_numpy.py 2>/dev/null", "r");
  double reference = 0;
  if (py) {
    if (fscanf(py, "%lf", &reference) != 1) reference = 0;
    pclose(py);
  }
  const double ours = rep.Of("BM_CalculateExposition") / 1e3;
  if (ours > 0 && reference > 0)
    printf("\nMean luminance of a 1920 x 1080 frame: numpy / ours = %.2f (1 or more: at or ahead of numpy)\n",
           reference / ours);
  else
    printf("\nMean luminance of a 1920 x 1080 frame: %.2f ms (numpy not available)\n", ours * 1e3);
  return qor_bench::Exit();
}
