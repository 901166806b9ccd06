#pragma once
// Frame timing of the benchmarks that alternate two ways of drawing the
// same frame: the wall time of one call and the median of the runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

inline double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Runs the two frames alternately, so a change in the machine's load
// reaches both alike; each one's time is the median of its frames (each
// frame waits for the GPU itself). Kept in *a_ms and *b_ms and shown as the
// benchmark's counters, with their ratio.
template <class A, class B>
void AlternateFrames(benchmark::State& state, A frame_a, B frame_b, const char* a_name, const char* b_name,
                     double* a_ms, double* b_ms) {
  std::vector<double> a, b;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    frame_a();
    a.push_back(ms_since(t0));
    t0 = std::chrono::steady_clock::now();
    frame_b();
    b.push_back(ms_since(t0));
  }
  *a_ms = median(a);
  *b_ms = median(b);
  state.counters[a_name] = *a_ms;
  state.counters[b_name] = *b_ms;
  state.counters["ratio"] = *b_ms > 0 ? *a_ms / *b_ms : 0;
}
