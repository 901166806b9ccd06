// The warp along a closed curve (TransformWarpObjectY) of 1,000,000
// vertices along the default 37-point shape, beside the same warp
// vectorised in numpy on one core (bench/edit_warp_numpy.py). The mesh is
// a vertex cloud, so the timing is the warp's own (no face normals). Prints
// the ratio.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/time_reporter.h"
#include "mesh/editing/warp.h"
#include "mesh/object3d.h"

namespace {

const int kVertices = qor_bench::Size(1000000, 20000);
// The first points and where our warp put them, for numpy's warp.
constexpr int kChecked = 5000;
std::vector<CVector> checked_from, checked_to;

std::vector<CVector> circle() {
  std::vector<CVector> c;
  for (int i = 0; i < 37; i++) {
    const float a = float(i) * PI / 18.0f;
    c.push_back({8.0f * std::cos(a), 0.0f, 8.0f * std::sin(a)});
  }
  return c;
}

void BM_TransformWarpObjectY(benchmark::State& st) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-1, 1);
  std::vector<CVector> source(kVertices);
  for (CVector& p : source) p = {u(rng), u(rng), u(rng)};
  CObject3D o;
  o.Init(kVertices, 0);
  const std::vector<CVector> curve = circle();
  for (auto _ : st) {
    st.PauseTiming();
    for (int v = 0; v < kVertices; v++) o.Vertices[v].Stok = source[size_t(v)];
    st.ResumeTiming();
    TransformWarpObjectY(&o, curve.data(), int(curve.size()));
    benchmark::DoNotOptimize(o.Vertices[0].Stok);
  }
  // The warp's parameter comes from the whole cloud's y range: numpy warps
  // all the points too, and the first ones are compared.
  checked_from = source;
  checked_to.clear();
  for (int v = 0; v < kVertices; v++) checked_to.push_back(o.Vertices[v].Stok);
  o.Free();
}
BENCHMARK(BM_TransformWarpObjectY)->Unit(benchmark::kMillisecond)->Repetitions(qor_bench::Size(3, 1))->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  TimeReporter rep;
  RunBenchmarks(&argc, argv, rep);
  if (!checked_from.empty()) {
    const std::string in = "/tmp/qor_bench_warp_in_" + std::to_string(getpid()), out = in + ".out";
    std::vector<float> raw;
    for (const CVector& p : checked_from) raw.insert(raw.end(), {p.x, p.y, p.z});
    FILE* f = std::fopen(in.c_str(), "wb");
    const bool written = f && std::fwrite(raw.data(), sizeof(float), raw.size(), f) == raw.size();
    if (f) std::fclose(f);
    std::vector<float> theirs(raw.size());
    const bool ran = written && std::system(("/usr/bin/python3 " QOR_SOURCE_DIR "/bench/edit_warp_numpy.py check " + in +
                                             " " + out + " 2>/dev/null").c_str()) == 0;
    f = ran ? std::fopen(out.c_str(), "rb") : nullptr;
    const bool read = f && std::fread(theirs.data(), sizeof(float), theirs.size(), f) == theirs.size();
    if (f) std::fclose(f);
    std::remove(in.c_str());
    std::remove(out.c_str());
    int off = 0;
    for (size_t v = 0; read && v < size_t(kChecked) && v < checked_to.size(); v++) {
      const CVector& p = checked_to[v];
      off += std::abs(p.x - theirs[3 * v]) > 1e-3f || std::abs(p.y - theirs[3 * v + 1]) > 1e-3f ||
             std::abs(p.z - theirs[3 * v + 2]) > 1e-3f;
    }
    qor_bench::Check(read && off == 0, "warp: %d of %d points off numpy's warp (%s)", off, kChecked,
                     read ? "compared" : "numpy did not run");
  }
  double peer = 0;
  if (FILE* py = qor_bench::Smoke() ? nullptr : popen("/usr/bin/python3 " QOR_SOURCE_DIR "/bench/edit_warp_numpy.py 1000000 2>/dev/null", "r")) {
    char what[16];
    double t = 0;
    if (std::fscanf(py, "%15s %lf", what, &t) == 2 && std::strcmp(what, "warp") == 0) peer = t * 1e3;
    pclose(py);
  }
  const double ours = rep.Of("BM_TransformWarpObjectY");
  std::printf("\nWarp along the shaping curve (times in ms, ratio peer / ours: above 1 is faster):\n");
  if (ours > 0 && peer > 0)
    std::printf("  %-36s %9.2f ours, %9.2f peer: %.2fx\n", "TransformWarpObjectY vs numpy", ours, peer, peer / ours);
  return qor_bench::Exit();
}
