// The fast float functions against the C library, and CMatrix products
// against GLM.
#include <benchmark/benchmark.h>

#include <cmath>
#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <vector>

#include "foundation/matrix.h"
#include "bench/smoke.h"

namespace {

std::vector<float> Inputs(float lo, float hi) {
  std::vector<float> v(4096);
  for (size_t i = 0; i < v.size(); i++) v[i] = lo + (hi - lo) * static_cast<float>(i) / v.size();
  return v;
}

template <float (*F)(float)>
void Unary(benchmark::State& state, float lo, float hi) {
  std::vector<float> in = Inputs(lo, hi);
  for (auto _ : state) {
    float acc = 0;
    for (float x : in) acc += F(x);
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * in.size());
}

float LibInvSqrt(float x) { return 1.0f / std::sqrt(x); }
float LibSqrt(float x) { return std::sqrt(x); }
float LibSin(float x) { return std::sin(x); }
float LibAcos(float x) { return std::acos(x); }
float LibAtan(float x) { return std::atan(x); }

void BM_FastInvSqrt(benchmark::State& s) { Unary<_M_invsqrtf>(s, 0.01f, 100.0f); }
void BM_LibInvSqrt(benchmark::State& s) { Unary<LibInvSqrt>(s, 0.01f, 100.0f); }
void BM_FastSqrt(benchmark::State& s) { Unary<_M_sqrtf>(s, 0.01f, 100.0f); }
void BM_LibSqrt(benchmark::State& s) { Unary<LibSqrt>(s, 0.01f, 100.0f); }
void BM_FastSin(benchmark::State& s) { Unary<_M_sinf>(s, -10.0f, 10.0f); }
void BM_LibSin(benchmark::State& s) { Unary<LibSin>(s, -10.0f, 10.0f); }
void BM_FastAcos(benchmark::State& s) { Unary<_M_acosf>(s, -0.99f, 0.99f); }
void BM_LibAcos(benchmark::State& s) { Unary<LibAcos>(s, -0.99f, 0.99f); }
void BM_FastAtan(benchmark::State& s) { Unary<_M_atanf>(s, -10.0f, 10.0f); }
void BM_LibAtan(benchmark::State& s) { Unary<LibAtan>(s, -10.0f, 10.0f); }

std::vector<CMatrix> Matrices() {
  std::vector<CMatrix> v(256);
  for (size_t i = 0; i < v.size(); i++) {
    v[i].Id();
    v[i].RotationDegre(i * 1.0f, i * 2.0f, i * 3.0f);
    v[i].Translation(1, 2, 3);
  }
  return v;
}

void BM_CMatrixProduct(benchmark::State& state) {
  std::vector<CMatrix> a = Matrices();
  for (auto _ : state) {
    CMatrix acc;
    acc.Id();
    for (const CMatrix& m : a) acc = acc * m;
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * a.size());
}

void BM_GlmProduct(benchmark::State& state) {
  std::vector<CMatrix> src = Matrices();
  std::vector<glm::mat4> a;
  for (const CMatrix& m : src) a.push_back(glm::make_mat4(m.m));
  for (auto _ : state) {
    glm::mat4 acc(1.0f);
    for (const glm::mat4& m : a) acc = m * acc;
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * a.size());
}

// The largest error of F against the C library's over the benchmark's
// inputs, relative to the exact value where `relative`.
template <float (*F)(float), float (*G)(float)>
double MaxError(float lo, float hi, bool relative) {
  double worst = 0;
  for (float x : Inputs(lo, hi)) {
    const double want = G(x), err = std::fabs(double(F(x)) - want) / (relative ? std::fabs(want) : 1.0);
    worst = std::isnan(err) ? INFINITY : std::fmax(worst, err);
  }
  return worst;
}

// Each fast function within its stated error of the C library over the
// inputs timed, and the 256-matrix product equal to GLM's.
void CheckResults() {
  const struct {
    const char* name;
    double err, bound;
  } rows[] = {
      {"1/sqrt (relative)", MaxError<_M_invsqrtf, LibInvSqrt>(0.01f, 100.0f, true), 5e-6},
      {"sqrt (relative)", MaxError<_M_sqrtf, LibSqrt>(0.01f, 100.0f, true), 5e-6},
      {"sin", MaxError<_M_sinf, LibSin>(-10.0f, 10.0f, false), 0.0562},
      {"acos", MaxError<_M_acosf, LibAcos>(-0.99f, 0.99f, false), 1e-4},
      {"atan", MaxError<_M_atanf, LibAtan>(-10.0f, 10.0f, false), 2.1e-4},
  };
  for (const auto& r : rows)
    qor_bench::Check(r.err < r.bound, "%s: largest error %.3g against the C library's, bound %.3g", r.name, r.err,
                     r.bound);
  std::vector<CMatrix> src = Matrices();
  CMatrix ours;
  ours.Id();
  glm::mat4 theirs(1.0f);
  for (const CMatrix& m : src) {
    ours = ours * m;
    theirs = glm::make_mat4(m.m) * theirs;
  }
  double worst = 0;
  for (int i = 0; i < 16; i++) {
    const double a = ours.m[i], b = glm::value_ptr(theirs)[i];
    worst = std::isnan(a) ? INFINITY : std::fmax(worst, std::fabs(a - b) / (1 + std::fabs(b)));
  }
  qor_bench::Check(worst < 1e-4, "256 CMatrix products: largest relative difference %.3g from GLM's", worst);
}

}  // namespace

BENCHMARK(BM_FastInvSqrt);
BENCHMARK(BM_LibInvSqrt);
BENCHMARK(BM_FastSqrt);
BENCHMARK(BM_LibSqrt);
BENCHMARK(BM_FastSin);
BENCHMARK(BM_LibSin);
BENCHMARK(BM_FastAcos);
BENCHMARK(BM_LibAcos);
BENCHMARK(BM_FastAtan);
BENCHMARK(BM_LibAtan);
BENCHMARK(BM_CMatrixProduct);
BENCHMARK(BM_GlmProduct);

int main(int argc, char** argv) {
  qor_bench::Initialize(&argc, argv);
  qor_bench::RunSpecified();
  benchmark::Shutdown();
  CheckResults();
  return qor_bench::Exit();
}
