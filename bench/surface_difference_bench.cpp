// The relief of a 20,000-face terrain over a 20,000-face plane, against
// Embree casting the same segments on one thread (its tree build included);
// and, for scale, the junction of two 2,000-point tube rims. Prints the
// ratio at the end.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/time_reporter.h"
#include "mesh/toolbox/junction.h"
#include "mesh/toolbox/surface_difference.h"
#include "tests/mesh/fixtures.h"
#include "tests/mesh/toolbox/junction_fixtures.h"
#include "tests/support/embree_scene.h"

namespace {

// 2 x 100 x 100 = 20,000 faces a mesh (a smoke run: 2 x 20 x 20).
const int kCells = qor_bench::Size(100, 20);
const int kRepeats = qor_bench::Size(2, 1);

// A grid over [0, 1]^2 at height base + bump, mapped u = x, v = z at 0.999
// so that the image's last column and row stay inside.
CObject3D* Surface(float base, float bump) {
  CObject3D* g = fx::Grid(kCells);
  for (int v = 0; v < g->nVertices; v++) {
    CVertex& V = g->Vertices[v];
    V.Stok.y = base + bump * std::sin(7 * V.Stok.x) * std::cos(5 * V.Stok.z);
    V.Map = {0.999f * V.Stok.x, 0.999f * V.Stok.z};
  }
  g->CalculateNormals(-1);
  g->Calculate();
  return g;
}

struct Meshes {
  // A above B as the engine sees it: its y axis points down, and B's
  // faces look along -y. A stays within the candidate radius (5 longest
  // edges, 0.07) of every sample, so every segment finds its face.
  CObject3D* a = Surface(-0.04f, 0.02f);
  CObject3D* b = Surface(0.0f, 0.0f);
  ~Meshes() {
    fx::Release(a);
    fx::Release(b);
  }
};

// The segments the relief cast, from one measuring run, and the distance
// it found along each.
std::vector<CVector> starts;
std::vector<float> distances;
long texels = 0;

void BM_Relief(benchmark::State& state) {
  Meshes m;
  for (auto _ : state) {
    ReliefField r = MeasureRelief(m.a, m.b);
    benchmark::DoNotOptimize(r.dist.data());
    starts.clear();
    distances.clear();
    for (size_t i = 0; i < r.done.size(); i++)
      if (r.done[i]) starts.push_back(r.at[i]), distances.push_back(r.dist[i]);
  }
  texels = long(starts.size());
  state.counters["texels"] = double(texels);
}

// The texture walk alone: A one far triangle, so no sample finds a face.
void BM_ReliefWalkOnly(benchmark::State& state) {
  Meshes m;
  CObject3D* far = fx::Make({fx::V(100, 100, 100), fx::V(101, 100, 100), fx::V(100, 100, 101)}, {0, 1, 2});
  far->Calculate();
  for (auto _ : state) {
    ReliefField r = MeasureRelief(far, m.b);
    benchmark::DoNotOptimize(r.dist.data());
  }
  fx::Release(far);
}

void BM_EmbreeSegments(benchmark::State& state) {
  Meshes m;
  if (starts.empty()) {
    ReliefField r = MeasureRelief(m.a, m.b);
    for (size_t i = 0; i < r.done.size(); i++)
      if (r.done[i]) starts.push_back(r.at[i]), distances.push_back(r.dist[i]);
  }
  const CVector up = fx::V(0, -1, 0);  // B is flat: every segment runs along its normal, -y
  for (auto _ : state) {
    EmbreeScene scene(m.a);
    int hits = 0;
    for (const CVector& x : starts) {
      int face;
      float t;
      hits += scene.Nearest(x - up * 0.01f, x + up * 10.0f, face, t);
    }
    benchmark::DoNotOptimize(hits);
  }
  // Each relief distance is Embree's along the same segment (A lies 0.02
  // to 0.06 above B): the hit's height over the start. Neither
  // intersection is watertight, so a ray through a shared edge of A may
  // slip between its faces (a few in a thousand for Embree; for ours, whose
  // rays run along B's computed normal, a unit off -y in its last bit).
  EmbreeScene scene(m.a);
  int differ = 0, slipped = 0, ours_slipped = 0;
  for (size_t i = 0; i < starts.size(); i++) {
    int face;
    float t;
    const CVector from = starts[i] - up * 0.01f, to = starts[i] + up * 10.0f;
    const bool hit = scene.Nearest(from, to, face, t);
    const float ours = std::abs(distances[i]), peer = hit ? starts[i].y - (from.y + t * (to.y - from.y)) : 0;
    slipped += !hit;
    ours_slipped += !(ours > 0.01f);
    differ += ours > 0.01f && hit && std::abs(ours - peer) > 1e-4f;
  }
  qor_bench::Check(!starts.empty() && differ == 0 && slipped * 200 < int(starts.size()) &&
                       ours_slipped * 200 < int(starts.size()),
                   "relief: %d of %zu distances differ from Embree's (%d rays Embree missed, %d ours)", differ,
                   starts.size(), slipped, ours_slipped);
}

int junction_faces = 0;

void BM_Junction2000(benchmark::State& state) {
  jfx::TubeShape sa, sb;
  sa.n = sb.n = qor_bench::Size(2000, 200);
  // Radius 10: neighbouring rim points stay farther apart than the
  // coincidence tolerance.
  sa.r = sb.r = 10;
  sb.yNear = 1;
  sb.yFar = 3;
  sb.turn = 0.5f;
  CObject3D* a = jfx::Tube(sa);
  CObject3D* b = jfx::Tube(sb);
  for (auto _ : state) {
    CObject3D* j = JUNK.Do(a, b);
    junction_faces = j ? j->nFaces : -1;
    fx::Release(j);
  }
  // A band between two rims of n points each: 2n triangles.
  qor_bench::Check(junction_faces == 2 * sa.n, "junction of two %d-point rims: %d faces", sa.n, junction_faces);
  fx::Release(a);
  fx::Release(b);
}

BENCHMARK(BM_Relief)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kRepeats);
BENCHMARK(BM_ReliefWalkOnly)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EmbreeSegments)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kRepeats);
BENCHMARK(BM_Junction2000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  TimeReporter rep;
  RunBenchmarks(&argc, argv, rep);
  std::printf("relief of two %d-face meshes, %ld texels cast:\n", 2 * kCells * kCells, texels);
  const double ours = rep.Of("BM_Relief"), peer = rep.Of("BM_EmbreeSegments");
  if (ours > 0 && peer > 0)
    std::printf("  relief %.1f ms, Embree one thread with its build %.1f ms: relief / Embree = %.2fx (aim <= 3.0)\n",
                ours, peer, ours / peer);
  std::printf("  of which the texture walk alone: %.1f ms\n", rep.Of("BM_ReliefWalkOnly"));
  std::printf("  junction of two 2000-point rims: %.1f ms (%d faces)\n", rep.Of("BM_Junction2000"), junction_faces);
  return qor_bench::Exit();
}
