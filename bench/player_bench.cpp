// One frame of the player's test scene through Rendu (camera, scene frame,
// script LOOP, present, frame time) against the same world and added
// buffers drawn straight through the render API on the same context, the two
// frames alternating. Prints the ratio of the median frame times.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/frame_timing.h"
#include "foundation/keepmemory.h"
#include "mesh/object3d.h"
#include "platform/gl/gl.h"
#include "platform/gl/glcontext.h"
#include "platform/gl/mtl_bridge.h"
#include "platform/linux/app.h"
#include "player/init.h"
#include "player/prog.h"
#include "player/render.h"
#include "render/api/api.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "tests/player/test_package.h"
#include "bench/smoke.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;

double rendu_ms = 0, direct_ms = 0;
int buffers = 0;

bool ready() {
  static bool ok = [] {
    GLContext* c = gl_create_egl_context(kWidth, kHeight, false);
    if (!c || !MTLCreateRenderer(c)) return false;
    WX = kWidth;
    WY = kHeight;
    if (!MAIN_INIT()) return false;
    const std::string path = (std::filesystem::temp_directory_path() / "qor_player_bench.qor").string();
    TestPackageOptions o;
    o.script = kEmptyScript;
    if (!WriteTestPackage(path, o)) return false;
    LOAD_QOR(path.c_str());
    std::filesystem::remove(path);
    if (qor_load_failed) return false;
    SceneStartBlock();
    StartScriptAnim();
    TAG_CAMERA = 666;
    Scene.ViewPoint = {2.5f, -2.0f, -4.0f};
    Scene.ViewTarget = {0, -0.5f, 0};
    MEGA_GLOW = 0;
    return true;
  }();
  return ok;
}

void direct_frame() {
  Render.BEGIN();
  Render.SetParams(PARAM_TARGET, API_SCREEN_TARGET);
  Render.SetViewport(0, 0, kWidth, kHeight);
  Render.ClearVideoAndZBuffer();
  Render.SetProjection(kWidth, kHeight);
  Render.LoadViewMatrix(MVIEW);
  Render.SetParams(PARAM_LIGHTING, 1);
  Render.SetParams(PARAM_DEPTH, 1);
  Render.SetParams(PARAM_CULL, 5);
  for (int i = 0; i < Scene.nbWorldObjects; i++)
    if (Scene.WorldVB[i]) {
      Render.LoadWorldMatrix(Scene.WorldObjects[i]->M);
      Render.SetVertexBuffer(Scene.WorldVB[i]);
      Render.DrawVertexBuffer();
    }
  for (int i = 0; i < Scene.nbAddedObjects; i++)
    if (Scene.AddedVB[i]) {
      Render.LoadWorldMatrix(Scene.AddedObjects[i]->M);
      Render.SetVertexBuffer(Scene.AddedVB[i]);
      Render.DrawVertexBuffer();
    }
  Render.LoadWorldMatrixId();
  Render.END();
  Render.FlipDoubleBuffer();
}

void BM_RenduAgainstDirectDraw(benchmark::State& state) {
  if (!ready()) {
    state.SkipWithError("no GL 4.5 context or the test package did not load");
    return;
  }
  buffers = 0;
  for (int i = 0; i < Scene.nbWorldObjects; i++) buffers += Scene.WorldVB[i] != nullptr;
  for (int i = 0; i < Scene.nbAddedObjects; i++) buffers += Scene.AddedVB[i] != nullptr;
  AlternateFrames(
      state, [] { Rendu(); glFinish(); }, [] { direct_frame(); glFinish(); }, "rendu_ms", "direct_ms", &rendu_ms,
      &direct_ms);
}

BENCHMARK(BM_RenduAgainstDirectDraw)->Unit(benchmark::kMillisecond)->MinTime(qor_bench::Size(3.0, 1e-6));

}  // namespace

int main(int argc, char** argv) {
  KeepFreedMemoryInProcess();
  qor_bench::Initialize(&argc, argv);
  qor_bench::RunSpecified();
  if (rendu_ms > 0 && direct_ms > 0)
    std::printf("test scene, %d buffers: Rendu / direct draw = %.3f (%.3f ms vs %.3f ms)\n", buffers,
                rendu_ms / direct_ms, rendu_ms, direct_ms);
  benchmark::Shutdown();
  return qor_bench::Exit();
}
