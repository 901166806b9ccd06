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

// A smoke run: sheets of 30 x 30 quads, 500 groups, a sphere of 40 x 40.
const int kSheet = qor_bench::Size(100, 30), kGroups = qor_bench::Size(10000, 500);
const int kSphere = qor_bench::Size(158, 40);

CObject3D* Target() {
  static CObject3D* t = Sheet(kSheet, {0, 0, 0});
  return t;
}
CObject3D* Source() {
  static CObject3D* s = Sheet(kSheet, {0.05f, 0, 0.03f});
  return s;
}

// The mean distance from the source's vertices, through M, to their
// nearest target vertex (every pair scanned).
double MeanNearest(const CMatrix& M) {
  const CObject3D *S = Source(), *T = Target();
  double sum = 0;
  for (int i = 0; i < S->nVertices; i++) {
    const CVector p = S->Vertices[i].Stok * M;
    double best = 1e30;
    for (int j = 0; j < T->nVertices; j++) {
      const CVector d = T->Vertices[j].Stok - p;
      best = std::fmin(best, double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
    }
    sum += std::sqrt(best);
  }
  return sum / S->nVertices;
}

// The fit moves the shifted sheet onto the target: the mean distance to
// the nearest target vertex falls to a hundredth of the shift's or less
// (the sheet is the target moved, so the fit finds it all but exactly).
void CheckFit() {
  CMatrix id;
  id.Id();
  const CMatrix M = AffineTransformPointCloud(Source(), Target(), 0);
  const double before = MeanNearest(id), after = MeanNearest(M);
  qor_bench::Check(after <= before / 100, "point-cloud fit: mean nearest distance %.4g before, %.4g after", before,
                   after);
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
  const int groups = kGroups, per = 100, n = groups * per;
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
    CPOB* boxes = POBsFromBase(o, kGroups + 1);
    benchmark::DoNotOptimize(boxes[1].maxX);
    delete[] boxes;
  }
}
BENCHMARK(BM_POBsFromBase)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(qor_bench::Size(3, 1));

void BM_OrientationProj(benchmark::State& st) {
  CObject3D* sphere = solids::ToMesh(solids::Sphere({0, 0, 0}, 1, kSphere, kSphere));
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
  std::remove(path.substr(0, path.find(' ')).c_str());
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

// Each group's box against numpy's covariance of the group's corners: its
// axes are eigenvectors of it (|C a - (a.C a) a| within 1e-4 of the
// largest variance), and every corner lies within its extents.
void CheckBoxes(const std::string& covariances) {
  std::vector<double> cov(size_t(kGroups + 1) * 9);
  size_t got = 0;
  if (FILE* f = fopen(covariances.c_str(), "rb")) {
    got = fread(cov.data(), 8, cov.size(), f);
    fclose(f);
  }
  std::remove(covariances.c_str());
  if (got != cov.size()) {
    qor_bench::Check(false, "group boxes: numpy's covariances not read (%zu of %zu)", got, cov.size());
    return;
  }
  CObject3D* o = Groups();
  CPOB* boxes = POBsFromBase(o, kGroups + 1);
  int skew = 0, outside = 0;
  for (int g = 1; g <= kGroups; g++) {
    const double* C = &cov[size_t(g) * 9];
    const CPOB& b = boxes[g];
    double scale = 0;
    for (int k = 0; k < 9; k++) scale = std::fmax(scale, std::fabs(C[k]));
    for (const CVector* a : {&b.axisX, &b.axisY, &b.axisZ}) {
      const double v[3] = {a->x, a->y, a->z};
      double Ca[3], aCa = 0;
      for (int r = 0; r < 3; r++) {
        Ca[r] = C[3 * r] * v[0] + C[3 * r + 1] * v[1] + C[3 * r + 2] * v[2];
        aCa += v[r] * Ca[r];
      }
      double off = 0;
      for (int r = 0; r < 3; r++) off += (Ca[r] - aCa * v[r]) * (Ca[r] - aCa * v[r]);
      skew += !(std::sqrt(off) <= 1e-4 * scale) || !(std::fabs(a->Norme() - 1) < 1e-4f);
    }
  }
  for (int f = 0; f < o->nFaces; f++) {
    const CPOB& b = boxes[o->Faces[f].tag];
    for (const CVertex* v : {o->Faces[f].v0, o->Faces[f].v1, o->Faces[f].v2}) {
      const CVector d = v->Stok - b.centre;
      const float e = 1e-3f;
      outside += !(std::fabs(dot(d, b.axisX)) <= std::fmax(std::fabs(b.maxX), std::fabs(b.minX)) + e &&
                   std::fabs(dot(d, b.axisY)) <= std::fmax(std::fabs(b.maxY), std::fabs(b.minY)) + e &&
                   std::fabs(dot(d, b.axisZ)) <= std::fmax(std::fabs(b.maxZ), std::fabs(b.minZ)) + e);
    }
  }
  delete[] boxes;
  qor_bench::Check(skew == 0 && outside == 0,
                   "group boxes: %d of %d axes off numpy's covariance eigenvectors, %d corners outside their box", skew,
                   3 * kGroups, outside);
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
  const std::string out = "/tmp/bench_group_fit_covariances.bin";
  const double s = Peer("groups", path + " " + out);
  if (s > 0) CheckBoxes(out);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  TimeReporter rep;
  RunBenchmarks(&argc, argv, rep);
  CheckFit();
  const std::string fit_name = "BM_AffineTransformPointCloud/iterations:1/repeats:" + std::to_string(qor_bench::Size(2, 1));
  const std::string box_name = "BM_POBsFromBase/iterations:1/repeats:" + std::to_string(qor_bench::Size(3, 1));
  const double fit = rep.run_seconds[fit_name + "/real_time"];
  const double boxes = rep.run_seconds[box_name + "/real_time"];
  const double proj = rep.run_seconds["BM_OrientationProj/iterations:1/repeats:1/real_time"];
  const double knn = fit > 0 ? KnnSeconds() : 0, groups = boxes > 0 ? GroupSeconds() : 0;
  std::printf("\n%d and %d faces fitted: %.1f ms", Source()->nFaces, Target()->nFaces, fit * 1e3);
  if (knn > 0 && fit > 0) std::printf(", cKDTree nearest %.1f ms: cKDTree / ours = %.3f (aim: 0.33 or more)", knn * 1e3, knn / fit);
  std::printf("\nPOBsFromBase on %d faces in %d groups: %.1f ms", Groups()->nFaces, kGroups, boxes * 1e3);
  if (groups > 0 && boxes > 0) std::printf(", numpy add.at %.1f ms: numpy / ours = %.2f (aim: 1 or more)", groups * 1e3, groups / boxes);
  std::printf("\nOrientationProj (1,008 views): %.1f ms\n", proj * 1e3);
  return qor_bench::Exit();
}
