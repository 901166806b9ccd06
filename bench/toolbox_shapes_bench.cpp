// The shape tools of the generation toolbox: the twist of 1,000,000
// vertices beside scipy's Rotation.apply of the same blend, the density
// population over 1,000,000 selected vertices, and the whole-scene scaling
// of a scene of 4,000 added objects and 2,000 tree entries. Prints the
// times (and the twist's ratio) at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <memory>
#include <random>

#include "bench/time_reporter.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/deform.h"
#include "mesh/toolbox/small.h"
#include "scene/anim_paths.h"
#include "scene/edit/scene_scaling.h"
#include "scene/builtins/toolbox/toolbox_populate.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"
#include "bench/smoke.h"

namespace {

// A smoke run: 50,000 vertices.
const int kMillion = qor_bench::Size(1000000, 50000);

CObject3D* cloud(int n, bool selected) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-1, 1);
  CObject3D* o = new CObject3D;
  o->Init(n, 0);
  for (int i = 0; i < n; i++) {
    CVertex& v = o->Vertices[i];
    v.Stok = CVector{u(rng), u(rng), u(rng)};
    v.Norm = CVector{0, -1, 0};
    v.Fixed = selected ? 1 : 0;
  }
  return o;
}

void BM_Twist(benchmark::State& state) {
  CObject3D* o = cloud(kMillion, false);
  for (auto _ : state) Twist(*o, 90, 10, CVector{0, 1, 0});
  DisposeObject(o);
}
BENCHMARK(BM_Twist)->Unit(benchmark::kMillisecond)->Iterations(qor_bench::Size(3, 1))->UseRealTime();

void BM_PopulateDensity(benchmark::State& state) {
  auto s = std::make_unique<QOR>();
  CObject3D* model = Cube2(0.01f, 0.01f, 0.01f);
  for (auto _ : state) {
    state.PauseTiming();
    s->AddedObjects[0] = cloud(kMillion, true);
    s->nbAddedObjects = 1;
    s->SelectedObject = 0;
    TOGGLE_ADDED = 1;
    std::srand(1);
    state.ResumeTiming();
    PopulateVerticesDensity(*s, model, 100, 0, 0);
    state.PauseTiming();
    state.counters["objects"] = s->nbAddedObjects;
    for (int i = 0; i < s->nbAddedObjects; i++) {
      DisposeObject(s->AddedObjects[i]);
      s->AddedObjects[i] = nullptr;
    }
    s->nbAddedObjects = 0;
    state.ResumeTiming();
  }
  TOGGLE_ADDED = 0;
  DisposeObject(model);
}
BENCHMARK(BM_PopulateDensity)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_FullSceneScaling(benchmark::State& state) {
  auto s = std::make_unique<QOR>();
  for (int i = 0; i < 4000; i++) {
    s->AddedObjects[i] = Cube2(1, 2, 3);
    s->AddedObjects[i]->Coo = CVector{float(i), 0, 0};
    // Every tenth object is shown by the next one.
    if (i % 10 == 1) s->AddedObjects[i]->Impostor = i - 1;
  }
  s->nbAddedObjects = 4000;
  for (int i = 0; i < 200; i++) s->WorldObjects[i] = Cube2(4, 4, 4);
  s->nbWorldObjects = 200;
  s->nbVegetals = 2000;
  for (int i = 0; i < 2000; i++) s->VegetalPositions[i] = CVector{float(i), 0, float(i)};
  bool up = true;
  for (auto _ : state) {
    const float k = up ? 2.0f : 0.5f;
    FullSceneScaling(*s, nullptr, 1, k, k, k, 0, 1, false);
    up = !up;
  }
  for (CObject3D** t : {s->AddedObjects, s->WorldObjects})
    for (int i = 0; i < QOR_MAX_OBJECTS; i++) DisposeObject(t[i]), t[i] = nullptr;
  s->nbAddedObjects = s->nbWorldObjects = s->nbVegetals = 0;
}
BENCHMARK(BM_FullSceneScaling)->Unit(benchmark::kMillisecond)->Iterations(qor_bench::Size(5, 1))->UseRealTime();

