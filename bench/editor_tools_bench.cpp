// The editor tools' costs: the object clipboard's copy of a 1,000,000-vertex
// object with four 1024 x 1024 textures up to the text for the pasteboard,
// against python's zlib.compress (level 6) and bytes.hex().upper() on the
// same payload; one frame's focus and selection ticks of a 100,000-vertex
// selected object.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/time_reporter.h"
#include "editor/camera_focus.h"
#include "editor/clipboard.h"
#include "editor/selection_boxes.h"
#include "mesh/object3d.h"
#include "platform/gl/glcontext.h"
#include "platform/gl/mtl_bridge.h"
#include "render/api/api.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "bench/smoke.h"

namespace {

CObject3D* mesh(int nv) {
  auto* o = new CObject3D;
  const int nf = nv - 2;
  o->Init(nv, nf);
  std::strcpy(o->Name, "Bench");
  uint32_t s = 1;
  auto rnd = [&] { return float((s = s * 1664525u + 1013904223u) >> 8) / 16777216.0f; };
  for (int i = 0; i < nv; i++) {
    o->Vertices[i].Stok = {rnd() * 10, rnd() * 10, rnd() * 10};
    o->Vertices[i].Map = {rnd(), rnd()};
  }
  for (int f = 0; f < nf; f++) {
    o->Faces[f].Init(f, f + 1, f + 2);
    o->Faces[f].nT = short(f % 4);
  }
  return o;
}

std::string last_text;
// A smoke run: 20,000 vertices and four 64 x 64 textures.
const int kVertices = qor_bench::Size(1000000, 20000), kSide = qor_bench::Size(1024, 64);

void BM_CopySelected(benchmark::State& st) {
  CObject3D* o = mesh(kVertices);
  for (int n = 0; n < 4; n++) {
    InfoTexture& t = Scene.Textures[n];
    t.used = 1, t.width = t.height = kSide;
    t.pixels = static_cast<uint8_t*>(std::malloc(size_t(kSide) * kSide * 4));
    for (int i = 0; i < kSide * kSide * 4; i++) t.pixels[i] = uint8_t((i * 31) ^ (i >> 9));
  }
  Scene.AddedObjects[0] = o;
  Scene.nbAddedObjects = 1;
  for (auto _ : st) {
    std::string text;
    benchmark::DoNotOptimize(CopySelectedText(Scene, 1, 0, text));
    last_text.swap(text);
  }
  Scene.AddedObjects[0] = nullptr;
  Scene.nbAddedObjects = 0;
  for (int n = 0; n < 4; n++) {
    std::free(Scene.Textures[n].pixels);
    Scene.Textures[n] = InfoTexture{};
  }
  o->Free();
  delete o;
}
BENCHMARK(BM_CopySelected)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(qor_bench::Size(3, 1));

void BM_FocusAndTicks(benchmark::State& st) {
  CObject3D* o = mesh(qor_bench::Size(100000, 10000));
  Scene.WorldObjects[0] = o;
  Scene.nbWorldObjects = 1;
  Scene.SelectedObject = 0;
  for (auto _ : st) {
    Camera = {0, 0, -10};
    SetFocus(Scene);
    CubeEng(o);
    Render.UpdateLines();
  }
  Scene.WorldObjects[0] = nullptr;
  Scene.nbWorldObjects = 0;
  o->Free();
  delete o;
}
BENCHMARK(BM_FocusAndTicks)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(qor_bench::Size(3, 1));

}  // namespace

int main(int argc, char** argv) {
  GLContext* c = gl_create_egl_context(256, 256, false);
  if (c && MTLCreateRenderer(c)) Render.InitVideoWindowed(256, 256, 0);
  qor_bench::Initialize(&argc, argv);
  TimeReporter rep;
  qor_bench::RunSpecified(&rep);
  const char* path = "/tmp/qor_bench_clipboard.txt";
  double reference = 0;
  if (FILE* f = last_text.empty() ? nullptr : std::fopen(path, "wb")) {
    std::fwrite(last_text.data(), 1, last_text.size(), f);
    std::fclose(f);
    if (FILE* py = popen("/usr/bin/python3 " QOR_SOURCE_DIR "/bench/editor_copy_zlib.py /tmp/qor_bench_clipboard.txt", "r")) {
      if (std::fscanf(py, "%lf", &reference) != 1) reference = 0;
      pclose(py);
    }
    std::remove(path);
  }
  // python's zlib reads the copy's block back: its lengths and its stream.
  if (!last_text.empty()) qor_bench::Check(reference > 0, "the clipboard copy's block does not read back through zlib");
  const double ours = rep.Of("BM_CopySelected") / 1e3;
  if (ours > 0 && reference > 0)
    std::printf("\nClipboard copy of 1,000,000 vertices and four 1024^2 textures: ours / python = %.2f (%.0f ms vs %.0f ms; 1 or less: at or ahead)\n",
                ours / reference, ours * 1e3, reference * 1e3);
  std::printf("Focus and selection ticks of a 100,000-vertex object: %.3f ms a frame (aim: under 0.5)\n",
              rep.Of("BM_FocusAndTicks"));
  return qor_bench::Exit();
}
