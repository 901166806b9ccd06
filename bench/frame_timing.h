#pragma once
// Frame timing of the benchmarks that alternate two ways of drawing the
// same frame: the wall time of one call and the median of the runs.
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
