// Collision preparation and lightmap coordinates on large meshes: Actualise
// over 100,000 faces and the lightmap layout of a 100,000-face room (six
// walls of fine quads) and of 50,000 separate panels, and the interior
// sphere tree of a 650-vertex mesh. No peer
// does the same work; the times are the first measure.
#include <benchmark/benchmark.h>

#include "mesh/bsp/collisionmesh.h"
#include "mesh/bsp/spheretree_build.h"
#include "mesh/spheretree.h"
#include "mesh/object3d.h"
#include "tests/mesh/bsp/solids.h"
#include "bench/smoke.h"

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

// 50,000 separate square panels (100,000 faces): as many groups as panels.
void BM_LightmapCoordinatesPanels(benchmark::State& state) {
  solids::Soup s;
  for (int i = 0; i < 50000; i++) {
    const int b = int(s.p.size());
    const float x = float(i % 250), z = float(i / 250);
    s.p.insert(s.p.end(), {{x, 0, z}, {x + 0.8f, 0, z}, {x + 0.8f, 0, z + 0.8f}, {x, 0, z + 0.8f}});
    solids::Quad(s, b, b + 1, b + 2, b + 3);
  }
  CObject3D* room = solids::ToMesh(s);
  for (auto _ : state) {
    CVector* frames = room->CalculateLightmapCoordinates(1);
    benchmark::DoNotOptimize(frames);
    delete[] frames;
  }
  state.counters["faces"] = room->nFaces;
  solids::Release(room);
}

// The sphere search over a closed mesh of 650 vertices (searched whole).
void BM_SphereTree(benchmark::State& state) {
  CObject3D* ball = solids::ToMesh(solids::Sphere({0, 0, 0}, 1, 28, 24));  // 2 + 27 x 24 = 650 vertices
  for (auto _ : state) {
    CSphereTree* tree = CalculateSphereTree(ball);
    benchmark::DoNotOptimize(tree->nb);
    state.counters["spheres"] = tree->nb;
    delete tree;
  }
  state.counters["vertices"] = ball->nVertices;
  solids::Release(ball);
}

BENCHMARK(BM_Actualise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SphereTree)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LightmapCoordinatesPanels)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LightmapCoordinates)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

QOR_BENCH_MAIN();
