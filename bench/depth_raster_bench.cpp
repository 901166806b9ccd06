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
#include <string>
#include <vector>

#include "mesh/object3d.h"
#include "mesh/toolbox/depth_raster.h"
#include "mesh/toolbox/unseen.h"
#include "gl_depth_peer.h"
#include "platform/gl/glcontext.h"
#include "time_reporter.h"
#include "bench/smoke.h"

namespace {

// A smoke run: 20,000 triangles into 512 x 512 cells, a 128 x 128 grid
// smoothed, a sphere of about 3,000 faces.
const int kSide = qor_bench::Size(4096, 512), kTriangles = qor_bench::Size(1000000, 20000);
const int kSmoothSide = qor_bench::Size(512, 128);

// The triangles drawn by TriZ and by llvmpipe, kept for the check.
std::vector<float> our_grid, gl_grid;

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
    benchmark::DoNotOptimize(grid[size_t(kSide) * (kSide / 2) + kSide / 2]);
  }
  our_grid.assign(grid.get(), grid.get() + size_t(kSide) * kSide);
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
      "uniform vec2 n;\n"
      "void main(){ gl_Position = vec4(2.0*p.x/n.x-1.0, 2.0*p.y/n.x-1.0, 2.0*p.z-1.0, 1.0); }\n";
  const GlDepthPeer peer(kSide, vs, p);
  GLint program = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  glUniform2f(glGetUniformLocation(GLuint(program), "n"), float(kSide), 0.0f);
  for (auto _ : state) {
    peer.Draw();
    glFinish();
  }
  gl_grid.assign(size_t(kSide) * kSide, 0.0f);
  glReadPixels(0, 0, kSide, kSide, GL_DEPTH_COMPONENT, GL_FLOAT, gl_grid.data());
}

// TriZ's grid against llvmpipe's depths of the same triangles. The edge
// rules differ (whole cells from truncated corners against cell centres:
// a sliver that covers no cell centre still leaves a line of cells in the
// grid), so the cells compared are those whose 3 x 3 neighbourhood lies
// on one plane in both (second differences along the rows, the columns
// and both diagonals under 1e-5 on the GPU and 0.002 in the grid, whose
// depths step along spans): there each shows one triangle, the same one,
// and TriZ gives its depth within one cell's step. One cell in 5,000 may
// differ (the full run shows 16 of 270,711, where the edge rules still
// part); the smoke run's none.
void CheckTriZ() {
  if (our_grid.empty() || gl_grid.size() != our_grid.size()) return;
  long compared = 0, off = 0;
  const auto at = [](const std::vector<float>& g, int i, int j) { return g[size_t(j) * kSide + i]; };
  const auto planar = [&](const std::vector<float>& g, int i, int j, float within) {
    const float c = at(g, i, j);
    if (!(c < 1.0f)) return false;
    for (auto [di, dj] : {std::pair{1, 0}, {0, 1}, {1, 1}, {1, -1}})
      if (!(std::fabs(at(g, i - di, j - dj) + at(g, i + di, j + dj) - 2 * c) < within)) return false;
    return true;
  };
  for (int j = 1; j + 1 < kSide; j++)
    for (int i = 1; i + 1 < kSide; i++) {
      if (!planar(gl_grid, i, j, 1e-5f) || !planar(our_grid, i, j, 2e-3f)) continue;
      const float step = std::fabs(at(gl_grid, i + 1, j) - at(gl_grid, i - 1, j)) / 2 +
                         std::fabs(at(gl_grid, i, j + 1) - at(gl_grid, i, j - 1)) / 2;
      compared++;
      off += !(std::fabs(at(our_grid, i, j) - at(gl_grid, i, j)) <= step + 1e-4f);
    }
  qor_bench::Check(compared > long(kSide) * kSide / 200 && off <= compared / 5000,
                   "TriZ against llvmpipe: %ld of %ld cells inside one triangle differ by more than a cell's step",
                   off, compared);
}

BENCHMARK(BM_LlvmpipeDepth)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

std::vector<float> smooth_in, smooth_out;

