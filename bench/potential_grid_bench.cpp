// One field-grid step of 64 centres over a 128^3 grid (iblissCalc's work)
// and the depth sort of 65,536 kept quickballs, beside the same work in
// numpy (bench/potential_grid_numpy.py: broadcast sums over points and
// centres, and a stable argsort). Prints the ratios; the aims are 4x and
// 2x ahead.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>

#include "bench/time_reporter.h"
#include "effects/field_grid.h"
#include "effects/quickballs.h"

namespace {

FieldGrid& grid() {
  static FieldGrid* g = [] {
    auto* f = new FieldGrid;
    f->SetKD(64, 20.0f);  // S = 300
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> where(-300, 300), weight(-50, 150);
    for (int i = 0; i < f->used(); i++) f->points[size_t(i)] = {where(rng), where(rng), where(rng)};
    for (int i = 0; i < FIELD_METAS; i++) f->AddMeta(where(rng), where(rng), where(rng), weight(rng));
    return f;
  }();
  return *g;
}

void BM_IblissCalc(benchmark::State& st) {
  FieldGrid& g = grid();
  for (auto _ : st) {
    g.CalcWith({3, -4, 8}, {-6, 1, 7}, 0.25f);
    benchmark::DoNotOptimize(g.points[0]);
  }
}

void BM_QuickballSort(benchmark::State& st) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> depth(0.1f, 500.0f);
  std::vector<float> z(QUICKBALLS_MAX);
  for (float& d : z) d = depth(rng);
  for (auto _ : st) {
    st.PauseTiming();
    for (int i = 0; i < QUICKBALLS_MAX; i++) {
      qbtab[i] = i;
      qbtabz[i] = z[size_t(i)];
    }
    st.ResumeTiming();
    QZ_Sort(QUICKBALLS_MAX);
    benchmark::DoNotOptimize(qbtab[0]);
  }
}

BENCHMARK(BM_IblissCalc)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(2);
BENCHMARK(BM_QuickballSort)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  TimeReporter rep;
  RunBenchmarks(&argc, argv, rep);
  std::map<std::string, double> numpy;
  if (FILE* py = popen("/usr/bin/python3 " QOR_SOURCE_DIR "/bench/potential_grid_numpy.py 2>/dev/null", "r")) {
    char name[64];
    double t = 0;
    while (fscanf(py, "%63s %lf", name, &t) == 2) numpy[name] = t;
    pclose(py);
  }
  printf("\nAgainst numpy (numpy time / ours, above 1 is ahead):\n");
  const struct {
    const char* numpy_name;
    const char* ours;
    double aim;
  } rows[] = {{"iblissCalc", "BM_IblissCalc", 4.0}, {"quickballSort", "BM_QuickballSort", 2.0}};
  for (const auto& r : rows) {
    double ours = 0;
    for (const auto& [name, t] : rep.run_seconds)
      if (name.rfind(r.ours, 0) == 0 && (ours == 0 || t < ours)) ours = t;
    const double theirs = numpy[r.numpy_name];
    if (ours > 0 && theirs > 0)
      printf("  %-14s %10.3f ms ours, %10.3f ms numpy: %.2fx (aim %.0fx)\n", r.numpy_name, ours * 1e3, theirs * 1e3,
             theirs / ours, r.aim);
    else
      printf("  %-14s no numpy time\n", r.numpy_name);
  }
  return qor_bench::Exit();
}
