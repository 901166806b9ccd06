// The far-to-near order of a 1,000,000-splat cloud (GaussianSplatOrder:
// the view depth of every splat's centre and a stable sort) against numpy
// computing the same depths and a stable argsort. One core, processor
// time; prints the ratio at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <random>
#include <vector>

#include "scene/splat_sort.h"
#include "bench/smoke.h"

namespace {

// A smoke run: 50,000 splats.
const int kSplats = qor_bench::Size(1000000, 50000);

const std::vector<float>& positions() {
  static const std::vector<float> p = [] {
    std::vector<float> v(size_t(kSplats) * 9);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-100, 100);
    for (float& x : v) x = u(rng);
    return v;
  }();
  return p;
}

CMatrix world() {
  CMatrix m;
  m.Id();
  m.RotationDegre(10, 20, 30);
  m.Translation(1, 2, 3);
  return m;
}

void BM_SplatOrder1M(benchmark::State& state) {
  const CMatrix m = world();
  for (auto _ : state) {
    std::vector<uint32_t> order = GaussianSplatOrder(positions().data(), kSplats, {0, 0, -300}, {0.1f, 0.2f, 1}, m);
    benchmark::DoNotOptimize(order.data());
  }
}
BENCHMARK(BM_SplatOrder1M)->Unit(benchmark::kMillisecond);

// numpy: seconds of processor time for the centres, depths and stable argsort.
double numpy_seconds() {
  const char* cmd =
      "/usr/bin/python3 -c \"import time,numpy as np\n"
      "n=%d\n"
      "p=np.random.uniform(-100,100,(n,3,3)).astype(np.float32)\n"
      "M=np.eye(4,dtype=np.float32)\n"
      "eye=np.array([0,0,-300],np.float32); d=np.array([0.1,0.2,1],np.float32)\n"
      "runs=5; t0=time.process_time()\n"
      "for r in range(runs):\n"
      "  c=p.mean(axis=1)\n"
      "  w=c@M[:3,:3]+M[3,:3]-eye\n"
      "  z=w@d\n"
      "  z[np.isnan(z)]=np.inf\n"
      "  o=np.argsort(-z,kind='stable')\n"
      "print((time.process_time()-t0)/runs)\"";
  char text[1024];
  std::snprintf(text, sizeof text, cmd, kSplats);
  double s = -1;
  if (FILE* p = popen(text, "r")) {
    if (std::fscanf(p, "%lf", &s) != 1) s = -1;
    pclose(p);
  }
  return s;
}

// The order against each splat's distance taken in doubles: every splat
// once, the distances never growing along the order (within 1e-3 of the
// float rounding), equal distances in splat order.
void CheckOrder() {
  const CMatrix m = world();
  const std::vector<uint32_t> order = GaussianSplatOrder(positions().data(), kSplats, {0, 0, -300}, {0.1f, 0.2f, 1}, m);
  std::vector<double> depth(static_cast<size_t>(kSplats));
  const float* p = positions().data();
  for (size_t k = 0; k < size_t(kSplats); k++) {
    double c[3] = {0, 0, 0};
    for (int v = 0; v < 3; v++)
      for (int a = 0; a < 3; a++) c[a] += p[9 * k + 3 * size_t(v) + size_t(a)] / 3.0;
    double w[3];
    for (int a = 0; a < 3; a++) w[a] = c[0] * m.m[a] + c[1] * m.m[4 + a] + c[2] * m.m[8 + a] + m.m[12 + a];
    w[2] += 300;
    depth[k] = 0.1 * w[0] + 0.2 * w[1] + 1.0 * w[2];
  }
  std::vector<char> seen(size_t(kSplats), 0);
  int repeated = order.size() == size_t(kSplats) ? 0 : -1, unordered = 0;
  for (size_t i = 0; repeated >= 0 && i < order.size(); i++) {
    if (order[i] >= uint32_t(kSplats) || seen[order[i]]++) {
      repeated++;
      continue;
    }
    if (i > 0 && order[i - 1] < uint32_t(kSplats)) {
      const double a = depth[order[i - 1]], b = depth[order[i]];
      unordered += b > a + 1e-3 || (b == a && order[i] < order[i - 1]);
    }
  }
  qor_bench::Check(repeated == 0 && unordered == 0, "splat order: %d splats missing or repeated, %d out of order",
                   repeated, unordered);
}

}  // namespace

int main(int argc, char** argv) {
  qor_bench::Initialize(&argc, argv);
  qor_bench::RunSpecified();
  CheckOrder();
  const CMatrix m = world();
  const int runs = qor_bench::Size(5, 1);
  const std::clock_t start = std::clock();
  for (int r = 0; r < runs; r++) {
    std::vector<uint32_t> order = GaussianSplatOrder(positions().data(), kSplats, {0, 0, -300}, {0.1f, 0.2f, 1}, m);
    benchmark::DoNotOptimize(order.data());
  }
  const double ours = double(std::clock() - start) / CLOCKS_PER_SEC / runs;
  const double theirs = numpy_seconds();
  if (theirs > 0)
    std::printf("order of 1,000,000 splats: %.1f ms; numpy stable argsort: %.1f ms; numpy / ours = %.2f\n",
                ours * 1e3, theirs * 1e3, theirs / ours);
  else
    std::printf("order of 1,000,000 splats: %.1f ms; numpy not available\n", ours * 1e3);
  benchmark::Shutdown();
  return qor_bench::Exit();
}
