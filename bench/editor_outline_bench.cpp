// The dashed outline of a 200,000-face object (DrawCircleTree: projection,
// band rasterisation and dashes, then the lines drawn) against drawing that
// object once through the render API (lit and textured) on the same
// context, on Mesa: the outline frame, the draw frame and an empty frame in
// turn, each timed to the GPU done, the empty frame's median taken off the
// others. Prints the outline's time over the draw's (aim <= 0.5).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/frame_timing.h"
#include "editor/outline.h"
#include "mesh/object3d.h"
#include "platform/gl/gl.h"
#include "platform/gl/glcontext.h"
#include "platform/gl/mtl_bridge.h"
#include "render/api/api.h"
#include "render/api/vertexbuffer.h"
#include "scene/scene_run.h"
#include "bench/smoke.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr int kGrid = 317;  // 317 x 316 quads: 200,344 faces

struct Setup {
  CObject3D object;
  CVertexBuffer mesh;
  int texture = -1;
  bool ok = false;

  Setup() {
    GLContext* c = gl_create_egl_context(kWidth, kHeight, false);
    if (!c || !MTLCreateRenderer(c)) return;
    Render.InitVideoWindowed(kWidth, kHeight, 0);
    RENDERX = kWidth, RENDERY = kHeight;
    const int sx = kGrid + 1, sy = kGrid;
    object.Init(sx * sy, 2 * kGrid * (kGrid - 1));
    mesh.Type = VB_POSITION | VB_NORMAL | VB_TEX0;
    mesh.Init(sx * sy, 3 * object.nFaces);
    for (int j = 0; j < sy; j++)
      for (int i = 0; i < sx; i++) {
        const float x = 2.0f * float(i) / kGrid - 1, y = 2.0f * float(j) / (kGrid - 1) - 1;
        const float z = 0.05f * std::sin(9 * x) * std::cos(7 * y);
        const int k = j * sx + i;
        object.Vertices[k].Stok = {x, y, z};
        mesh.SetVertex(k, x, y, z);
        mesh.SetNormal(k, CVector{0, 0, -1});
        mesh.SetTexCoo(k, x, y);
      }
    int t = 0;
    for (int j = 0; j + 1 < sy; j++)
      for (int i = 0; i < kGrid; i++) {
        const int a = j * sx + i, b = a + 1, cc = a + sx + 1, d = a + sx;
        object.Faces[t].Init(a, b, cc);
        mesh.SetIndices(t++, a, b, cc);
        object.Faces[t].Init(a, cc, d);
        mesh.SetIndices(t++, a, cc, d);
      }
    mesh.UnlockVertices();
    mesh.UnlockIndices();
    std::vector<uint8_t> px(64 * 64 * 4, 200);
    texture = Render.AddTexture(64, px.data(), 64, 1);
    object.Coo = {0, 0, 3};
    object.Radius = std::sqrt(2.0f);
    object.Calculate();
    CMatrix proj, view, world;
    MatrixPerspectiveFovLH(&proj, 0.9f, float(kWidth) / float(kHeight), 0.1f, 100.0f);
    Render.LoadProjMatrix(proj);
    view.Id();
    Render.LoadViewMatrix(view);
    world.Id();
    world.Translation(0, 0, 3);
    Render.LoadWorldMatrix(world);
    // The mesh's format (position, normal, texture) draws only through the
    // lit effect: with lighting off the API draws nothing at all.
    Render.SetLightPoint(0, {0, -1.5f, 1.0f}, 0.8f, 0.75f, 0.7f, 1, 1000);
    Render.EnableLight(0);
    Render.SetAmbient(0.1f, 0.1f, 0.1f);
    Render.SetParams(PARAM_LIGHTING, 1);
    Render.SetParams(PARAM_SPECULAR, 0);
    ok = true;
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

// A whole frame (the back end submits at its end) until the GPU is done.
template <class F>
double timed_frame(F middle) {
  const auto t0 = std::chrono::steady_clock::now();
  Render.BEGIN();
  Render.ClearVideoAndZBuffer(0, 0, 0, 1);
  middle();
  Render.END();
  Render.FlipDoubleBuffer();
  glFinish();
  return ms_since(t0);
}

void draw_object(Setup& s) {
  Render.SetParams(PARAM_DEPTH, 1);
  Render.SetTexture(0, s.texture);
  Render.SetVertexBuffer(&s.mesh);
  Render.DrawVertexBuffer();
  Render.Flush();
}

void outline_object(Setup& s) {
  Render.SetParams(PARAM_DEPTH, 0);
  DrawCircleTree(&s.object, 0);
  Render.UpdateLines();
  Render.Flush();
}

// The pixels a frame of the object's draw changes from the clear colour:
// a draw that covers nothing would time an empty frame.
size_t drawn_pixels(Setup& s) {
  Render.BEGIN();
  Render.ClearVideoAndZBuffer(0, 0, 0, 1);
  draw_object(s);
  Render.END();
  glFinish();
  std::vector<uint8_t> px(size_t(kWidth) * kHeight * 4);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  Render.FlipDoubleBuffer();
  size_t lit = 0;
  for (size_t i = 0; i < px.size(); i += 4) lit += (px[i] | px[i + 1] | px[i + 2]) != 0 ? 1 : 0;
  return lit;
}

double outline_ms = 0, draw_ms = 0;

void BM_OutlineAgainstDraw(benchmark::State& state) {
  Setup& s = setup();
  if (!s.ok) {
    state.SkipWithError("no GL context");
    return;
  }
  if (drawn_pixels(s) < size_t(kWidth) * kHeight / 8) {
    state.SkipWithError("the object's draw covers almost nothing");
    return;
  }
  // The empty frame's time (clear and presentation) is taken off both.
  std::vector<double> a, b, e;
  for (auto _ : state) {
    a.push_back(timed_frame([&] { outline_object(s); }));
    b.push_back(timed_frame([&] { draw_object(s); }));
    e.push_back(timed_frame([] {}));
  }
  const double empty = median(e);
  outline_ms = median(a) - empty, draw_ms = median(b) - empty;
  state.counters["outline_ms"] = outline_ms;
  state.counters["draw_ms"] = draw_ms;
  state.counters["ratio"] = outline_ms / draw_ms;
}
BENCHMARK(BM_OutlineAgainstDraw)->Unit(benchmark::kMillisecond)->Iterations(qor_bench::Size(30, 1));


}  // namespace

int main(int argc, char** argv) {
  qor_bench::Initialize(&argc, argv);
  qor_bench::RunSpecified();
  if (draw_ms > 0)
    std::printf("DrawCircleTree of %d faces: %.2f ms, drawing it: %.2f ms: outline / draw = %.2f (aim <= 0.5)\n",
                setup().object.nFaces, outline_ms, draw_ms, outline_ms / draw_ms);
  return qor_bench::Exit();
}
