// The point-cloud fit on two 20,000-face surfaces beside scipy's cKDTree
// nearest neighbours of the same vertices, the per-group boxes of
// 1,000,000 faces in 10,000 groups beside a numpy add.at grouped
// covariance, and the projection search on 50,000 faces timed alone.
// Prints the peers' times over ours (aim: the fit within 3x of cKDTree,
// i.e. a ratio of 0.33 or more; the boxes 1 or more).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/time_reporter.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/fitting.h"
#include "mesh/toolbox/group_boxes.h"
#include "mesh/toolbox/view_orientation.h"
#include "tests/mesh/bsp/solids.h"

namespace {

// A waving sheet of n x n quads (2 n^2 faces) moved by `at`.
CObject3D* Sheet(int n, CVector at) {
  solids::Soup s;
  for (int j = 0; j <= n; j++)
    for (int i = 0; i <= n; i++) {
      const float x = 20.0f * float(i) / float(n), z = 20.0f * float(j) / float(n);
      s.p.push_back(CVector{x, 0.3f * std::sin(x) * std::cos(1.3f * z), z} + at);
    }
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      const int a = j * (n + 1) + i, b = a + 1, c = b + n + 1, d = a + n + 1;
      solids::Quad(s, a, d, c, b);
    }
  return solids::ToMesh(s);
}

CObject3D* Target() {
  static CObject3D* t = Sheet(100, {0, 0, 0});
  return t;
}
CObject3D* Source() {
  static CObject3D* s = Sheet(100, {0.05f, 0, 0.03f});
  return s;
}

void BM_AffineTransformPointCloud(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(AffineTransformPointCloud(Source(), Target(), 0));
}
BENCHMARK(BM_AffineTransformPointCloud)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(qor_bench::Size(2, 1));

// 10,000 groups of 100 small random triangles each.
CObject3D* Groups() {
  static CObject3D* o = nullptr;
  if (o) return o;
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-1, 1);
  const int groups = 10000, per = 100, n = groups * per;
  o = new CObject3D();
  o->Init(3 * n, n);
  for (int g = 0; g < groups; g++) {
    const CVector c{100 * u(rng), 100 * u(rng), 100 * u(rng)};
    for (int k = 0; k < per; k++) {
      const int f = g * per + k;
      for (int i = 0; i < 3; i++) o->Vertices[3 * f + i].Stok = c + CVector{2 * u(rng), u(rng), 0.5f * u(rng)};
      o->Faces[f].Init(3 * f, 3 * f + 1, 3 * f + 2);
      o->Faces[f].tag = g + 1;
    }
  }
  o->SetFaces();
  return o;
}

void BM_POBsFromBase(benchmark::State& st) {
  CObject3D* o = Groups();
  for (auto _ : st) {
    CPOB* boxes = POBsFromBase(o, 10001);
    benchmark::DoNotOptimize(boxes[1].maxX);
    delete[] boxes;
  }
}
BENCHMARK(BM_POBsFromBase)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(qor_bench::Size(3, 1));

void BM_OrientationProj(benchmark::State& st) {
  CObject3D* sphere = solids::ToMesh(solids::Sphere({0, 0, 0}, 1, 158, 158));
  for (auto _ : st) OrientationProj(sphere);
  st.counters["faces"] = double(sphere->nFaces);
  solids::Release(sphere);
}
BENCHMARK(BM_OrientationProj)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(1);

double Peer(const std::string& mode, const std::string& path) {
  FILE* py = popen(("/usr/bin/python3 " QOR_SOURCE_DIR "/bench/group_fit_peers.py " + mode + " " + path + " 2>/dev/null").c_str(), "r");
  double s = 0;
  if (py) {
    if (fscanf(py, "%lf", &s) != 1) s = 0;
    pclose(py);
  }
  std::remove(path.c_str());
  return s;
}

double KnnSeconds() {
  const std::string path = "/tmp/bench_group_fit_knn.bin";
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  const float counts[2] = {float(Source()->nVertices), float(Target()->nVertices)};
  fwrite(counts, 4, 2, f);
  for (CObject3D* o : {Source(), Target()})
    for (int i = 0; i < o->nVertices; i++) fwrite(&o->Vertices[i].Stok, 4, 3, f);
  fclose(f);
  return Peer("knn", path);
}

double GroupSeconds() {
  const std::string path = "/tmp/bench_group_fit_groups.bin";
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  CObject3D* o = Groups();
  const int32_t n = o->nFaces;
  fwrite(&n, 4, 1, f);
  for (int i = 0; i < n; i++) fwrite(&o->Faces[i].tag, 4, 1, f);
  for (int i = 0; i < n; i++)
    for (const CVertex* v : {o->Faces[i].v0, o->Faces[i].v1, o->Faces[i].v2}) fwrite(&v->Stok, 4, 3, f);
  fclose(f);
  return Peer("groups", path);
}

}  // namespace

int main(int argc, char** argv) {
  TimeReporter rep;
  RunBenchmarks(&argc, argv, rep);
  const double fit = rep.run_seconds["BM_AffineTransformPointCloud/iterations:1/repeats:2/real_time"];
  const double boxes = rep.run_seconds["BM_POBsFromBase/iterations:1/repeats:3/real_time"];
  const double proj = rep.run_seconds["BM_OrientationProj/iterations:1/repeats:1/real_time"];
  const double knn = fit > 0 ? KnnSeconds() : 0, groups = boxes > 0 ? GroupSeconds() : 0;
  std::printf("\n%d and %d faces fitted: %.1f ms", Source()->nFaces, Target()->nFaces, fit * 1e3);
  if (knn > 0 && fit > 0) std::printf(", cKDTree nearest %.1f ms: cKDTree / ours = %.3f (aim: 0.33 or more)", knn * 1e3, knn / fit);
  std::printf("\nPOBsFromBase on 1,000,000 faces in 10,000 groups: %.1f ms", boxes * 1e3);
  if (groups > 0 && boxes > 0) std::printf(", numpy add.at %.1f ms: numpy / ours = %.2f (aim: 1 or more)", groups * 1e3, groups / boxes);
  std::printf("\nOrientationProj (1,008 views): %.1f ms\n", proj * 1e3);
  return qor_bench::Exit();
}
