// Lightmaps of a 200-object scene with six lights and the sun: on all
// cores against one worker, and the shadow trees' point tests of every
// light and the sun over the lightmap texels against Embree's occlusion
// rays on the same points and geometry. Prints the ratios at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <functional>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "mesh/bsp/bsplight.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "render/api/lightmap_atlas.h"
#include "foundation/jobs.h"
#include "scene/bounds.h"
#include "scene/classQOR.h"
#include "scene/lighting/lighting.h"
#include "scene/lighting/lighting_pool.h"
#include "scene/vegetal.h"
#include "tests/mesh/bsp/shadow_scene.h"
#include "bench/smoke.h"

namespace {

CObject3D* Box(CVector lo, CVector hi, bool inward) {
  std::vector<CVector> p;
  std::vector<int> t;
  shadow::BoxMesh({lo, hi}, p, t);
  CObject3D* o = new CObject3D;
  o->Init(int(p.size()), int(t.size() / 3));
  memset((void*)o->Vertices, 0, sizeof(CVertex) * p.size());
  memset((void*)o->Faces, 0, sizeof(CFace) * (t.size() / 3));
  for (size_t i = 0; i < p.size(); i++) o->Vertices[i].Stok = p[i];
  for (int f = 0; f < o->nFaces; f++)
    if (inward) o->Faces[f].Init(t[3 * f], t[3 * f + 2], t[3 * f + 1]);
    else o->Faces[f].Init(t[3 * f], t[3 * f + 1], t[3 * f + 2]);
  o->SetFaces();
  o->CalculateNormals(-1);
  for (int& w : o->Params) w = LIGHT_NONE;
  return o;
}

struct Bench {
  C3DAPIBASE api;
  std::unique_ptr<QOR> q = std::make_unique<QOR>();
  std::vector<shadow::Box> solids, exteriors;
  double pool_seconds = 0;  // the workers' part of the runs so far
  Bench() {
    QOR& s = *q;
    s.RenderApi = &api;
    s.LightmapSize = 16;
    s.SuperRendu = 1;
    auto add = [&](CObject3D* o, int kind) {
      o->Status = kind;
      s.WorldObjects[s.nbWorldObjects++] = o;
    };
    add(Box({-60, 0, -60}, {60, 20, 60}, true), VOLUME_EMPTY);
    for (int i = 0; i < 179; i++) {
      const float x = -55.f + 8.f * float(i % 14), z = -55.f + 8.f * float(i / 14), h = 1.f + float(i % 5);
      const shadow::Box b{{x, 20 - h, z}, {x + 2 + float(i % 3), 20, z + 2}};
      solids.push_back(b);
      add(Box(b.lo, b.hi, false), VOLUME_PLAIN);
    }
    add(Box({100, 0, -30}, {160, 1, 30}, false), VOLUME_EXTERIOR);
    exteriors.push_back({{100, 0, -30}, {160, 1, 30}});
    for (int i = 0; i < 19; i++) {
      const shadow::Box b{{104.f + 3.f * float(i), -4.f - float(i % 4), -2}, {105.5f + 3.f * float(i), 0, 2}};
      exteriors.push_back(b);
      add(Box(b.lo, b.hi, false), VOLUME_EXTERIOR);
    }
    for (int l = 0; l < 6; l++) {
      LightRecord& r = s.Lights[s.nbLights++];
      r.Position = {-45.f + 18.f * float(l), 4, -30.f + 12.f * float(l)};
      r.Color[0] = r.Color[1] = r.Color[2] = 1;
      r.Attenuation = 0.05f;
      r.Range = 60;
    }
    for (int i = 0; i < s.nbWorldObjects; i++) {
      CObject3D* o = s.WorldObjects[i];
      const bool out = o->Status == VOLUME_EXTERIOR;
      for (int m = 0; m < 6; m++) o->Params[LIGHT_BLOCK_LIGHTS + m] = out ? (m == 0 ? LIGHT_SUN : -1) : m;
    }
    s.SunDirection = {0.4f, 1, 0.3f};
    s.SunDirection.Normalise();
    s.CalcLinks();
    for (int i = 0; i < s.nbWorldObjects; i++) s.WorldObjects[i]->Calculate();
    qor_lighting::CalculeBSPDayLight(s, -1);
    for (int l = 0; l < s.nbLights; l++) qor_lighting::CalculeBSPLight(s, l);
    Lightmaps(nullptr);  // the first run touches every page once
  }
  ~Bench() { q->Clean(); }
  double Lightmaps(LightmapStartFailures fails) {
    qor_lighting::InitLightmaps(*q);
    SetLightmapStartFailures(fails);
    const auto t0 = std::chrono::steady_clock::now();
    qor_lighting::CalculateLightmapsThreaded(*q);
    const auto t1 = std::chrono::steady_clock::now();
    SetLightmapStartFailures(nullptr);
    pool_seconds += q->LightingPoolSeconds;
    return std::chrono::duration<double>(t1 - t0).count();
  }
  // The shadow grid of every patch: its texels' world positions.
  std::vector<CVector> Grid(bool exterior) {
    std::vector<CVector> pts;
    QOR& s = *q;
    for (int i = 0; i < s.nbWorldObjects; i++) {
      CObject3D* o = s.WorldObjects[i];
      if ((o->Status == VOLUME_EXTERIOR) != exterior) continue;
      CVector* F = o->CalculateLightmapCoordinates(1);
      int patches = 0;
      for (int f = 0; f < o->nFaces; f++) patches = std::max(patches, o->Faces[f].tag);
      for (int p = 1; p <= patches; p++) {
        const CVector O = F[6 * p], U = F[6 * p + 1] - O, V = F[6 * p + 2] - O, N = F[6 * p + 3];
        const float side = o->Status == VOLUME_EMPTY ? 0.01f : -0.01f;
        for (int k = 0; k < 16; k++)
          for (int l = 0; l < 16; l++) pts.push_back(O + U * (l / 15.f) + V * (k / 15.f) + N * side);
      }
      delete[] F;
    }
    return pts;
  }
};

Bench& TheScene() {
  static Bench b;
  return b;
}

double g_pool_all = 0, g_pool_one = 0;

void BM_LightmapsAllCores(benchmark::State& state) {
  TheScene().pool_seconds = 0;
  for (auto _ : state) state.SetIterationTime(TheScene().Lightmaps(nullptr));
  g_pool_all = TheScene().pool_seconds;
}
void BM_LightmapsOneWorker(benchmark::State& state) {
  TheScene().pool_seconds = 0;
  for (auto _ : state) state.SetIterationTime(TheScene().Lightmaps([](int i) { return i > 0; }));
  g_pool_one = TheScene().pool_seconds;
}
BENCHMARK(BM_LightmapsAllCores)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(qor_bench::Size(5, 1));
BENCHMARK(BM_LightmapsOneWorker)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(qor_bench::Size(5, 1));

void BM_TreesOnTheShadowGrids(benchmark::State& state) {
  Bench& b = TheScene();
  const std::vector<CVector> inside = b.Grid(false), outside = b.Grid(true);
  for (auto _ : state) {
    int lit = 0;
    for (int l = 0; l < b.q->nbLights; l++)
      for (const CVector& p : inside) lit += qor_lighting::getBSPLight(*b.q, l, p);
    for (const CVector& p : outside) lit += qor_lighting::getBSPDayLight(*b.q, p);
    benchmark::DoNotOptimize(lit);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(6 * inside.size() + outside.size()));
}
void BM_EmbreeOnTheShadowGrids(benchmark::State& state) {
  Bench& b = TheScene();
  const std::vector<CVector> inside = b.Grid(false), outside = b.Grid(true);
  shadow::EmbreeScene room(b.solids), open(b.exteriors);
  for (auto _ : state) {
    int lit = 0;
    for (int l = 0; l < b.q->nbLights; l++)
      for (const CVector& p : inside) lit += !room.Occluded(p, b.q->Lights[l].Position, false);
    for (const CVector& p : outside) lit += !open.Occluded(p, b.q->SunDirection, true);
    benchmark::DoNotOptimize(lit);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(6 * inside.size() + outside.size()));
}
BENCHMARK(BM_TreesOnTheShadowGrids)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmbreeOnTheShadowGrids)->Unit(benchmark::kMillisecond);

