// The editing transforms on a large selection: the multi-object increment
// scaling (ScaleSelectedWOmulti, one call per selected object as the axis
// steps make them) and the baked group rotation (RotSelectedWOs) of 8,192
// selected objects holding 2,000,000 vertices, beside numpy's vectorised
// products of as many points on one core (bench/edit_transforms_numpy.py);
// and the principal axes (CalcJacobiAxes) of a mesh of 1,000,000 vertices
// beside the same covariance, solve and extents written with Eigen. Prints
// the ratios.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "bench/time_reporter.h"
#include "mesh/editing/principal_axes.h"
#include "mesh/object3d.h"
#include "scene/anim_paths.h"
#include "scene/edit/edit_transforms.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"

namespace {

constexpr int kObjects = 8192;
// A smoke run: 100,000 vertices over the objects, a cloud of 30,000.
const int kVertices = qor_bench::Size(2000000, 100000);
const int kCloud = qor_bench::Size(1000000, 30000);

// The box axes each side found: ours scaled by the half extents, Eigen's
// unit vectors and half extents.
CVector jacobi_axes[3];
Eigen::Matrix3f eigen_axes;
Eigen::Array3f eigen_half = Eigen::Array3f::Zero();
bool have_jacobi = false, have_eigen = false;

// The same box: each of our axes lies along one of Eigen's vectors (either
// way) with its half extent.
void CheckAxes() {
  int wrong = 0;
  for (const CVector& a : jacobi_axes) {
    const float len = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    bool found = false;
    for (int k = 0; k < 3 && len > 0; k++) {
      const float cosine = std::abs(a.x * eigen_axes(0, k) + a.y * eigen_axes(1, k) + a.z * eigen_axes(2, k)) / len;
      found = found || (cosine > 0.999f && std::abs(len - eigen_half(k)) <= 1e-3f * eigen_half(k));
    }
    wrong += !found;
  }
  qor_bench::Check(wrong == 0, "principal axes: %d of our 3 axes differ from Eigen's box", wrong);
}

// Turning the objects keeps each one's shape: the distance between its
// first two vertices.
float FirstSpan(const CObject3D* o) {
  const CVector d = o->Vertices[1].Stok - o->Vertices[0].Stok;
  return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

CObject3D* random_object(std::mt19937& rng, int n) {
  std::uniform_real_distribution<float> u(-1, 1);
  auto* o = new CObject3D();
  o->Init(n, 0);
  for (int i = 0; i < n; i++) {
    o->Vertices[i].Stok = CVector{u(rng), u(rng), u(rng)};
    o->Vertices[i].Norm = CVector{0, 1, 0};
  }
  o->Coo = CVector{u(rng) * 100, u(rng) * 100, u(rng) * 100};
  o->Rot = CVector{u(rng) * 90, u(rng) * 90, u(rng) * 90};
  return o;
}

// 8,192 world objects sharing 2,000,000 vertices, every one selected.
struct Selection {
  std::unique_ptr<QOR> scene = std::make_unique<QOR>();
  Selection() {
    std::mt19937 rng(5);
    for (int i = 0; i < kObjects; i++) {
      const int n = kVertices / kObjects + (i < kVertices % kObjects ? 1 : 0);
      scene->WorldObjects[i] = random_object(rng, n);
      WorldObjectSelected[i] = 1;
    }
    scene->nbWorldObjects = kObjects;
    TOGGLE_ADDED = 0;
    TOGGLE_SELECTION = 1;
  }
  ~Selection() {
    for (int i = 0; i < kObjects; i++) {
      scene->WorldObjects[i]->Free();
      delete scene->WorldObjects[i];
      scene->WorldObjects[i] = nullptr;
      WorldObjectSelected[i] = 0;
    }
    scene->nbWorldObjects = 0;
    TOGGLE_SELECTION = 0;
  }
};

Selection& selection() {
  static Selection s;
  return s;
}

void BM_ScaleSelectedWOmulti(benchmark::State& st) {
  QOR& s = *selection().scene;
  const EditModifiers keys;
  float d = 0.001f;
  for (auto _ : st) {
    for (int i = 0; i < kObjects; i++) {
      s.SelectedObject = i;
      ScaleSelectedWOmulti(s, keys, d, 0, -d, CVector{0.5f, 0.5f, 0.5f});
    }
    d = -d;  // grow and shrink in turn
  }
}
BENCHMARK(BM_ScaleSelectedWOmulti)->Unit(benchmark::kMillisecond)->Repetitions(qor_bench::Size(3, 1))->UseRealTime();

void BM_RotSelectedWOsBaked(benchmark::State& st) {
  QOR& s = *selection().scene;
  EditModifiers keys;
  keys.bake = true;
  const float span = FirstSpan(s.WorldObjects[0]);
  for (auto _ : st) RotSelectedWOs(s, keys, 0.5f, -0.25f, 0.125f);
  qor_bench::Check(std::abs(FirstSpan(s.WorldObjects[0]) - span) <= 1e-4f * std::max(span, 1.0f),
                   "the baked turn changed an object's shape: a span of %g is now %g", span, FirstSpan(s.WorldObjects[0]));
}
BENCHMARK(BM_RotSelectedWOsBaked)->Unit(benchmark::kMillisecond)->Repetitions(qor_bench::Size(3, 1))->UseRealTime();

// One mesh of 1,000,000 vertices, three per face.
CObject3D* cloud() {
  static CObject3D* o = nullptr;
  if (o) return o;
  std::mt19937 rng(9);
  std::normal_distribution<float> n(0, 1);
  o = new CObject3D();
  o->Init(kCloud, kCloud / 3);
  CMatrix m;
  m.Id();
  m.Scaling(1, 3, 0.5f);
  m.RotationDegre(20, 30, 40);
  for (int i = 0; i < kCloud; i++) o->Vertices[i].Stok = CVector{n(rng), n(rng), n(rng)} * m;
  for (int f = 0; f < kCloud / 3; f++) o->Faces[f].Init(3 * f, 3 * f + 1, 3 * f + 2);
  o->SetFaces();
  return o;
}

void BM_CalcJacobiAxes(benchmark::State& st) {
  CObject3D* o = cloud();
  CVector a, b, c;
  for (auto _ : st) {
    CalcJacobiAxes(o, a, b, c);
    benchmark::DoNotOptimize(a);
  }
  jacobi_axes[0] = a, jacobi_axes[1] = b, jacobi_axes[2] = c;
  have_jacobi = true;
}
BENCHMARK(BM_CalcJacobiAxes)->Unit(benchmark::kMillisecond)->Repetitions(qor_bench::Size(3, 1))->UseRealTime();

// The same work with Eigen: centroid and covariance of the face corners,
// the symmetric eigensolver, the half ranges along its vectors.
void BM_EigenAxes(benchmark::State& st) {
  CObject3D* o = cloud();
  for (auto _ : st) {
    Eigen::Vector3d g = Eigen::Vector3d::Zero();
    long k = 0;
    const auto corner = [o](int v) {
      const CVector& p = o->Vertices[v].Stok;
      return Eigen::Vector3d(p.x, p.y, p.z);
    };
    for (int f = 0; f < o->nFaces; f++)
      for (int v : {o->Faces[f].n0, o->Faces[f].n1, o->Faces[f].n2}) g += corner(v), k++;
    g /= double(k);
    Eigen::Matrix3d cov = Eigen::Matrix3d::Zero();
    for (int f = 0; f < o->nFaces; f++)
      for (int v : {o->Faces[f].n0, o->Faces[f].n1, o->Faces[f].n2}) {
        const Eigen::Vector3d d = corner(v) - g;
        cov.selfadjointView<Eigen::Upper>().rankUpdate(d);
      }
    cov /= double(k);
    Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(cov.selfadjointView<Eigen::Upper>());
    const Eigen::Matrix3f u = solver.eigenvectors().cast<float>();
    Eigen::Array3f lo = Eigen::Array3f::Constant(1e30f), hi = Eigen::Array3f::Constant(-1e30f);
    const Eigen::Vector3f gf = g.cast<float>();
    for (int f = 0; f < o->nFaces; f++)
      for (int v : {o->Faces[f].n0, o->Faces[f].n1, o->Faces[f].n2}) {
        const CVector& p = o->Vertices[v].Stok;
        const Eigen::Array3f t = (u.transpose() * (Eigen::Vector3f(p.x, p.y, p.z) - gf)).array();
        lo = lo.min(t), hi = hi.max(t);
      }
    benchmark::DoNotOptimize(lo);
    benchmark::DoNotOptimize(hi);
    eigen_axes = u;
    eigen_half = (hi - lo) * 0.5f;
    have_eigen = true;
  }
}
BENCHMARK(BM_EigenAxes)->Unit(benchmark::kMillisecond)->Repetitions(qor_bench::Size(3, 1))->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  TimeReporter rep;
  RunBenchmarks(&argc, argv, rep);
  if (have_jacobi && have_eigen) CheckAxes();
  double scale = 0, rotate = 0;
  // numpy times the full size alone.
  FILE* py = qor_bench::Smoke() ? nullptr
                                : popen("/usr/bin/python3 " QOR_SOURCE_DIR "/bench/edit_transforms_numpy.py 2000000 2>/dev/null", "r");
  if (py) {
    char what[16];
    double t = 0;
    while (std::fscanf(py, "%15s %lf", what, &t) == 2) (std::strcmp(what, "scale") == 0 ? scale : rotate) = t * 1e3;
    pclose(py);
  }
  std::printf("\nEditing transforms (times in ms, ratio peer / ours: above 1 is faster):\n");
  const auto line = [](const char* what, double ours, double peer) {
    if (ours > 0 && peer > 0) std::printf("  %-36s %9.2f ours, %9.2f peer: %.2fx\n", what, ours, peer, peer / ours);
  };
  line("ScaleSelectedWOmulti vs numpy", rep.Of("BM_ScaleSelectedWOmulti"), scale);
  line("RotSelectedWOs (bake) vs numpy", rep.Of("BM_RotSelectedWOsBaked"), rotate);
  rep.PrintRatio("CalcJacobiAxes vs Eigen", "BM_CalcJacobiAxes", "BM_EigenAxes");
  return qor_bench::Exit();
}
