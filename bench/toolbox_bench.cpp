// The generation toolbox: GRID's 441 copies of a 20,000-face model beside
// the bare copies, POPULATED at its defaults, Jacobi on 1,000,000 matrices
// beside Eigen's SelfAdjointEigenSolver, and the eight-slot box overlay
// drawn on Mesa. Prints the ratios at the end.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/time_reporter.h"
#include "editor/pob_display.h"
#include "foundation/random.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/jacobi.h"
#include "physics/body.h"
#include "platform/gl/glcontext.h"
#include "platform/gl/mtl_bridge.h"
#include "render/api/api.h"
#include "scene/builtins/toolbox/toolbox.h"
#include "scene/classQOR.h"
#include "scene/current_object.h"

namespace {

// A 100 x 100 grid of quads: 20,000 faces (a smoke run: 30 x 30).
const int kQuads = qor_bench::Size(100, 30);
CObject3D* model() {
  const int n = kQuads;
  auto* o = new CObject3D();
  o->Init((n + 1) * (n + 1), 2 * n * n);
  for (int i = 0; i <= n; i++)
    for (int j = 0; j <= n; j++) o->Vertices[i * (n + 1) + j].Stok = {float(j) * 0.01f, 0, float(i) * 0.01f};
  int f = 0;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      const int a = i * (n + 1) + j, b = a + 1, c = a + n + 1, d = c + 1;
      o->Faces[f++].Init(a, c, b);
      o->Faces[f++].Init(b, c, d);
    }
  o->SetFaces();
  o->CalculateNormals(-1);
  return o;
}

void release_world(QOR& s) {
  for (int i = 0; i < s.nbWorldObjects; i++) {
    s.WorldObjects[i]->Free();
    delete s.WorldObjects[i];
    s.WorldObjects[i] = nullptr;
  }
  s.nbWorldObjects = 0;
}

void BM_Grid441(benchmark::State& state) {
  auto scene = std::make_unique<QOR>();
  Bank_Object[0] = model();
  BANK_OBJ_NUMBER = 0;
  for (auto _ : state) {
    GRID(*scene, 10, 0, 10, 0, false);
    state.PauseTiming();
    int faces = 0;
    for (int i = 0; i < scene->nbWorldObjects; i++) faces += scene->WorldObjects[i]->nFaces;
    qor_bench::Check(scene->nbWorldObjects == 441 && faces == 441 * 2 * kQuads * kQuads, "GRID made %d copies holding %d faces",
                     scene->nbWorldObjects, faces);
    release_world(*scene);
    state.ResumeTiming();
  }
  Bank_Object[0]->Free();
  delete Bank_Object[0];
  Bank_Object[0] = nullptr;
}

void BM_Duplicate441(benchmark::State& state) {
  CObject3D* m = model();
  std::vector<CObject3D*> copies(441);
  for (auto _ : state) {
    for (CObject3D*& c : copies) c = m->Duplicate2();
    state.PauseTiming();
    for (CObject3D* c : copies) c->Free(), delete c;
    state.ResumeTiming();
  }
  m->Free();
  delete m;
}

void BM_PopulatedDefaults(benchmark::State& state) {
  auto scene = std::make_unique<QOR>();
  Bank_Object[0] = new CObject3D();
  Bank_Object[0]->Cube2(1, 1, 1);
  BANK_OBJ_NUMBER = 0;
  for (auto _ : state) {
    pos_RAND = 0;
    POPULATED(*scene, false);
    state.PauseTiming();
    release_world(*scene);
    state.ResumeTiming();
  }
  Bank_Object[0]->Free();
  delete Bank_Object[0];
  Bank_Object[0] = nullptr;
}

std::vector<CMatrix> matrices(int n) {
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> u(-10, 10);
  std::vector<CMatrix> out(static_cast<size_t>(n));
  for (CMatrix& M : out) {
    M.Id();
    for (int r = 0; r < 3; r++)
      for (int c = r; c < 3; c++) M.m[4 * r + c] = M.m[4 * c + r] = u(rng);
  }
  return out;
}

const int kMatrices = qor_bench::Size(1000000, 20000);
// The matrices whose eigenvalues are compared with Eigen's.
constexpr int kChecked = 2000;