// 500 trees of three levels (a trunk box and two leaf grids of 800
// triangles) for the shadow maps, baked on all cores or one at a time.
struct Forest {
  std::unique_ptr<QOR> q = std::make_unique<QOR>();
  std::vector<CVegetal*> trees;
  CVegetalParams params;
  static CObject3D* Leaves(float y, float a) {
    const int n = 20;
    CObject3D* o = new CObject3D;
    o->Init((n + 1) * (n + 1), 2 * n * n);
    memset((void*)o->Vertices, 0, sizeof(CVertex) * size_t(o->nVertices));
    memset((void*)o->Faces, 0, sizeof(CFace) * size_t(o->nFaces));
    for (int j = 0; j <= n; j++)
      for (int i = 0; i <= n; i++) {
        CVertex& v = o->Vertices[j * (n + 1) + i];
        v.Stok = {a * (2.f * i / n - 1), y + 0.3f * std::sin(float(i + j)), a * (2.f * j / n - 1)};
        v.Map = {float(i) / n, float(j) / n};
      }
    int f = 0;
    for (int j = 0; j < n; j++)
      for (int i = 0; i < n; i++) {
        const int k = j * (n + 1) + i;
        o->Faces[f++].Init(k, k + 1, k + n + 2);
        o->Faces[f++].Init(k, k + n + 2, k + n + 1);
      }
    o->SetFaces();
    return o;
  }
  Forest() {
    params.levels = 2;
    params.leafSize = 1;
    q->RenderApi = nullptr;
    q->Settings.precalcMode = 666;
    q->SunDirection = {0.3f, 1, 0.2f};
    q->SunDirection.Normalise();
    for (int t = 0; t < 500; t++) {
      CVegetal* v = new CVegetal;
      v->position = {float(t % 25) * 6, 0, float(t / 25) * 6};
      v->meshes[0] = Box({-0.2f, -3, -0.2f}, {0.2f, 0, 0.2f}, false);
      v->meshes[1] = Leaves(-3, 2);
      v->meshes[2] = Leaves(-4, 1.5f);
      v->params = &params;  // two levels, with leaves: they cast shadows
      v->length = 3.5f;
      v->textures[1] = v->textures[2] = 1;
      q->Vegetals[t][0] = v;
      trees.push_back(v);
    }
    q->nbVegetals = 500;
  }
  ~Forest() {
    qor_lighting::ShadowMapsVegetalsKill(*q);
    for (CVegetal* v : trees) {
      for (CObject3D*& m : v->meshes)
        if (m) m->Free(), delete m, m = nullptr;
      delete v;
    }
    for (int t = 0; t < 500; t++) q->Vegetals[t][0] = nullptr;
    q->nbVegetals = 0;
  }
};

