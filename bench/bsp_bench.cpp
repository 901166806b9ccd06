// Light BSP point queries beside Embree's occlusion rays on the same boxes,
// and ear clipping of star-shaped contours beside mapbox earcut (timed in
// python3, which calls its C++ core). One core; prints the ratios at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "mesh/bsp/triangularisation.h"
#include "tests/mesh/bsp/shadow_scene.h"
#include "bench/smoke.h"

namespace {

const std::vector<shadow::Box> BOXES = {{{-1, 2, -1}, {1, 3, 1}},
                                        {{2, 1, -3}, {3.5f, 4, -2}},
                                        {{-4, 5, 1}, {-1, 5.1f, 4}}};
const CVector LIGHT{0.5f, 10, 0.3f};
constexpr int QUERIES = 100000;

std::vector<CVector> Points() {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> ux(-8, 8), uy(-1, 8);
  std::vector<CVector> p(QUERIES);
  for (CVector& v : p) v = {ux(rng), uy(rng), ux(rng)};
  return p;
}

void BM_Lighted(benchmark::State& state) {
  CBSPLight bsp;
  shadow::BuildLight(bsp, BOXES, LIGHT, false);
  std::vector<CVector> pts = Points();
  for (auto _ : state) {
    int lit = 0;
    for (const CVector& p : pts) lit += bsp.Lighted(p);
    benchmark::DoNotOptimize(lit);
  }
  state.SetItemsProcessed(state.iterations() * QUERIES);
}
BENCHMARK(BM_Lighted)->Unit(benchmark::kMillisecond);

void BM_EmbreeOccluded(benchmark::State& state) {
  shadow::EmbreeScene scene(BOXES);
  std::vector<CVector> pts = Points();
  for (auto _ : state) {
    int lit = 0;
    for (const CVector& p : pts) lit += !scene.Occluded(p, LIGHT, false);
    benchmark::DoNotOptimize(lit);
  }
  state.SetItemsProcessed(state.iterations() * QUERIES);
}
BENCHMARK(BM_EmbreeOccluded)->Unit(benchmark::kMillisecond);

// A clockwise star-shaped contour of n points (radii 5 to 10).
std::vector<CVertex> Star(int n) {
  std::mt19937 rng((unsigned)n);
  std::uniform_real_distribution<float> ur(5, 10), ua(0.2f, 0.8f);
  std::vector<CVertex> v((size_t)n);
  for (int i = 0; i < n; i++) {
    float a = -6.2831853f * ((float)i + ua(rng)) / (float)n, r = ur(rng);
    v[i] = CVertex{};
    v[i].Stok = {r * std::cos(a), r * std::sin(a), 0};
  }
  return v;
}

const int SIZES[] = {100, 1000, 3000, 10000};

void BM_EarClipping(benchmark::State& state) {
  int n = (int)state.range(0);
  std::vector<CVertex> v = Star(n);
  std::vector<int> idx((size_t)n);
  for (int i = 0; i < n; i++) idx[i] = i;
  std::vector<CVertex> ov((size_t)n);
  std::vector<CShortFace> of((size_t)n);
  for (auto _ : state) {
    CFigure f;
    f.SetPoints(idx);
    TriOutput out;
    out.vertices = ov.data();
    out.vertexCapacity = n;
    out.faces = of.data();
    out.faceCapacity = n;
    benchmark::DoNotOptimize(TriangularisationSimple({v.data(), n}, &f, CVector{0, 0, 1}, out, {}));
  }
}
BENCHMARK(BM_EarClipping)->Arg(100)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);

// earcut's processor time in seconds per run, over repeated runs of the
// same contour.
double EarcutSeconds(int n) {
  std::vector<CVertex> v = Star(n);
  std::string path = "/tmp/qor_bsp_bench_" + std::to_string(getpid()) + ".txt";
  {
    std::ofstream f(path);
    for (const CVertex& c : v) f << c.Stok.x << " " << c.Stok.y << "\n";
  }
  std::string cmd =
      "/usr/bin/python3 -c \"import sys,time,numpy as np,mapbox_earcut as e\n"
      "v=np.loadtxt(sys.argv[1],dtype=np.float64).reshape(-1,2)\n"
      "r=np.array([len(v)],dtype=np.uint32)\n"
      "x=e.triangulate_float64(v,r)\n"
      "k=max(3,int(2e5/len(v)))\n"
      "t=time.process_time()\n"
      "for i in range(k): e.triangulate_float64(v,r)\n"
      "b=(time.process_time()-t)/k\n"
      "print(b if len(x)==3*(len(v)-2) else -1)\" " + path;
  double s = -1;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    if (fscanf(p, "%lf", &s) != 1) s = -1;
    pclose(p);
  }
  unlink(path.c_str());
  return s;
}

// Best processor time in seconds per benchmark, under its full name with the
// argument ("BM_EarClipping/1000"). Processor time, not wall time: the
// machine is shared, and earcut is timed the same way.
class NamedTimes : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> seconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Aggregate || r.error_occurred) continue;
      std::string name = r.benchmark_name();
      double t = r.cpu_accumulated_time / (double)r.iterations;
      if (!seconds.count(name) || t < seconds[name]) seconds[name] = t;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  qor_bench::Initialize(&argc, argv);
  NamedTimes rep;
  qor_bench::RunSpecified(&rep);
  std::printf("\nRatios (one core):\n");
  if (rep.seconds.count("BM_Lighted") && rep.seconds.count("BM_EmbreeOccluded"))
    std::printf("Lighted / Embree occlusion rays (%d queries) = %.2fx the time\n", QUERIES,
                rep.seconds["BM_Lighted"] / rep.seconds["BM_EmbreeOccluded"]);
  for (int n : SIZES) {
    std::string name = "BM_EarClipping/" + std::to_string(n);
    if (!rep.seconds.count(name)) continue;
    double e = EarcutSeconds(n);
    if (e <= 0) {
      std::printf("ear clipping %d points: earcut not available\n", n);
      continue;
    }
    std::printf("ear clipping / earcut, %5d points = %.2fx the time\n", n, rep.seconds[name] / e);
  }
  return qor_bench::Exit();
}