// Jacobi's eigenvalues (the Rayleigh quotients of its rows, each row an
// eigenvector) against Eigen's, both sorted, for the first matrices; and
// each row a unit eigenvector.
void CheckJacobiAgainstEigen(const std::vector<CMatrix>& in) {
  Eigen::SelfAdjointEigenSolver<Eigen::Matrix3f> solver;
  int wrong = 0;
  for (size_t k = 0; k < in.size() && k < size_t(kChecked); k++) {
    const CMatrix& M = in[k];
    Eigen::Matrix3f A;
    float scale = 0;
    for (int r = 0; r < 3; r++)
      for (int c = 0; c < 3; c++) A(r, c) = M.m[4 * r + c], scale = std::max(scale, std::abs(M.m[4 * r + c]));
    solver.compute(A);
    const CMatrix V = Jacobi(M);
    float ours[3];
    for (int i = 0; i < 3; i++) {
      const Eigen::Vector3f v(V.m[4 * i], V.m[4 * i + 1], V.m[4 * i + 2]);
      const Eigen::Vector3f Av = A * v;
      ours[i] = v.dot(Av);
      wrong += std::abs(v.norm() - 1) > 1e-3f || (Av - ours[i] * v).norm() > 1e-3f * scale;
    }
    std::sort(ours, ours + 3);
    for (int i = 0; i < 3; i++) wrong += std::abs(ours[i] - solver.eigenvalues()(i)) > 1e-3f * scale;
  }
  qor_bench::Check(wrong == 0, "Jacobi: %d eigenvectors or eigenvalues of %d matrices differ from Eigen's", wrong,
                   kChecked);
}

void BM_Jacobi(benchmark::State& state) {
  const std::vector<CMatrix> in = matrices(kMatrices);
  for (auto _ : state)
    for (const CMatrix& M : in) benchmark::DoNotOptimize(Jacobi(M));
  CheckJacobiAgainstEigen(in);
}

void BM_EigenSelfAdjoint(benchmark::State& state) {
  const std::vector<CMatrix> in = matrices(kMatrices);
  Eigen::SelfAdjointEigenSolver<Eigen::Matrix3f> solver;
  for (auto _ : state)
    for (const CMatrix& M : in) {
      Eigen::Matrix3f A;
      for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) A(r, c) = M.m[4 * r + c];
      solver.compute(A);
      benchmark::DoNotOptimize(solver.eigenvectors());
    }
}

void BM_DrawPOB8(benchmark::State& state) {
  static GLContext* context = gl_create_egl_context(256, 256, false);
  if (!context || !MTLCreateRenderer(context)) {
    state.SkipWithError("no EGL context");
    return;
  }
  Render.InitVideoWindowed(256, 256, 0);
  CObject3D mesh;
  CPOB box;
  box.InitCube(1, 1, 1);
  for (int k = 0; k < POB_DISPLAY_SLOTS; k++) {
    mesh.Coo = {float(k) * 0.1f, 0, 0};
    UploadVertexBufferPOB(k, &mesh, &box);
  }
  for (auto _ : state) {
    Render.BEGIN();
    Render.ClearVideoAndZBuffer(0, 0, 0, 1);
    DrawVertexBuffersPOB(Render);
    Render.END();
    Render.FlipDoubleBuffer();
  }
  ClearMappingPOB();
}

const int kRuns = qor_bench::Size(5, 1), kFewRuns = qor_bench::Size(3, 1);
BENCHMARK(BM_Grid441)->Unit(benchmark::kMillisecond)->Iterations(kRuns);
BENCHMARK(BM_Duplicate441)->Unit(benchmark::kMillisecond)->Iterations(kRuns);
BENCHMARK(BM_PopulatedDefaults)->Unit(benchmark::kMillisecond)->Iterations(kFewRuns);
BENCHMARK(BM_Jacobi)->Unit(benchmark::kMillisecond)->Iterations(kFewRuns);
BENCHMARK(BM_EigenSelfAdjoint)->Unit(benchmark::kMillisecond)->Iterations(kFewRuns);
BENCHMARK(BM_DrawPOB8)->Unit(benchmark::kMicrosecond)->Iterations(qor_bench::Size(200, 5));

}  // namespace

int main(int argc, char** argv) {
  qor_bench::Initialize(&argc, argv);
  TimeReporter reporter;
  qor_bench::RunSpecified(&reporter);
  const double grid = reporter.seconds["BM_Grid441"], copies = reporter.seconds["BM_Duplicate441"];
  const double jacobi = reporter.seconds["BM_Jacobi"], eigen = reporter.seconds["BM_EigenSelfAdjoint"];
  if (grid > 0 && copies > 0)
    std::printf("GRID 441 copies of 20,000 faces: %.1f ms, bare copies %.1f ms, ratio %.2f (aim <= 1.1)\n", grid, copies,
                grid / copies);
  if (jacobi > 0 && eigen > 0)
    std::printf("1,000,000 3x3 eigenvector sets: Jacobi %.1f ms, Eigen %.1f ms, ratio %.2f (aim <= 3)\n", jacobi, eigen,
                jacobi / eigen);
  std::printf("POPULATED at its defaults: %.1f ms; eight overlay boxes drawn: %.1f us a frame\n",
              reporter.seconds["BM_PopulatedDefaults"], reporter.seconds["BM_DrawPOB8"]);
  return qor_bench::Exit();
}
