#pragma once
// Runs f(i) for i in 0..n-1 on `threads` threads, interleaved: the
// all-core reference runs of the scene-load benchmarks.
#include <thread>
#include <vector>

template <class F>
void OnCores(int n, int threads, F f) {
  std::vector<std::thread> t;
  for (int k = 0; k < threads; k++)
    t.emplace_back([=] {
      for (int i = k; i < n; i += threads) f(i);
    });
  for (std::thread& x : t) x.join();
}
