// The rectangle vertex selection over 2,000,000 vertices (pose, candidates
// with the facing filter off, replace mode) against numpy's vectorised
// projection and rectangle test of as many points on one core. Prints
// numpy's time over ours (aim >= 2).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>

#include "bench/time_reporter.h"
#include "editor/screen_select.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/anim_paths.h"
#include "scene/classQOR.h"
#include "bench/smoke.h"

namespace {

// A smoke run: 100,000 vertices.
const int kVertices = qor_bench::Size(2000000, 100000);

void matrices() {
  CMatrix v;
  v.Id();
  v.View(CVector{6, 5, -12}, CVector{-6, -5, 12}, 0);
  Render.ViewMatrix = v;
  CMatrix p;
  p.Id();
  // A plain perspective: x, y scaled by the focal ratio, w = z.
  p.m[0] = 1.5f, p.m[5] = 2.0f, p.m[10] = 1.0f, p.m[11] = 1.0f, p.m[14] = -0.1f, p.m[15] = 0;
  Render.ProjMatrix = p;
  CMatrix vp;
  vp.Id();
  vp.m[0] = 512, vp.m[5] = -384, vp.m[12] = 512, vp.m[13] = 384;
  Render.ViewportMatrix = vp;
}

CObject3D* cloud() {
  auto* o = new CObject3D();
  o->Init(kVertices, 0);
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-3, 3);
  for (int i = 0; i < kVertices; i++) o->Vertices[i].Stok = {u(rng), u(rng), u(rng)};
  return o;
}

// A point through one matrix (row vector times M) and divided by its w,
// in doubles.
void Through(const CMatrix& M, double p[4]) {
  double q[4];
  for (int c = 0; c < 4; c++) q[c] = p[0] * M.m[c] + p[1] * M.m[4 + c] + p[2] * M.m[8 + c] + p[3] * M.m[12 + c];
  for (int c = 0; c < 4; c++) p[c] = q[c] / q[3];
}

// The selection against each vertex projected in doubles through the
// view, projection and viewport matrices: selected exactly when strictly
// inside the rectangle (vertices within 0.001 pixel of its edges, where
// float rounding may decide, are left out).
void CheckSelection(const CObject3D* o) {
  int wrong = 0, inside = 0, compared = 0;
  for (int i = 0; i < o->nVertices; i++) {
    const CVector& v = o->Vertices[i].Stok;
    double p[4] = {v.x, v.y, v.z, 1};
    for (const CMatrix* M : {&Render.ViewMatrix, &Render.ProjMatrix, &Render.ViewportMatrix}) Through(*M, p);
    const double edge = std::fmin(std::fmin(std::fabs(p[0] - 300), std::fabs(p[0] - 700)),
                                  std::fmin(std::fabs(p[1] - 200), std::fabs(p[1] - 600)));
    if (edge < 1e-3) continue;
    const bool in = p[0] > 300 && p[0] < 700 && p[1] > 200 && p[1] < 600;
    compared++;
    inside += in;
    wrong += in != (o->Vertices[i].Fixed != 0);
  }
  qor_bench::Check(wrong == 0 && inside > 0 && inside < compared,
                   "rectangle selection: %d of %d vertices differ from the projection in doubles (%d inside)", wrong,
                   compared, inside);
}

void BM_SelectVertices(benchmark::State& state) {
  matrices();
  CObject3D* o = cloud();
  Scene.WorldObjects[0] = o;
  Scene.nbWorldObjects = 1;
  Scene.SelectedObject = 0;
  TOGGLE_ADDED = 0;
  for (auto _ : state) {
    SelectVertices(Scene, 300, 200, 700, 600);
    benchmark::DoNotOptimize(o->Vertices[0].Fixed);
  }
  CheckSelection(o);
  Scene.WorldObjects[0] = nullptr;
  Scene.nbWorldObjects = 0;
  o->Free();
  delete o;
}
BENCHMARK(BM_SelectVertices)->Unit(benchmark::kMillisecond)->Iterations(qor_bench::Size(5, 1));


std::string m16(const CMatrix& m) {
  std::ostringstream s;
  s.precision(9);
  s << "np.array([";
  for (float x : m.m) s << x << ",";
  s << "],dtype=np.float32).reshape(4,4)";
  return s.str();
}

// numpy's best time of five runs in milliseconds, or a negative value.
double numpy_ms() {
  matrices();
  std::ostringstream py;
  py << "import os\nos.environ['OPENBLAS_NUM_THREADS']='1'\nimport numpy as np, time\n"
     << "V=" << m16(Render.ViewMatrix) << "\nP=" << m16(Render.ProjMatrix) << "\nW=" << m16(Render.ViewportMatrix)
     << "\nrng=np.random.default_rng(3)\nX=np.c_[rng.uniform(-3,3,(" << kVertices
     << ",3)).astype(np.float32),np.ones(" << kVertices
     << ",np.float32)]\nbest=1e9\nfor _ in range(5):\n t=time.perf_counter()\n Y=X\n for M in (V,P,W):\n"
        "  Y=Y@M; Y=Y/Y[:,3:4]\n s=(Y[:,0]>300)&(Y[:,0]<700)&(Y[:,1]>200)&(Y[:,1]<600)\n"
        " best=min(best,time.perf_counter()-t)\nprint(best*1e3)\n";
  FILE* f = std::fopen("/tmp/qor_bench_select.py", "w");
  if (!f) return -1;
  std::fputs(py.str().c_str(), f);
  std::fclose(f);
  FILE* p = popen("taskset -c 3 /usr/bin/python3 /tmp/qor_bench_select.py 2>/dev/null", "r");
  double ms = -1;
  if (p && std::fscanf(p, "%lf", &ms) != 1) ms = -1;
  if (p) pclose(p);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  qor_bench::Initialize(&argc, argv);
  TimeReporter rep;
  qor_bench::RunSpecified(&rep);
  const double ours = rep.Of("BM_SelectVertices");  // milliseconds
  const double np = numpy_ms();
  if (np > 0 && ours > 0)
    std::printf("SelectVertices, %d vertices: ours %.1f ms, numpy %.1f ms: numpy / ours = %.2f (aim >= 2)\n",
                kVertices, ours, np, np / ours);
  else
    std::printf("SelectVertices, %d vertices: %.1f ms (numpy not available)\n", kVertices, ours);
  return qor_bench::Exit();
}
