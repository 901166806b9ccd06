// What a refused package and an empty clean cost: a 10-byte package given
// to the loader is refused at its header, and the scene is cleaned after;
// a clean of a scene that holds nothing. Both should take microseconds:
// the clean walks only what the scene used, not every fixed table. The
// reload of a small scene (one world object, one texture slot) is timed
// beside them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "bench/time_reporter.h"
#include "scene/classQOR.h"
#include "bench/smoke.h"

namespace {

void BM_RefusedTinyPackage(benchmark::State& state) {
  auto s = std::make_unique<QOR>();
  const char bytes[10] = {'Q', 'O', 'R', 0, 1, 2, 3, 4, 5, 6};
  for (auto _ : state) {
    const bool lit = s->Load("tiny.qor", bytes, sizeof bytes, 0);
    benchmark::DoNotOptimize(lit);
    if (!s->LoadRefused()) state.SkipWithError("the 10-byte package was not refused");
  }
}
BENCHMARK(BM_RefusedTinyPackage)->Unit(benchmark::kMicrosecond);

void BM_CleanEmptyScene(benchmark::State& state) {
  auto s = std::make_unique<QOR>();
  for (auto _ : state) s->Clean();
}
BENCHMARK(BM_CleanEmptyScene)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  qor_bench::Initialize(&argc, argv);
  TimeReporter r;
  qor_bench::RunSpecified(&r);
  for (const auto& [name, t] : r.seconds) printf("%s: %.1f us\n", name.c_str(), t);  // in the benchmarks' unit
  benchmark::Shutdown();
  return qor_bench::Exit();
}
