// Collision preparation and lightmap coordinates on large meshes: Actualise
// over 100,000 faces and the lightmap layout of a 100,000-face room (six
// walls of fine quads). No peer
// does the same work; the times are the first measure.
#include <benchmark/benchmark.h>

#include "mesh/bsp/collisionmesh.h"
#include "mesh/object3d.h"
#include "tests/mesh/bsp/solids.h"

namespace {

// A closed box whose sides are split into n x n quads: 12 n^2 faces.
CObject3D* Room(int n) { return solids::ToMesh(solids::Box({-10, 0, -10}, {10, 5, 10}, n)); }

void BM_Actualise(benchmark::State& state) {
  CObject3D* room = Room(92);  // 101,568 faces
  CCollisionMesh cm;
  cm.Init(room, 0.5f, 0.5f, 1);
  for (auto _ : state) {
    room->Coo.x += 0.001f;
    cm.Actualise(0);
    benchmark::DoNotOptimize(cm.boxMax);
  }
  state.counters["faces"] = room->nFaces;
  solids::Release(room);
}

void BM_LightmapCoordinates(benchmark::State& state) {
  CObject3D* room = Room(92);  // 101,568 faces in six flat groups
  for (auto _ : state) {
    CVector* frames = room->CalculateLightmapCoordinates(1);
    benchmark::DoNotOptimize(frames);
    delete[] frames;
  }
  state.counters["faces"] = room->nFaces;
  solids::Release(room);
}

BENCHMARK(BM_Actualise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LightmapCoordinates)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
