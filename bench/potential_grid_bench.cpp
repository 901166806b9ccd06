// One field-grid step of 64 centres over a 128^3 grid (iblissCalc's work)
// and the depth sort of 65,536 kept quickballs, beside the same work in
// numpy (bench/potential_grid_numpy.py: broadcast sums over points and
// centres, and a stable argsort). Prints the ratios; the aims are 4x and
// 2x ahead.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/time_reporter.h"
#include "effects/field_grid.h"
#include "effects/quickballs.h"

namespace {

// A grid of (2K)^3 seeded points and 64 seeded centres, S = 300.
FieldGrid* MakeGrid(int k) {
  auto* f = new FieldGrid;
  f->SetKD(k, 20.0f);
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> where(-300, 300), weight(-50, 150);
  for (int i = 0; i < f->used(); i++) f->points[size_t(i)] = {where(rng), where(rng), where(rng)};
  for (int i = 0; i < FIELD_METAS; i++) f->AddMeta(where(rng), where(rng), where(rng), weight(rng));
  return f;
}

// 128^3 points (a smoke run: 32^3).
FieldGrid& grid() {
  static FieldGrid* g = MakeGrid(qor_bench::Size(64, 16));
  return *g;
}

const CVector kA{3, -4, 8}, kB{-6, 1, 7};
constexpr float kDt = 0.25f;

// One step of a 16^3 grid against numpy's step of the same points
// (potential_grid_numpy.py check): every point within 1e-3 of S.
void CheckStepAgainstNumpy() {
  std::unique_ptr<FieldGrid> g(MakeGrid(8));
  const std::string in = "/tmp/qor_bench_field_in_" + std::to_string(getpid()), out = in + ".out";
  std::vector<float> raw = {float(g->side()), g->S, kDt, kA.x, kA.y, kA.z, kB.x, kB.y, kB.z, float(g->count)};
  for (int i = 0; i < g->count; i++) raw.insert(raw.end(), {g->centres[i].x, g->centres[i].y, g->centres[i].z});
  raw.insert(raw.end(), g->weights, g->weights + g->count);
  for (int i = 0; i < g->used(); i++) raw.insert(raw.end(), {g->points[size_t(i)].x, g->points[size_t(i)].y, g->points[size_t(i)].z});
  FILE* f = fopen(in.c_str(), "wb");
  const bool written = f && fwrite(raw.data(), sizeof(float), raw.size(), f) == raw.size();
  if (f) fclose(f);
  const bool ran = written && std::system(("/usr/bin/python3 " QOR_SOURCE_DIR "/bench/potential_grid_numpy.py check " + in +
                                           " " + out + " 2>/dev/null").c_str()) == 0;
  std::vector<float> theirs(size_t(g->used()) * 3);
  f = ran ? fopen(out.c_str(), "rb") : nullptr;
  const bool read = f && fread(theirs.data(), sizeof(float), theirs.size(), f) == theirs.size();
  if (f) fclose(f);
  std::remove(in.c_str());
  std::remove(out.c_str());
  if (!qor_bench::Check(read, "numpy's field step did not run")) return;
  g->CalcWith(kA, kB, kDt);
  int off = 0;
  for (int i = 0; i < g->used(); i++) {
    const CVector& p = g->points[size_t(i)];
    const float* q = &theirs[size_t(i) * 3];
    // A point wrapped on one side and not the other lies 2 S away.
    for (float d : {p.x - q[0], p.y - q[1], p.z - q[2]}) off += std::abs(d) > 1e-3f * g->S && std::abs(std::abs(d) - 2 * g->S) > 1e-3f * g->S;
  }
  qor_bench::Check(off == 0, "field step: %d coordinates of %d points differ from numpy's", off, g->used());
}

// The quickball depth sort: a permutation ordering the depths.
void CheckQuickballOrder(const std::vector<float>& z) {
  std::vector<int> seen(z.size(), 0);
  int wrong = 0;
  bool up = true, down = true;
  for (int i = 0; i < QUICKBALLS_MAX; i++) {
    const int k = qbtab[i];
    if (k < 0 || k >= QUICKBALLS_MAX || seen[size_t(k)]++) {
      wrong++;
      continue;
    }
    if (i > 0 && qbtab[i - 1] >= 0 && qbtab[i - 1] < QUICKBALLS_MAX) {
      up = up && z[size_t(qbtab[i - 1])] <= z[size_t(k)];
      down = down && z[size_t(qbtab[i - 1])] >= z[size_t(k)];
    }
  }
  qor_bench::Check(wrong == 0 && (up || down), "quickball sort: %d indices repeated or out of range, depths %s", wrong,
                   up || down ? "ordered" : "not ordered");
}

void BM_IblissCalc(benchmark::State& st) {
  FieldGrid& g = grid();
  for (auto _ : st) {
    g.CalcWith(kA, kB, kDt);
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
  CheckQuickballOrder(z);
}

BENCHMARK(BM_IblissCalc)->Unit(benchmark::kMillisecond)->Iterations(qor_bench::Size(3, 1))->Repetitions(qor_bench::Size(2, 1));
BENCHMARK(BM_QuickballSort)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  TimeReporter rep;
  RunBenchmarks(&argc, argv, rep);
  CheckStepAgainstNumpy();
  // numpy's timed passes are at the full size alone.
  if (qor_bench::Smoke()) return qor_bench::Exit();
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
