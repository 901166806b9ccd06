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
const int QUERIES = qor_bench::Size(100000, 5000);
// Each side's lit points, to compare point by point.
std::vector<char> lit_bsp, lit_embree;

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
  lit_bsp.clear();
  for (const CVector& p : pts) lit_bsp.push_back(char(bsp.Lighted(p) != 0));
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
  lit_embree.clear();
  for (const CVector& p : pts) lit_embree.push_back(char(!scene.Occluded(p, LIGHT, false)));
  state.SetItemsProcessed(state.iterations() * QUERIES);
}
BENCHMARK(BM_EmbreeOccluded)->Unit(benchmark::kMillisecond);

// A clockwise star-shaped contour of n points (radii 5 to 10).
std::vector<CVertex> Star(int n) {
  std::mt19937 rng((unsigned)n);
  std::uniform_real_distribution<float> ur(5, 10), ua(0.2f, 0.8f);
  std::vector<CVertex> v((size_t)n);
  for (int i = 0; i < n; i++) {
    float a = -TWO_PI * ((float)i + ua(rng)) / (float)n, r = ur(rng);
    v[i] = CVertex{};
    v[i].Stok = {r * std::cos(a), r * std::sin(a), 0};
  }
  return v;
}

// A smoke run: 100 to 1,000 points.
const int SIZES[] = {100, qor_bench::Size(1000, 300), qor_bench::Size(3000, 600), qor_bench::Size(10000, 1000)};

// Twice the area a contour encloses (shoelace), and the triangles' areas.
double TwiceArea(const std::vector<CVertex>& v) {
  double a = 0;
  for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i++)
    a += double(v[j].Stok.x) * v[i].Stok.y - double(v[i].Stok.x) * v[j].Stok.y;
  return std::abs(a);
}

// The star's triangles: n - 2 of them, covering the star's area exactly
// once (their areas add up to it).
void CheckEars(const std::vector<CVertex>& v, const TriOutput& out, bool ok) {
  const CVertex* at = out.vertexCount > 0 ? out.vertices : v.data();
  const int count = out.vertexCount > 0 ? out.vertexCount : int(v.size());
  double twice = 0;
  int outside = 0;
  for (int f = 0; f < out.faceCount; f++) {
    const CShortFace& F = out.faces[f];
    if (F.vertex0 < 0 || F.vertex1 < 0 || F.vertex2 < 0 || F.vertex0 >= count || F.vertex1 >= count || F.vertex2 >= count) {
      outside++;
      continue;
    }
    const CVector &a = at[F.vertex0].Stok, &b = at[F.vertex1].Stok, &c = at[F.vertex2].Stok;
    twice += std::abs((double(b.x) - a.x) * (double(c.y) - a.y) - (double(c.x) - a.x) * (double(b.y) - a.y));
  }
  const double whole = TwiceArea(v);
  qor_bench::Check(ok && outside == 0 && out.faceCount == int(v.size()) - 2 && std::abs(twice - whole) <= 1e-4 * whole,
                   "ear clipping, %zu points: %d triangles, area %.4f of %.4f", v.size(), out.faceCount, twice / 2,
                   whole / 2);
}

void BM_EarClipping(benchmark::State& state) {
  int n = (int)state.range(0);
  std::vector<CVertex> v = Star(n);
  std::vector<int> idx((size_t)n);
  for (int i = 0; i < n; i++) idx[i] = i;
  std::vector<CVertex> ov((size_t)n);
  std::vector<CShortFace> of((size_t)n);
  TriOutput out;
  bool ok = false;
  for (auto _ : state) {
    CFigure f;
    f.SetPoints(idx);
    out = TriOutput{};
    out.vertices = ov.data();
    out.vertexCapacity = n;
    out.faces = of.data();
    out.faceCapacity = n;
    benchmark::DoNotOptimize(ok = TriangularisationSimple({v.data(), n}, &f, CVector{0, 0, 1}, out, {}));
  }
  CheckEars(v, out, ok);
}
BENCHMARK(BM_EarClipping)->Arg(SIZES[0])->Arg(SIZES[1])->Arg(SIZES[2])->Arg(SIZES[3])->Unit(benchmark::kMillisecond);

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
  if (!lit_bsp.empty() && lit_bsp.size() == lit_embree.size()) {
    // Points on a shadow's very edge may fall either way.
    size_t differ = 0;
    for (size_t i = 0; i < lit_bsp.size(); i++) differ += lit_bsp[i] != lit_embree[i];
    qor_bench::Check(differ * 1000 <= lit_bsp.size(), "light BSP: %zu of %zu points lit otherwise than by Embree's rays",
                     differ, lit_bsp.size());
  }
  std::printf("\nRatios (one core):\n");
  if (rep.seconds.count("BM_Lighted") && rep.seconds.count("BM_EmbreeOccluded"))
    std::printf("Lighted / Embree occlusion rays (%d queries) = %.2fx the time\n", QUERIES,
                rep.seconds["BM_Lighted"] / rep.seconds["BM_EmbreeOccluded"]);
  for (int n : SIZES) {
    std::string name = "BM_EarClipping/" + std::to_string(n);
    if (!rep.seconds.count(name)) continue;
    double e = qor_bench::Smoke() ? 0 : EarcutSeconds(n);
    if (e <= 0) {
      std::printf("ear clipping %d points: earcut not available\n", n);
      continue;
    }
    std::printf("ear clipping / earcut, %5d points = %.2fx the time\n", n, rep.seconds[name] / e);
  }
  return qor_bench::Exit();
}
