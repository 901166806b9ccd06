// One preview frame of an unlit scene of 500 world objects (DrawPreview:
// the objects sorted far to near, each drawn from its preview buffer)
// against the same preview buffers drawn straight through the render API at
// the objects' placements, the two frames alternating. Prints the ratio of
// the median frame times.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/frame_timing.h"
#include "foundation/keepmemory.h"
#include "mesh/object3d.h"
#include "platform/gl/gl.h"
#include "platform/gl/glcontext.h"
#include "platform/gl/mtl_bridge.h"
#include "platform/linux/app.h"
#include "player/init.h"
#include "player/preview.h"
#include "render/api/api.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"
#include "scene/scene_run.h"
#include "tests/player/test_package.h"
#include "bench/smoke.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr int kObjects = 500;

double preview_ms = 0, direct_ms = 0;

// A small box at (x, y, z).
CObject3D* box(float x, float y, float z) {
  CObject3D* o = WhiteBox(0.2f);
  o->Coo = {x, y, z};
  o->Modified = 1;
  return o;
}

bool ready() {
  static bool ok = [] {
    GLContext* c = gl_create_egl_context(kWidth, kHeight, false);
    if (!c || !MTLCreateRenderer(c)) return false;
    WX = kWidth;
    WY = kHeight;
    if (!MAIN_INIT()) return false;
    Scene.Clean();
    Scene.ComputeLighting = 0;
    for (int i = 0; i < kObjects; i++) {
      Scene.WorldObjects[i] = box(float(i % 25) - 12, float((i / 25) % 20) * 0.6f - 6, float(i % 7) * 0.5f);
      Scene.WorldVisible[i] = 1;
    }
    Scene.nbWorldObjects = kObjects;
    UpdateVertexBuffers();
    for (int i = 0; i < kObjects; i++)
      if (!Scene.WorldPreviewVB[i]) return false;
    Camera = {0, 0, -20};
    Target = {0, 0, 0};
    MVIEW.Id();
    MVIEW.View(Camera, Target - Camera, 0);
    ANIM = 0;
    return true;
  }();
  return ok;
}

void begin() {
  Render.BEGIN();
  Render.SetParams(PARAM_TARGET, API_SCREEN_TARGET);
  Render.SetViewport(0, 0, kWidth, kHeight);
  Render.SetParams(PARAM_DEPTH, 1);
  Render.ClearVideoAndZBuffer();
  Render.SetProjection(kWidth, kHeight);
  Render.LoadViewMatrix(MVIEW);
}

void end() {
  Render.LoadWorldMatrixId();
  Render.END();
  Render.FlipDoubleBuffer();
  glFinish();
}

void preview_frame() {
  begin();
  DrawPreview();
  end();
}

void direct_frame() {
  begin();
  Render.SetParams(PARAM_LIGHTING, 0);
  Render.SetParams(PARAM_BLEND, 1);
  Render.SetParams(PARAM_CULL, 5);
  for (int i = 0; i < kObjects; i++) {
    Render.LoadWorldMatrix(Scene.WorldObjects[i]->PlacementMatrix());
    Render.SetVertexBuffer(Scene.WorldPreviewVB[i]);
    Render.DrawVertexBuffer();
  }
  end();
}

void BM_PreviewAgainstDirectDraw(benchmark::State& state) {
  if (!ready()) {
    state.SkipWithError("no GL 4.5 context or the preview buffers were not made");
    return;
  }
  AlternateFrames(state, preview_frame, direct_frame, "preview_ms", "direct_ms", &preview_ms, &direct_ms);
}

BENCHMARK(BM_PreviewAgainstDirectDraw)->Unit(benchmark::kMillisecond)->MinTime(qor_bench::Size(3.0, 1e-6));

}  // namespace

int main(int argc, char** argv) {
  KeepFreedMemoryInProcess();
  qor_bench::Initialize(&argc, argv);
  qor_bench::RunSpecified();
  if (preview_ms > 0 && direct_ms > 0)
    std::printf("%d world objects: preview / direct draw = %.3f (%.3f ms vs %.3f ms)\n", kObjects,
                preview_ms / direct_ms, preview_ms, direct_ms);
  benchmark::Shutdown();
  return qor_bench::Exit();
}
