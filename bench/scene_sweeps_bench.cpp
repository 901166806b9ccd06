// The unshadowed light sweeps of the whole-scene draw: a test room of 400
// smoothed world objects, each with three of eight point lights in its
// light slots, drawn with its eight sweeps against its base pass alone.
// Prints the time of one sweep over the time of the base pass.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/scene_room.h"
#include "bench/time_reporter.h"
#include "mesh/object3d.h"
#include "platform/gl/glcontext.h"
#include "platform/gl/mtl_bridge.h"
#include "render/api/api.h"
#include "scene/bounds.h"
#include "scene/classQOR.h"
#include "scene/draw/draw.h"
#include "scene/draw/draw_frame.h"
#include "bench/smoke.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr int kWorld = 400, kLights = 8;

using scene_bench::Spread;
using scene_bench::Tile;

struct Bench {
  std::unique_ptr<QOR> scene = std::make_unique<QOR>();
  bool ok = false;

  Bench() {
    if (!scene_bench::OpenDrawApi(kWidth, kHeight)) return;
    QOR& q = *scene;
    q.shaders_init();
    QORDrawFrame& f = DrawFrameOf(q);
    for (int i = 0; i < kWorld; i++) {
      CObject3D* o = Tile(Spread(i, 20), Spread(i / 20, 20), 0.045f);
      for (int k = 0; k < 3; k++) o->Params[LIGHT_BLOCK_LIGHTS + k] = (i + k) % kLights;
      q.WorldObjects[i] = o;
      q.WorldVisible[i] = 1;
      q.WorldVB[i] = Render.CreateMultiGroupFrom(o, 0x20008D, nullptr);
      f.worldSmoothing[i] = 1;
    }
    q.nbWorldObjects = kWorld;
    for (int l = 0; l < kLights; l++)
      Render.SetLightPoint(l, {Spread(l, kLights), 0, 0}, 0.2f, 0.2f, 0.2f, 1.0f, 2.0f);
    Render.LightCount = kLights;
    f.drawDaylight = 0;
    ok = true;
  }

  // With the lights on, the base pass and one sweep per light; with them
  // off the procedure ends after the base pass.
  void frame(bool sweeps) {
    DrawFrameOf(*scene).drawLights = sweeps ? 1 : 0;
    Render.BEGIN();
    Render.ClearVideoAndZBuffer(0, 0, 0, 1);
    qor_draw::Draw(*scene, {.camera = {0, 0, -1}, .target = {0, 0, 0}, .width = kWidth, .height = kHeight});
    Render.END();
    Render.FlipDoubleBuffer();
  }
};

Bench& bench() {
  static Bench b;
  return b;
}

void BM_BasePassAlone(benchmark::State& state) {
  if (!bench().ok) return state.SkipWithError("no GL context");
  for (auto _ : state) bench().frame(false);
}
void BM_BasePassAndEightSweeps(benchmark::State& state) {
  if (!bench().ok) return state.SkipWithError("no GL context");
  for (auto _ : state) bench().frame(true);
}
BENCHMARK(BM_BasePassAlone)->Unit(benchmark::kMillisecond)->Repetitions(qor_bench::Size(3, 1));
BENCHMARK(BM_BasePassAndEightSweeps)->Unit(benchmark::kMillisecond)->Repetitions(qor_bench::Size(3, 1));

}  // namespace

int main(int argc, char** argv) {
  qor_bench::Initialize(&argc, argv);
  TimeReporter reporter;
  qor_bench::RunSpecified(&reporter);
  const double base = reporter.seconds["BM_BasePassAlone"], all = reporter.seconds["BM_BasePassAndEightSweeps"];
  if (base > 0 && all > base)
    std::printf("one sweep / base pass: %.2fx (aim: within 1.5x)\n", (all - base) / kLights / base);
  benchmark::Shutdown();
  return qor_bench::Exit();
}
