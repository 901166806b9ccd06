// One base-pass frame of the whole-scene draw (500 world objects, 2,000
// added objects, two registered secondary scenes of 50 added objects each,
// no lights) against the same buffers drawn straight through the render
// API with their matrices. Prints the ratio of the two frame times.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/scene_room.h"
#include "bench/in_turns.h"
#include "bench/time_reporter.h"
#include "mesh/object3d.h"
#include "platform/gl/glcontext.h"
#include "platform/gl/mtl_bridge.h"
#include "render/api/api.h"
#include "scene/classQOR.h"
#include "scene/draw/draw.h"
#include "scene/draw/draw_frame.h"
#include "scene/secondary.h"
#include "bench/smoke.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr int kWorld = 500, kAdded = 2000, kSecondaryAdded = 50;

CObject3D* square(float x, float y, float h) {
  CObject3D* o = new CObject3D();
  o->Init(4, 2);
  memset((void*)o->Vertices, 0, sizeof(CVertex) * 4);
  memset((void*)o->Faces, 0, sizeof(CFace) * 2);
  const float px[4] = {x - h, x + h, x + h, x - h}, py[4] = {y - h, y - h, y + h, y + h};
  for (int v = 0; v < 4; v++) {
    o->Vertices[v].Stok = {px[v], py[v], 0.5f};
    o->Vertices[v].Norm = {0, 0, -1};
    o->Vertices[v].Map = {px[v] > x ? 1.0f : 0.0f, py[v] > y ? 1.0f : 0.0f};
    o->Vertices[v].SetDiffuse(1, 1, 1, 1);
  }
  o->Faces[0].Init(0, 1, 2);
  o->Faces[1].Init(0, 2, 3);
  o->SetFaces();
  o->M.Id();
  o->Placed = MATRIX_MODE_STORED;
  o->XMin = x - h, o->XMax = x + h, o->YMin = y - h, o->YMax = y + h;
  return o;
}

using scene_bench::Spread;

struct Bench {
  std::unique_ptr<QOR> scene = std::make_unique<QOR>();
  std::unique_ptr<QOR> subs[2] = {std::make_unique<QOR>(), std::make_unique<QOR>()};
  SecondaryScene slots[2];
  bool ok = false;

  static void fill(QOR& q, int world, int added) {
    q.RenderApi = &Render;
    q.shaders_init();
    for (int i = 0; i < world; i++) {
      q.WorldObjects[i] = square(Spread(i, 25), Spread(i / 25, 20), 0.03f);
      q.WorldVisible[i] = 1;
      q.WorldVB[i] = Render.CreateMultiGroupFrom(q.WorldObjects[i], 0x20008D, nullptr);
    }
    q.nbWorldObjects = world;
    for (int i = 0; i < added; i++) q.AddedObjects[i] = square(Spread(i, 50), Spread(i / 50, 40), 0.015f);
    q.nbAddedObjects = added;
    for (int i = 0; i < added; i++) {
      q.CreateVertexBufferAdded(i);
      q.AddedVisible[i] = 1;
      q.AddedOwner[i] = -1;
    }
    q.Settings.addedShadowPass = 1;
  }

  Bench() {
    if (!scene_bench::OpenDrawApi(kWidth, kHeight)) return;
    fill(*scene, kWorld, kAdded);
    for (int k = 0; k < 2; k++) {
      fill(*subs[k], 0, kSecondaryAdded);
      slots[k].scene = subs[k].get();
      scene->registerSecondaryScene(&slots[k]);
    }
    // The base pass alone: no lit pass over it.
    DrawFrameOf(*scene).drawLights = 0;
    ok = true;
  }

  void frame(bool whole) {
    Render.BEGIN();
    Render.ClearVideoAndZBuffer(0, 0, 0, 1);
    if (whole) {
      qor_draw::Draw(
          *scene,
          {.camera = {0, 0, -1}, .target = {0, 0, 0}, .width = kWidth, .height = kHeight, .shadowsAndLights = true});
    } else {
      auto straight = [](QOR& q) {
        for (int i = 0; i < q.nbWorldObjects; i++) {
          Render.LoadWorldMatrix(q.WorldObjects[i]->M);
          Render.SetVertexBuffer(q.WorldVB[i]);
          Render.DrawVertexBuffer();
        }
        for (int i = 0; i < q.nbAddedObjects; i++) {
          Render.LoadWorldMatrix(q.AddedObjects[i]->M);
          Render.SetVertexBuffer(q.AddedVB[i]);
          Render.DrawVertexBuffer();
        }
      };
      straight(*scene);
      for (auto& s : subs) straight(*s);
    }
    Render.END();
    Render.FlipDoubleBuffer();
  }
};

Bench& bench() {
  static Bench b;
  return b;
}

void BM_WholeSceneBasePass(benchmark::State& state) {
  if (!bench().ok) return state.SkipWithError("no GL context");
  for (auto _ : state) bench().frame(true);
}
void BM_StraightThroughTheApi(benchmark::State& state) {
  if (!bench().ok) return state.SkipWithError("no GL context");
  for (auto _ : state) bench().frame(false);
}
BENCHMARK(BM_WholeSceneBasePass)->Unit(benchmark::kMillisecond)->Repetitions(qor_bench::Size(3, 1));
BENCHMARK(BM_StraightThroughTheApi)->Unit(benchmark::kMillisecond)->Repetitions(qor_bench::Size(3, 1));

}  // namespace

int main(int argc, char** argv) {
  qor_bench::Initialize(&argc, argv);
  TimeReporter reporter;
  qor_bench::RunSpecified(&reporter);
  // The figure: the two frames in turns (bench/in_turns.h), batches of
  // frames long enough that the frames still queued at a batch's end are a
  // small share of it.
  if (bench().ok) {
    const qor_bench::Turns t = qor_bench::InTurns(
        15, [] { return qor_bench::SecondsPerCall(30, [] { bench().frame(true); }); },
        [] { return qor_bench::SecondsPerCall(30, [] { bench().frame(false); }); });
    qor_bench::PrintTurns("whole-scene base pass", "straight draws", t);
    if (t.ratio > 0) std::printf("whole-scene base pass / straight draws: %.2fx (aim: within 1.3x)\n", t.ratio);
  }
  benchmark::Shutdown();
  return qor_bench::Exit();
}