// The twist against its rule worked in doubles: t = (y - lo) / (hi - lo)
// over the cloud's heights, position = B + t (A - B) with A, B the
// position turned 90 and 10 degrees about y (the turn's sense taken from
// the first vertex), within 1e-5. And the whole-scene scaling by 2 then by
// 0.5 leaves every added object and tree entry where it was (within 1e-4).
void CheckShapes() {
  CObject3D* o = cloud(kMillion, false);
  std::vector<CVector> before(size_t(o->nVertices));
  double lo = 1e30, hi = -1e30;
  for (int i = 0; i < o->nVertices; i++) {
    before[size_t(i)] = o->Vertices[i].Stok;
    lo = std::min(lo, double(before[size_t(i)].y));
    hi = std::max(hi, double(before[size_t(i)].y));
  }
  Twist(*o, 90, 10, CVector{0, 1, 0});
  const auto want = [&](const CVector& p, double sense) {
    const double t = (p.y - lo) / (hi - lo), pi = 3.14159265358979;
    double q[2][2];
    for (int k = 0; k < 2; k++) {
      const double a = sense * (k == 0 ? 90 : 10) * pi / 180;
      q[k][0] = p.x * std::cos(a) + p.z * std::sin(a);
      q[k][1] = -p.x * std::sin(a) + p.z * std::cos(a);
    }
    return std::array<double, 3>{q[1][0] + t * (q[0][0] - q[1][0]), p.y, q[1][1] + t * (q[0][1] - q[1][1])};
  };
  const auto off = [&](int i, double sense) {
    const std::array<double, 3> w = want(before[size_t(i)], sense);
    const CVector& g = o->Vertices[i].Stok;
    return std::fmax(std::fmax(std::fabs(g.x - w[0]), std::fabs(g.y - w[1])), std::fabs(g.z - w[2]));
  };
  const double sense = off(0, 1) < off(0, -1) ? 1 : -1;
  int wrong = 0;
  for (int i = 0; i < o->nVertices; i++) wrong += !(off(i, sense) <= 1e-5);
  qor_bench::Check(wrong == 0, "twist: %d of %d vertices off the blend of the two turns", wrong, o->nVertices);
  DisposeObject(o);

  auto s = std::make_unique<QOR>();
  for (int i = 0; i < 100; i++) {
    s->AddedObjects[i] = Cube2(1, 2, 3);
    s->AddedObjects[i]->Coo = CVector{float(i), 1, -2};
  }
  s->nbAddedObjects = 100;
  s->nbVegetals = 50;
  for (int i = 0; i < 50; i++) s->VegetalPositions[i] = CVector{float(i), 0, float(i)};
  FullSceneScaling(*s, nullptr, 1, 2, 2, 2, 0, 1, false);
  const float moved = (s->AddedObjects[10]->Coo - CVector{10, 1, -2}).Norme();
  FullSceneScaling(*s, nullptr, 1, 0.5f, 0.5f, 0.5f, 0, 1, false);
  int away = 0;
  for (int i = 0; i < 100; i++) away += !((s->AddedObjects[i]->Coo - CVector{float(i), 1, -2}).Norme() <= 1e-4f);
  for (int i = 0; i < 50; i++) away += !((s->VegetalPositions[i] - CVector{float(i), 0, float(i)}).Norme() <= 1e-4f);
  qor_bench::Check(away == 0 && moved > 1, "scene scaling by 2 then 0.5: %d of 150 places not back (the first moved %g)",
                   away, double(moved));
  for (int i = 0; i < 100; i++) DisposeObject(s->AddedObjects[i]), s->AddedObjects[i] = nullptr;
  s->nbAddedObjects = s->nbVegetals = 0;
}

double ScipyTwist() {
  double s = 0;
  if (FILE* py = popen("/usr/bin/python3 " QOR_SOURCE_DIR "/bench/toolbox_shapes_scipy.py 2>/dev/null", "r")) {
    char name[32];
    if (fscanf(py, "%31s %lf", name, &s) != 2) s = 0;
    pclose(py);
  }
  return s * 1000;
}

}  // namespace

int main(int argc, char** argv) {
  qor_bench::Initialize(&argc, argv);
  TimeReporter reporter;
  qor_bench::RunSpecified(&reporter);
  CheckShapes();
  // scipy's side times its 1,000,000 vertices alone: not in a smoke run.
  const double ours = reporter.Of("BM_Twist"), scipy = qor_bench::Smoke() ? 0 : ScipyTwist();
  if (ours > 0 && scipy > 0)
    std::printf("  %-30s %9.1f ms ours, %9.1f ms peer: %.2fx\n", "twist 1M vertices", ours, scipy, scipy / ours);
  std::printf("  %-30s %9.1f ms\n", "density population 1M", reporter.Of("BM_PopulateDensity"));
  std::printf("  %-30s %9.1f ms\n", "scene scaling 4k + 2k", reporter.Of("BM_FullSceneScaling"));
  benchmark::Shutdown();
  return qor_bench::Exit();
}
