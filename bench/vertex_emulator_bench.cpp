// CEmulatedVertexProgram::Exec of a 12-instruction transform-and-light
// program over 20,000 vertices, against numpy's vectorised evaluation of the
// same instructions (bench/vertex_emulator_numpy.py). Prints numpy's time
// over ours: 3 or more is the aim.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "bench/time_reporter.h"
#include "render/shader/emulator_program.h"
#include "bench/smoke.h"

namespace {

constexpr int kVertices = CEmulatedVertexProgram::MAX_VERTICES;

struct Scene {
  CMatrix m4;
  std::unique_ptr<CEmulatedVertexProgram> program = std::make_unique<CEmulatedVertexProgram>();
  std::vector<float> pos, nor, dif, tex;
  Scene() : pos(3 * kVertices), nor(3 * kVertices), dif(4 * kVertices), tex(2 * kVertices) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1, 1), c(0, 1);
    for (float& f : pos) f = u(rng);
    for (float& f : nor) f = u(rng);
    for (float& f : dif) f = c(rng);
    for (float& f : tex) f = c(rng);
    CMatrix m0;
    for (float& f : m0.m) f = u(rng);
    for (float& f : m4.m) f = u(rng);
    CEmulatedVertexProgram& p = *program;
    p.Set(0, m0);
    p.Set(4, m4);
    p.Set(8, 0.267f, 0.534f, 0.801f, 0);
    p.Set(9, 0, 0, 0, 0);
    p.Set(10, 0.9f, 0.8f, 0.7f, 1);
    p.Set(11, 0.1f, 0.1f, 0.1f, 0);
    p.Set(12, 1, 1, 1, 1);
    p.Add(EVP_OP_M4X4, "oPos", "v0", "c0");
    p.Add(EVP_OP_M3X3, "r0", "v3", "c4");
    p.Add(EVP_OP_DP3, "r1", "r0", "r0");
    p.Add(EVP_OP_RSQ, "r1", "r1", nullptr);
    p.Add(EVP_OP_MUL, "r0", "r0", "r1");
    p.Add(EVP_OP_DP3, "r2", "r0", "c8");
    p.Add(EVP_OP_MAX, "r2", "r2", "c9");
    p.Add(EVP_OP_MUL, "r3", "r2", "c10");
    p.Add(EVP_OP_ADD, "r3", "r3", "c11");
    p.Add(EVP_OP_MUL, "oD0", "r3", "v5");
    p.Add(EVP_OP_MOV, "oT0", "v7", nullptr);
    p.Add(EVP_OP_MIN, "oD0", "oD0", "c12");
  }
};

void BM_EmulatedTransformAndLight(benchmark::State& st) {
  static Scene s;
  for (auto _ : st) {
    s.program->Exec(kVertices, s.pos.data(), s.nor.data(), nullptr, nullptr, s.dif.data(), nullptr, s.tex.data(),
                    nullptr, 4, 0, nullptr, nullptr, 0x40);
    benchmark::DoNotOptimize(s.program->outDiffuse[0]);
  }
}

// The program's colours worked in doubles for every vertex: the normal
// through the 3 x 3 of c4 (rows or columns: the one that fits vertex 0),
// normalised, its light max(n . c8, 0) times c10 plus c11, times the
// vertex colour, at most 1; and the texture coordinates passed on. Within
// 1e-4.
void CheckProgram() {
  Scene s;
  s.program->Exec(kVertices, s.pos.data(), s.nor.data(), nullptr, nullptr, s.dif.data(), nullptr, s.tex.data(),
                  nullptr, 4, 0, nullptr, nullptr, 0x40);
  const float* out = s.program->outDiffuse;
  const float* tex = s.program->outTex0;
  const auto colour = [&](int v, bool rows, int c) {
    const float* n = &s.nor[3 * size_t(v)];
    double r[3];
    for (int k = 0; k < 3; k++) {
      r[k] = 0;
      for (int j = 0; j < 3; j++) r[k] += n[j] * (rows ? s.m4.m[4 * k + j] : s.m4.m[4 * j + k]);
    }
    const double len = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    const double light = std::fmax((r[0] * 0.267 + r[1] * 0.534 + r[2] * 0.801) / len, 0);
    const double gain[4] = {0.9, 0.8, 0.7, 1}, base[4] = {0.1, 0.1, 0.1, 0};
    return std::fmin((light * gain[c] + base[c]) * s.dif[4 * size_t(v) + size_t(c)], 1.0);
  };
  const auto off = [&](int v, bool rows) {
    double worst = 0;
    for (int c = 0; c < 4; c++) worst = std::fmax(worst, std::fabs(out[4 * v + c] - colour(v, rows, c)));
    return worst;
  };
  const bool rows = off(0, true) < off(0, false);
  int wrong = 0;
  for (int v = 0; v < kVertices; v++)
    wrong += !(off(v, rows) <= 1e-4) || tex[2 * v] != s.tex[2 * size_t(v)] || tex[2 * v + 1] != s.tex[2 * size_t(v) + 1];
  qor_bench::Check(out && tex && wrong == 0, "vertex program: %d of %d vertices off the colours worked in doubles",
                   wrong, kVertices);
}

BENCHMARK(BM_EmulatedTransformAndLight)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(qor_bench::Size(3, 1));

}  // namespace

int main(int argc, char** argv) {
  qor_bench::Initialize(&argc, argv);
  TimeReporter rep;
  qor_bench::RunSpecified(&rep);
  CheckProgram();
  FILE* py = popen("/usr/bin/python3 " QOR_SOURCE_DIR "/bench/vertex_emulator_numpy.py 2>/dev/null", "r");
  double reference = 0;
  if (py) {
    if (fscanf(py, "%lf", &reference) != 1) reference = 0;
    pclose(py);
  }
  const double ours = rep.Of("BM_EmulatedTransformAndLight") / 1e6;  // microseconds
  if (ours > 0 && reference > 0)
    printf("\nTransform and light of 20,000 vertices (12 instructions): ours %.3f ms, numpy %.3f ms, "
           "numpy / ours = %.2f (aim: 3 or more)\n",
           ours * 1e3, reference * 1e3, reference / ours);
  else
    printf("\nTransform and light of 20,000 vertices: %.3f ms (numpy not available)\n", ours * 1e3);
  return qor_bench::Exit();
}
