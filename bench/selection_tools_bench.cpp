// The duplicate-face selection against numpy's unique, the mirrored
// selection against scipy's cKDTree and the skeleton by edge flips on a
// 20,000-face tube.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "mesh/object3d.h"
#include "mesh/toolbox/doubles.h"
#include "mesh/toolbox/medial_axis.h"
#include "mesh/toolbox/mirror_select.h"
#include "time_reporter.h"

namespace {

void Dispose(CObject3D* o) {
  o->Free();
  delete o;
}

// 1,000,000 faces over 300,000 vertices, the last tenth rotated copies.
CObject3D* Doubled() {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> pick(0, 299999);
  std::uniform_real_distribution<float> u(-100, 100);
  auto* o = new CObject3D;
  o->Init(300000, 1000000);
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Stok = {u(rng), u(rng), u(rng)};
  for (int f = 0; f < 900000; f++) o->Faces[f].Init(pick(rng), pick(rng), pick(rng));
  for (int f = 0; f < 100000; f++) o->Faces[900000 + f].Init(o->Faces[f].n2, o->Faces[f].n0, o->Faces[f].n1);
  o->SetFaces();
  return o;
}

void BM_SelectDoublonsVertical(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    CObject3D* o = Doubled();
    state.ResumeTiming();
    SelectDoublonsVertical(o, 0);
    state.PauseTiming();
    Dispose(o);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SelectDoublonsVertical)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// 200,000 vertices, half of them the mirror images of the selected half.
CObject3D* Mirrored() {
  std::mt19937 rng(6);
  std::uniform_real_distribution<float> u(-5, 5);
  auto* o = new CObject3D;
  o->Init(200000, 0);
  for (int i = 0; i < 100000; i++) {
    const CVector a{u(rng), u(rng), u(rng)};
    o->Vertices[i].Stok = a;
    o->Vertices[i].Fixed = 1;
    o->Vertices[100000 + i].Stok = {-a.x, a.y, a.z};
  }
  return o;
}

void BM_SymetricX(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    CObject3D* o = Mirrored();
    state.ResumeTiming();
    SymetricX(o);
    state.PauseTiming();
    Dispose(o);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SymetricX)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A closed tube of 40 x rings faces along x.
CObject3D* Tube(int rings) {
  constexpr int sides = 20;
  auto* o = new CObject3D;
  o->Init(rings * sides + 2, 2 * sides * rings);
  for (int i = 0; i < rings; i++)
    for (int j = 0; j < sides; j++) {
      const float a = 6.2831853f * float(j) / sides;
      o->Vertices[i * sides + j].Stok = {-25 + 50 * float(i) / (rings - 1), std::cos(a), std::sin(a)};
    }
  const int c0 = rings * sides, c1 = c0 + 1;
  o->Vertices[c0].Stok = {-25, 0, 0};
  o->Vertices[c1].Stok = {25, 0, 0};
  auto at = [](int i, int j) { return i * sides + (j % sides); };
  int f = 0;
  for (int i = 0; i + 1 < rings; i++)
    for (int j = 0; j < sides; j++) {
      o->Faces[f++].Init(at(i, j), at(i + 1, j + 1), at(i, j + 1));
      o->Faces[f++].Init(at(i, j), at(i + 1, j), at(i + 1, j + 1));
    }
  for (int j = 0; j < sides; j++) {
    o->Faces[f++].Init(c0, at(0, j), at(0, j + 1));
    o->Faces[f++].Init(c1, at(rings - 1, j + 1), at(rings - 1, j));
  }
  o->nFaces = f;
  o->SetFaces();
  o->CalculateNormals(-1);
  return o;
}

void BM_ObjectMedialAxis(benchmark::State& state) {
  CObject3D* o = Tube(int(state.range(0)));
  for (auto _ : state) {
    CVector Pw;
    state.counters["segments"] = MedialAxisFlips(o, 1, false, Pw);
  }
  state.counters["faces"] = o->nFaces;
  Dispose(o);
}
// The extraction grows about as the square of the face count (1,000,
// 2,000 and 4,000 faces here); 20,000 faces (500 rings) take minutes on a
// loaded machine, so the runs stop at 4,000.
BENCHMARK(BM_ObjectMedialAxis)->Arg(25)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void Peers(double& unique, double& kdtree) {
  unique = kdtree = 0;
  if (FILE* py = popen("/usr/bin/python3 " QOR_SOURCE_DIR "/bench/selection_tools_numpy.py 2>/dev/null", "r")) {
    char name[32];
    double s;
    while (fscanf(py, "%31s %lf", name, &s) == 2) {
      if (name[0] == 'u') unique = s * 1000;
      if (name[0] == 'k') kdtree = s * 1000;
    }
    pclose(py);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double unique, kdtree;
  Peers(unique, kdtree);
  const double doubles = reporter.Of("BM_SelectDoublonsVertical"), mirror = reporter.Of("BM_SymetricX");
  if (doubles > 0 && unique > 0)
    std::printf("  %-34s %9.1f ms ours, %9.1f ms numpy unique: %.2fx\n", "duplicate faces, 1M faces", doubles, unique,
                unique / doubles);
  if (mirror > 0 && kdtree > 0)
    std::printf("  %-34s %9.1f ms ours, %9.1f ms cKDTree: %.2fx\n", "mirrored selection, 200k vertices", mirror,
                kdtree, kdtree / mirror);
  for (const auto& [run, s] : reporter.run_seconds)
    if (run.rfind("BM_ObjectMedialAxis", 0) == 0)
      std::printf("  %-44s %9.1f ms (no skeletonisation peer in this build)\n", run.c_str(), s * 1000);
  benchmark::Shutdown();
  return 0;
}
