// The depth-grid tools: TriZ filling 1,000,000 random triangles (about 100
// cells each) into a 4096 x 4096 grid against the same triangles drawn
// depth-only by Mesa's llvmpipe on one thread (LP_NUM_THREADS=1, GL_LESS,
// orthographic); the 512 x 512 grid smoothed over 49 x 49 wrapped cells as
// the border merging does, against scipy's ndimage.correlate on one core;
// and the 37 views of OptimizeVerticalUpper on a 200,000-face sphere.
// Times are the CPU time of the whole process (llvmpipe rasterises on a
// thread of its own).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "mesh/object3d.h"
#include "mesh/toolbox/depth_raster.h"
#include "mesh/toolbox/unseen.h"
#include "gl_depth_peer.h"
#include "platform/gl/glcontext.h"
#include "time_reporter.h"
#include "bench/smoke.h"

namespace {

constexpr int kSide = 4096, kTriangles = 1000000;

const std::vector<CVector>& Triangles() {
  static std::vector<CVector> p = [] {
    std::vector<CVector> v;
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> at(0, kSide), d(-14, 14), z(0.05f, 0.95f);
    for (int i = 0; i < kTriangles; i++) {
      const float x = at(rng), y = at(rng);
      v.push_back({x, y, z(rng)});
      v.push_back({x + d(rng), y + d(rng), z(rng)});
      v.push_back({x + d(rng), y + d(rng), z(rng)});
    }
    return v;
  }();
  return p;
}

void BM_TriZ(benchmark::State& state) {
  const auto& p = Triangles();
  std::unique_ptr<float[]> grid(new float[size_t(kSide) * kSide]);
  for (auto _ : state) {
    std::fill(grid.get(), grid.get() + size_t(kSide) * kSide, 1.0f);
    for (int i = 0; i < kTriangles; i++) TriZ(p[3 * i], p[3 * i + 1], p[3 * i + 2], grid.get(), kSide, TRIZ_NEAREST, 0);
    benchmark::DoNotOptimize(grid[size_t(kSide) * 2048 + 2048]);
  }
}
BENCHMARK(BM_TriZ)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_LlvmpipeDepth(benchmark::State& state) {
  static std::unique_ptr<GLContext> context(gl_create_egl_context(64, 64, false));
  if (!context || !context->make_current()) {
    state.SkipWithError("no GL 4.5 context");
    return;
  }
  const auto& p = Triangles();
  const char* vs =
      "#version 450 core\nlayout(location=0) in vec3 p;\n"
      "void main(){ gl_Position = vec4(2.0*p.x/4096.0-1.0, 2.0*p.y/4096.0-1.0, 2.0*p.z-1.0, 1.0); }\n";
  const GlDepthPeer peer(kSide, vs, p);
  for (auto _ : state) {
    peer.Draw();
    glFinish();
  }
}
BENCHMARK(BM_LlvmpipeDepth)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_SmoothWrapped(benchmark::State& state) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> d(0, 10);
  std::vector<float> g(512 * 512), out(g.size());
  for (float& v : g) v = d(rng);
  for (auto _ : state) {
    SmoothGridWrapped(g.data(), out.data(), 512, 512, 24);
    benchmark::DoNotOptimize(out[1000]);
  }
}
BENCHMARK(BM_SmoothWrapped)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// A UV sphere of about 200,000 faces.
CObject3D* Sphere() {
  const int rings = 317, segments = 316;
  CObject3D* o = new CObject3D;
  const int nv = 2 + (rings - 1) * segments, nf = 2 * segments * (rings - 1);
  o->Init(nv, nf);
  o->Vertices[0].Stok = {0, 1, 0};
  for (int i = 1; i < rings; i++)
    for (int j = 0; j < segments; j++) {
      const float th = PI * float(i) / rings, ph = 2 * PI * float(j) / segments;
      o->Vertices[1 + (i - 1) * segments + j].Stok = {std::sin(th) * std::cos(ph), std::cos(th),
                                                      std::sin(th) * std::sin(ph)};
    }
  o->Vertices[nv - 1].Stok = {0, -1, 0};
  const auto at = [&](int ring, int j) { return 1 + (ring - 1) * segments + (j % segments); };
  int f = 0;
  for (int j = 0; j < segments; j++) o->Faces[f++].Init(0, at(1, j + 1), at(1, j));
  for (int i = 1; i < rings - 1; i++)
    for (int j = 0; j < segments; j++) {
      o->Faces[f++].Init(at(i, j), at(i, j + 1), at(i + 1, j + 1));
      o->Faces[f++].Init(at(i, j), at(i + 1, j + 1), at(i + 1, j));
    }
  for (int j = 0; j < segments; j++) o->Faces[f++].Init(nv - 1, at(rings - 1, j), at(rings - 1, j + 1));
  o->nFaces = f;
  o->SetFaces();
  o->CalculateNormals(-1);
  return o;
}

void BM_UnseenViews(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    CObject3D* o = Sphere();
    state.ResumeTiming();
    OptimizeVerticalUpper(o, 1);
    state.PauseTiming();
    state.counters["faces"] = o->nFaces;
    o->Free();
    delete o;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_UnseenViews)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

double ScipySmooth() {
  double s = 0;
  if (FILE* py = popen("/usr/bin/python3 " QOR_SOURCE_DIR "/bench/depth_raster_scipy.py 2>/dev/null", "r")) {
    char name[32];
    if (fscanf(py, "%31s %lf", name, &s) != 2) s = 0;
    pclose(py);
  }
  return s * 1000;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("LP_NUM_THREADS", "1", 1);
  qor_bench::Initialize(&argc, argv);
  TimeReporter reporter;
  qor_bench::RunSpecified(&reporter);
  reporter.PrintRatio("TriZ, 1M triangles", "BM_TriZ", "BM_LlvmpipeDepth");
  const double ours = reporter.Of("BM_SmoothWrapped"), scipy = ScipySmooth();
  if (ours > 0 && scipy > 0)
    std::printf("  %-30s %9.1f ms ours, %9.1f ms peer: %.2fx\n", "smoothing 512^2 x 49^2", ours, scipy, scipy / ours);
  std::printf("  %-30s %9.1f ms\n", "37 views, 200k faces", reporter.Of("BM_UnseenViews"));
  benchmark::Shutdown();
  return qor_bench::Exit();
}