void BM_SmoothWrapped(benchmark::State& state) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> d(0, 10);
  std::vector<float> g(size_t(kSmoothSide) * kSmoothSide), out(g.size());
  for (float& v : g) v = d(rng);
  for (auto _ : state) {
    SmoothGridWrapped(g.data(), out.data(), kSmoothSide, kSmoothSide, 24);
    benchmark::DoNotOptimize(out[1000]);
  }
  smooth_in = g;
  smooth_out = out;
}
BENCHMARK(BM_SmoothWrapped)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// A UV sphere of about 200,000 faces.
CObject3D* Sphere() {
  const int rings = qor_bench::Size(317, 41), segments = qor_bench::Size(316, 40);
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
    const int before = o->nFaces;
    state.ResumeTiming();
    OptimizeVerticalUpper(o, 1);
    state.PauseTiming();
    state.counters["faces"] = o->nFaces;
    // Some faces of the sphere are seen, none is made: the faces left use
    // vertices of the unit sphere.
    int wrong = 0;
    for (int f = 0; f < o->nFaces; f++)
      for (const CVertex* v : {o->Faces[f].v0, o->Faces[f].v1, o->Faces[f].v2})
        wrong += !v || !(std::fabs(v->Stok.Norme() - 1) < 1e-4f);
    qor_bench::Check(o->nFaces > 0 && o->nFaces <= before && wrong == 0,
                     "37 views of a sphere of %d faces: %d faces left, %d corners off the sphere", before, o->nFaces,
                     wrong);
    o->Free();
    delete o;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_UnseenViews)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// scipy's time (ms) for the 512 x 512 grid; in a smoke run, its averages
// of our grid compared with ours (within 1e-4 of the values up to 10).
double ScipySmooth() {
  double s = 0;
  const bool compare = qor_bench::Smoke() && !smooth_in.empty();
  const std::string in = "/tmp/bench_depth_raster_in.f32", out = "/tmp/bench_depth_raster_out.f32";
  std::string cmd = "/usr/bin/python3 " QOR_SOURCE_DIR "/bench/depth_raster_scipy.py";
  if (compare) {
    if (FILE* f = std::fopen(in.c_str(), "wb")) {
      std::fwrite(smooth_in.data(), sizeof(float), smooth_in.size(), f);
      std::fclose(f);
    }
    cmd += " " + in + " " + std::to_string(kSmoothSide) + " " + out;
  }
  cmd += " 2>/dev/null";
  if (FILE* py = popen(cmd.c_str(), "r")) {
    char name[32];
    if (fscanf(py, "%31s %lf", name, &s) != 2) s = 0;
    pclose(py);
  }
  if (compare && s > 0) {
    std::vector<float> theirs(smooth_out.size());
    size_t got = 0;
    if (FILE* f = std::fopen(out.c_str(), "rb")) {
      got = std::fread(theirs.data(), sizeof(float), theirs.size(), f);
      std::fclose(f);
    }
    double worst = got == theirs.size() ? 0 : INFINITY;
    for (size_t k = 0; k < got; k++) worst = std::fmax(worst, std::fabs(double(smooth_out[k]) - theirs[k]));
    qor_bench::Check(worst < 1e-4, "smoothing %d x %d cells: largest difference %.3g from scipy's correlate",
                     kSmoothSide, kSmoothSide, worst);
    s = 0;  // the time of a smaller grid
  }
  std::remove(in.c_str());
  std::remove(out.c_str());
  return s * 1000;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("LP_NUM_THREADS", "1", 1);
  qor_bench::Initialize(&argc, argv);
  TimeReporter reporter;
  qor_bench::RunSpecified(&reporter);
  CheckTriZ();
  reporter.PrintRatio("TriZ, 1M triangles", "BM_TriZ", "BM_LlvmpipeDepth");
  const double ours = reporter.Of("BM_SmoothWrapped"), scipy = ScipySmooth();
  if (ours > 0 && scipy > 0)
    std::printf("  %-30s %9.1f ms ours, %9.1f ms peer: %.2fx\n", "smoothing 512^2 x 49^2", ours, scipy, scipy / ours);
  std::printf("  %-30s %9.1f ms\n", "37 views, 200k faces", reporter.Of("BM_UnseenViews"));
  benchmark::Shutdown();
  return qor_bench::Exit();
}
