// The vertex buffers a load builds for a world of 100,000 faces (the
// buffer steps after the package is read: every world object from its lit
// copy, every added object with its effect slot), against uploading the
// same triangles as one plain buffer through the render API. The aim is
// within 2x of the plain upload.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "mesh/object3d.h"
#include "platform/gl/glcontext.h"
#include "platform/gl/mtl_bridge.h"
#include "render/api/api.h"
#include "render/api/vertexbuffer.h"
#include "scene/buffers.h"
#include "scene/classQOR.h"
#include "bench/smoke.h"

namespace {

constexpr int kObjects = 25;     // world objects, each a grid of quads
constexpr int kGrid = 45;        // 45 x 45 quads: 4,050 faces an object
constexpr int kAdded = 5;        // added objects of the same size
constexpr int kTextures = 6;     // texture slots spread over the faces

CObject3D* grid(int index) {
  const int side = kGrid + 1;
  CObject3D* o = new CObject3D;
  o->Init(side * side, 2 * kGrid * kGrid);
  for (int j = 0; j < side; j++)
    for (int i = 0; i < side; i++) {
      CVertex& v = o->Vertices[j * side + i];
      memset((void*)&v, 0, sizeof v);
      v.Stok = {float(i) + 50.0f * float(index % 5), 0.2f * std::sin(float(i + j)), float(j) + 50.0f * float(index / 5)};
      v.Norm = {0, 1, 0};
      v.Map = {float(i) / kGrid, float(j) / kGrid};
      v.Map2 = v.Map;
      v.SetDiffuse(1, 1, 1, 1);
    }
  int f = 0;
  for (int j = 0; j < kGrid; j++)
    for (int i = 0; i < kGrid; i++) {
      const int a = j * side + i, b = a + 1, c = a + side + 1, d = a + side;
      for (int t = 0; t < 2; t++) {
        CFace& x = o->Faces[f++];
        memset((void*)&x, 0, sizeof x);
        x.Init(a, t ? c : b, t ? d : c);
        x.nT = short((i / 8 + j / 8) % kTextures);
      }
    }
  o->SetFaces();
  return o;
}

struct World {
  std::unique_ptr<QOR> s = std::make_unique<QOR>();
  CObject3D* all = nullptr;  // every triangle in one mesh, for the plain upload
  bool ok = false;
  World() {
    GLContext* c = gl_create_egl_context(64, 64, false);
    if (!c || !MTLCreateRenderer(c)) return;
    Render.InitVideoWindowed(64, 64, 0);
    for (int i = 0; i < kObjects; i++) {
      s->WorldObjects[i] = grid(i);
      s->WorldPrecalcObjects[i] = grid(i);
    }
    s->nbWorldObjects = kObjects;
    for (int j = 0; j < kAdded; j++) s->AddedObjects[j] = grid(j);
    s->nbAddedObjects = kAdded;
    s->shaders_init();
    const int nv = (kObjects + kAdded) * s->WorldObjects[0]->nVertices;
    const int nf = (kObjects + kAdded) * s->WorldObjects[0]->nFaces;
    all = new CObject3D;
    all->Init(nv, nf);
    int v0 = 0, f0 = 0;
    for (int k = 0; k < kObjects + kAdded; k++) {
      const CObject3D* o = k < kObjects ? s->WorldPrecalcObjects[k] : s->AddedObjects[k - kObjects];
      memcpy((void*)(all->Vertices + v0), o->Vertices, sizeof(CVertex) * size_t(o->nVertices));
      for (int f = 0; f < o->nFaces; f++) {
        CFace x = o->Faces[f];
        x.Init(x.n0 + v0, x.n1 + v0, x.n2 + v0);
        all->Faces[f0 + f] = x;
      }
      v0 += o->nVertices;
      f0 += o->nFaces;
    }
    all->SetFaces();
    ok = true;
  }
};

World& world() {
  static World w;
  return w;
}

void BM_SceneBuffers(benchmark::State& state) {
  World& w = world();
  if (!w.ok) {
    state.SkipWithError("no GL context");
    return;
  }
  int built = 0;
  for (auto _ : state) {
    // As inside a load: the effects were built by the load's earlier step,
    // so the buffer step does not compile them again.
    w.s->InPostLoad = 1;
    w.s->BuildLoadedBuffers(0);
    w.s->InPostLoad = 0;
    state.PauseTiming();
    // Faces the buffers index: every face of the world once, or the run
    // measured less than it claims.
    built = 0;
    for (int i = 0; i < kObjects; i++)
      if (w.s->WorldVB[i]) built += w.s->WorldVB[i]->nIndices / 3;
    for (int j = 0; j < kAdded; j++)
      if (w.s->AddedVB[j]) built += w.s->AddedVB[j]->nIndices / 3;
    w.s->ReleaseObjectBuffers();
    state.ResumeTiming();
  }
  state.counters["faces"] = double(w.all->nFaces);
  state.counters["built"] = double(built);
}

void BM_PlainBuffer(benchmark::State& state) {
  World& w = world();
  if (!w.ok) {
    state.SkipWithError("no GL context");
    return;
  }
  for (auto _ : state) {
    CVertexBuffer* vb = new CVertexBuffer;
    vb->CreateFrom2(w.all, int(FORMAT_WORLD_LIGHTMAPPED));
    state.PauseTiming();
    DELETEVERTEXBUFFER(vb);
    state.ResumeTiming();
  }
  state.counters["faces"] = double(w.all->nFaces);
}

}  // namespace

BENCHMARK(BM_SceneBuffers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainBuffer)->Unit(benchmark::kMillisecond);
QOR_BENCH_MAIN();