Forest& TheForest() {
  static Forest f;
  return f;
}

// The forest is made, and the pool's workers started, before the clock
// runs: a bake once, untimed. Each timed bake kills the last one's maps
// first, as the scene's callers do.
void VegetalMaps(benchmark::State& state, int jobs) {
  Forest& f = TheForest();
  f.q->VegetalShadowJobs = jobs;
  qor_lighting::ShadowMapsVegetalsKill(*f.q);
  qor_lighting::ShadowMapsVegetalsInit(*f.q);
  for (auto _ : state) {
    qor_lighting::ShadowMapsVegetalsKill(*f.q);
    qor_lighting::ShadowMapsVegetalsInit(*f.q);
  }
}
void BM_VegetalMapsAllCores(benchmark::State& state) { VegetalMaps(state, qor::JOB_NO_LIMIT); }
void BM_VegetalMapsOneCore(benchmark::State& state) { VegetalMaps(state, 1); }
BENCHMARK(BM_VegetalMapsAllCores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VegetalMapsOneCore)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the cores this process may use give at once on a shared machine: a
// plain arithmetic loop on one thread, then on as many threads as cores at
// the same time, each the same work; the throughput ratio (8 on 8 idle
// cores). The lightmaps' ratio is read against it.
double ParallelCapacity(int threads) {
  auto spin = [] {
    volatile double x = 0;
    for (long i = 0; i < 40000000; i++) x = x + double(i) * 1e-9;
  };
  auto t0 = std::chrono::steady_clock::now();
  spin();
  const double one = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  t0 = std::chrono::steady_clock::now();
  std::vector<std::thread> pool;
  for (int k = 0; k < threads; k++) pool.emplace_back(spin);
  for (std::thread& t : pool) t.join();
  const double all = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return all > 0 ? threads * one / all : 0.0;
}

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// The lightmaps and the plain loop in turns, so that both ratios see the
// same load: each turn times one computation with one worker and one with
// all cores, then the plain loop. The CPU time the process spends on each
// computation tells work that grows on many cores (caches, memory, shared
// state) from cores the machine does not give: with the same CPU time on
// all cores as on one worker, the rest of the gap is waiting for a core.
void ScalingInTurns(int turns) {
  const int cores = int(getNumCores());
  std::vector<double> ours, plain, cpu;
  for (int k = 0; k < turns; k++) {
    double c0 = ProcessCpuSeconds();
    const double one = TheScene().Lightmaps([](int i) { return i > 0; });
    const double cpu_one = ProcessCpuSeconds() - c0;
    c0 = ProcessCpuSeconds();
    const double all = TheScene().Lightmaps(nullptr);
    const double cpu_all = ProcessCpuSeconds() - c0;
    const double capacity = ParallelCapacity(cores);
    double load[1] = {0};
    getloadavg(load, 1);
    ours.push_back(one / all);
    plain.push_back(capacity);
    cpu.push_back(cpu_all / cpu_one);
    printf("in turns %d: lightmaps %.2fx (%.1f against %.1f ms; CPU time all cores / one worker %.2f), "
           "plain loop %.2fx, load %.1f\n",
           k + 1, one / all, all * 1e3, one * 1e3, cpu_all / cpu_one, capacity, load[0]);
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  printf("lightmaps in turns with a plain loop, medians of %d: lightmaps %.2fx, plain loop %.2fx on %d cores, "
         "CPU time all cores / one worker %.2f\n",
         turns, median(ours), median(plain), cores, median(cpu));
}

// The texels of every lightmap tile from 8 on, in number order, as the
// atlas keeps them.
std::vector<uint8_t> Texels(Bench& b) {
  std::vector<uint8_t> out;
  for (int t = 8; t < b.q->NextLightmap; t++) {
    CLightmap* tile = b.api.Atlas->Tile(t);
    if (!tile || !tile->backupRGBA) return {};
    const size_t side = size_t(tile->width) * SIZE_LIGHTMAPS / 4;
    out.insert(out.end(), tile->backupRGBA, tile->backupRGBA + side * side * 4);
  }
  return out;
}

// The lightmaps on all cores byte for byte those of one worker.
void CheckWorkers() {
  Bench& b = TheScene();
  b.Lightmaps(nullptr);
  const std::vector<uint8_t> all = Texels(b);
  const int workers = b.q->LightingWorkers;
  b.Lightmaps([](int i) { return i > 0; });
  const std::vector<uint8_t> one = Texels(b);
  size_t differ = all.size() == one.size() ? 0 : std::max(all.size(), one.size());
  for (size_t i = 0; i < all.size() && i < one.size(); i++) differ += all[i] != one[i];
  qor_bench::Check(!all.empty() && differ == 0 && b.q->LightingWorkers == 1,
                   "lightmaps: %zu of %zu bytes on %d workers differ from one worker's", differ, all.size(), workers);
}

class Ratios : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      // One run each, or the median of repetitions.
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      times_[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    auto t = [&](const char* name) {
      for (auto& [k, v] : times_)
        if (k.find(name) != std::string::npos) return v;
      return 0.0;
    };
    const double all = t("LightmapsAllCores"), one = t("LightmapsOneWorker");
    const double trees = t("TreesOnTheShadowGrids"), embree = t("EmbreeOnTheShadowGrids");
    printf("lightmaps: all %d cores %.1fx faster than one worker (aim 4x on 8 cores)\n",
           LightmapWorkerCount(getNumCores()), all > 0 ? one / all : 0.0);
    printf("lightmaps, the workers' part alone: %.1fx\n", g_pool_all > 0 ? g_pool_one / g_pool_all : 0.0);
    // A smoke run leaves out the scaling turns.
    if (all > 0 && !qor_bench::Smoke()) {
      printf("a plain loop on all %d cores at once gives %.1fx one core's throughput on this machine now\n",
             int(getNumCores()), ParallelCapacity(int(getNumCores())));
      ScalingInTurns(8);
    }
    const double va = t("VegetalMapsAllCores"), vo = t("VegetalMapsOneCore");
    printf("vegetation shadow maps of 500 trees: all cores %.1fx faster than one\n", va > 0 ? vo / va : 0.0);
    printf("shadow grids: trees take %.2fx Embree's time (aim within 3x)\n", embree > 0 ? trees / embree : 0.0);
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  qor_bench::Initialize(&argc, argv);
  Ratios reporter;
  qor_bench::RunSpecified(&reporter);
  CheckWorkers();
  benchmark::Shutdown();
  return qor_bench::Exit();
}
