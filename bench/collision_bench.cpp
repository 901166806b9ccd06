// Collision preparation and lightmap coordinates on large meshes: Actualise
// over 100,000 faces and the lightmap layout of a 100,000-face room (six
// walls of fine quads) and of 50,000 separate panels, and the interior
// sphere tree of a 650-vertex mesh. No peer
// does the same work; the times are the first measure. The results are
// checked for what they must be: every lightmap coordinate in its unit
// square and the faces tagged with as many groups as the mesh has flat
// sides (six walls, or one a panel), the tree's leaves centred inside the
// mesh's ball, the collision box around the moved room.
#include <benchmark/benchmark.h>

#include <cmath>
#include <set>

#include "mesh/bsp/collisionmesh.h"
#include "mesh/bsp/spheretree_build.h"
#include "mesh/spheretree.h"
#include "mesh/object3d.h"
#include "tests/mesh/bsp/solids.h"
#include "bench/smoke.h"

namespace {

// A closed box whose sides are split into n x n quads: 12 n^2 faces.
CObject3D* Room(int n) { return solids::ToMesh(solids::Box({-10, 0, -10}, {10, 5, 10}, n)); }

// A smoke run: sides of 12 x 12 quads and 2,000 panels.
const int kSplit = qor_bench::Size(92, 12), kPanels = qor_bench::Size(50000, 2000);

// Every vertex's Map2 within [0, 1] and the faces tagged with `groups`
// distinct group numbers.
void CheckLightmap(const CObject3D* o, size_t groups, const char* what) {
  int outside = 0;
  std::set<int> tags;
  for (int v = 0; v < o->nVertices; v++) {
    const CVector2& m = o->Vertices[v].Map2;
    outside += !(m.x >= 0 && m.x <= 1 && m.y >= 0 && m.y <= 1);
  }
  for (int f = 0; f < o->nFaces; f++) tags.insert(o->Faces[f].tag);
  qor_bench::Check(outside == 0 && tags.size() == groups, "%s: %d coordinates outside the unit square, %zu groups (%zu due)",
                   what, outside, tags.size(), groups);
}

void BM_Actualise(benchmark::State& state) {
  CObject3D* room = Room(kSplit);  // 101,568 faces
  CCollisionMesh cm;
  cm.Init(room, 0.5f, 0.5f, 1);
  for (auto _ : state) {
    room->Coo.x += 0.001f;
    cm.Actualise(0);
    benchmark::DoNotOptimize(cm.boxMax);
  }
  const float x = room->Coo.x;
  qor_bench::Check(cm.boxMin.x <= x - 10 + 1e-3f && cm.boxMax.x >= x + 10 - 1e-3f && cm.boxMin.y <= 1e-3f &&
                       cm.boxMax.y >= 5 - 1e-3f,
                   "collision box x %g .. %g, y %g .. %g around the room at x %g", cm.boxMin.x, cm.boxMax.x, cm.boxMin.y,
                   cm.boxMax.y, x);
  state.counters["faces"] = room->nFaces;
  solids::Release(room);
}

void BM_LightmapCoordinates(benchmark::State& state) {
  CObject3D* room = Room(kSplit);  // 101,568 faces in six flat groups
  for (auto _ : state) {
    CVector* frames = room->CalculateLightmapCoordinates(1);
    benchmark::DoNotOptimize(frames);
    delete[] frames;
  }
  CheckLightmap(room, 6, "room");
  state.counters["faces"] = room->nFaces;
  solids::Release(room);
}

// 50,000 separate square panels (100,000 faces): as many groups as panels.
void BM_LightmapCoordinatesPanels(benchmark::State& state) {
  solids::Soup s;
  for (int i = 0; i < kPanels; i++) {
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
  CheckLightmap(room, size_t(kPanels), "panels");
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
    int outside = 0;
    for (int k = 0; k < tree->nb; k++) {
      const CSphereTreeNode& n = tree->nodes[k];
      const float d = std::sqrt(n.centre.x * n.centre.x + n.centre.y * n.centre.y + n.centre.z * n.centre.z);
      const bool leaf = n.child[0] < 0 && n.child[1] < 0 && n.child[2] < 0;
      outside += leaf && n.level != 255 && !(d <= 1.0f);
    }
    qor_bench::Check(tree->nb > 0 && outside == 0, "sphere tree: %d nodes, %d leaves centred outside the ball", tree->nb, outside);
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
