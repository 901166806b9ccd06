// The shadow phase of the whole-scene draw, per technique: a test room of
// 400 smoothed world objects lit by eight shadow-casting point lights (three
// in each object's light slots) and the daylight, with 16 added tiles above
// them as casters, drawn whole against its base pass alone. Prints, per
// technique, the time of one light (its shadows and lit pass) over the time
// of the base pass.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/scene_room.h"
#include "bench/time_reporter.h"
#include "mesh/object3d.h"
#include "platform/gl/mtl_bridge.h"
#include "render/api/api.h"
#include "scene/bounds.h"
#include "scene/classQOR.h"
#include "scene/draw/draw.h"
#include "scene/draw/draw_frame.h"
#include "bench/smoke.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;
// A smoke run: 100 world objects.
const int kWorld = qor_bench::Size(400, 100);
constexpr int kCasters = 16, kLights = 8;

using scene_bench::Spread;
using scene_bench::Tile;

struct Bench {
  std::unique_ptr<QOR> scene = std::make_unique<QOR>();
  bool ok = false;

  Bench() {
    if (!scene_bench::OpenDrawApi(kWidth, kHeight)) return;
    // The shadow maps' surfaces 50047 to 50050, at the player's size.
    for (int k = 9; k < 13; k++) Render.setupRenderTexture(k, 1024, 1024);
    QOR& q = *scene;
    q.shaders_init();
    QORDrawFrame& f = DrawFrameOf(q);
    for (int i = 0; i < kWorld; i++) {
      CObject3D* o = Tile(Spread(i, 20), Spread(i / 20, 20), 0.045f, 0.5f, true);
      o->Status = 2;  // outdoor: the daylight reaches it too
      o->Shadowed = 1;
      o->Params[LIGHT_BLOCK_LIGHTS] = i % 2 ? -666 : i % kLights;
      for (int k = 1; k < 3; k++) o->Params[LIGHT_BLOCK_LIGHTS + k] = (i + k) % kLights;
      q.WorldObjects[i] = o;
      q.WorldVisible[i] = 1;
      q.WorldVB[i] = Render.CreateMultiGroupFrom(o, 0x20008D, nullptr);
      f.worldSmoothing[i] = 1;
    }
    q.nbWorldObjects = kWorld;
    for (int k = 0; k < kCasters; k++) {
      CObject3D* a = Tile(Spread(k, 4), Spread(k / 4, 4), 0.08f, 0.3f, true);
      a->Shadowed = 1;
      a->Attribut = 2;
      a->Radius = 0.12f;
      for (int s = 0; s < 3; s++)
        a->Params[LIGHT_BLOCK_LIGHTS + s] = a->Params[LIGHT_BLOCK_NEAR + s] = s == 0 ? k % kLights : -1;
      q.AddedObjects[k] = a;
      q.AddedVisible[k] = 1;
      q.AddedOwner[k] = -1;
      q.nbAddedObjects = k + 1;
      q.CreateVertexBufferAdded(k);
    }
    for (int l = 0; l < kLights; l++) {
      Render.SetLightPoint(l, {Spread(l, kLights), 0.2f, 0}, 0.2f, 0.2f, 0.2f, 1.0f, 2.0f);
      Render.Lights[l].CastsShadow = 1;
    }
    Render.LightCount = kLights;
    q.SunDirection = {-0.3f, -0.3f, 0.9f};
    ok = true;
  }

  // With the lights on, the shadow phase of the technique; with them off
  // the procedure ends after the base pass.
  void frame(int technique, bool lights) {
    QOR& q = *scene;
    q.ShadowMethod = q.InteriorShadowMethod = technique;
    QORDrawFrame& f = DrawFrameOf(q);
    f.drawLights = f.drawDaylight = lights ? 1 : 0;
    Render.BEGIN();
    Render.ClearVideoAndZBuffer(0, 0, 0, 1);
    qor_draw::Draw(
        q, {.camera = {0, 0, -1}, .target = {0, 0, 0}, .width = kWidth, .height = kHeight, .shadowsAndLights = true});
    Render.END();
    Render.FlipDoubleBuffer();
  }
};

Bench& bench() {
  static Bench b;
  return b;
}

void run(benchmark::State& state, int technique, bool lights) {
  if (!bench().ok) return state.SkipWithError("no GL context");
  for (auto _ : state) bench().frame(technique, lights);
}

}  // namespace

int main(int argc, char** argv) {
  qor_bench::Initialize(&argc, argv);
  for (int t = 0; t < 4; t++)
    for (bool lights : {false, true})
      benchmark::RegisterBenchmark(((lights ? "BM_ShadowedLights/" : "BM_BasePassAlone/") + std::to_string(t)).c_str(),
                                   [t, lights](benchmark::State& st) { run(st, t, lights); })
          ->Unit(benchmark::kMillisecond)
          ->Repetitions(qor_bench::Size(3, 1));
  TimeReporter reporter;
  qor_bench::RunSpecified(&reporter);
  const char* names[4] = {"stencil volumes", "shadow maps", "direct maps", "soft maps"};
  // What one frame sends: draws and triangles of the base pass alone, and
  // what each light adds to them (its maps, marks and lit pass).
  // Each technique's frame with its lights against the base pass alone:
  // the lights add draws and triangles, and change the picture; the
  // shadowed pictures of the techniques agree with the stencil volumes'
  // over most of the frame.
  std::vector<std::vector<uint8_t>> shots;
  const auto shot = [] {
    uint8_t* px = MTLGetRawScreen();
    std::vector<uint8_t> v;
    if (px) v.assign(px, px + size_t(kWidth) * kHeight * 4);
    free(px);
    return v;
  };
  const auto differ = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) return 1.0;
    size_t n = 0;
    for (size_t p = 0; p < a.size(); p += 4) {
      int d = 0;
      for (int c = 0; c < 3; c++) d = std::max(d, std::abs(int(a[p + c]) - int(b[p + c])));
      n += d > 48;
    }
    return double(n) / double(a.size() / 4);
  };
  if (bench().ok)
    for (int t = 0; t < 4; t++) {
      bench().frame(t, false);
      const std::vector<uint8_t> base = shot();
      const double draws = double(Render.FrameCounters[3]), tris = double(Render.FrameCounters[1]);
      bench().frame(t, true);
      shots.push_back(shot());
      const double lit = differ(base, shots.back()), apart = differ(shots[0], shots.back());
      const double lightDraws = (double(Render.FrameCounters[3]) - draws) / (kLights + 1);
      const double lightTris = (double(Render.FrameCounters[1]) - tris) / (kLights + 1);
      std::printf("%s: base pass %.0f draws, %.0f triangles; one light adds %.0f draws, %.0f triangles\n", names[t],
                  draws, tris, lightDraws, lightTris);
      qor_bench::Check(lightDraws > 0 && lightTris > 0 && lit >= 0.01 && apart <= 0.1,
                       "%s: one light adds %.0f draws and %.0f triangles; the lights change %.3f of the pixels, "
                       "%.3f apart from the stencil volumes' picture",
                       names[t], lightDraws, lightTris, lit, apart);
    }
  for (int t = 0; t < 4; t++) {
    const double base = reporter.seconds["BM_BasePassAlone/" + std::to_string(t)];
    const double all = reporter.seconds["BM_ShadowedLights/" + std::to_string(t)];
    if (base > 0 && all > 0)
      std::printf("%s: one light / base pass %.2fx (aim for a four-map light: within 6x)\n", names[t],
                  (all - base) / (kLights + 1) / base);
  }
  benchmark::Shutdown();
  return qor_bench::Exit();
}
