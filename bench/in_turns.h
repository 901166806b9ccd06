#pragma once
// Two contenders timed in turns: a round times a batch of ours and a batch
// of the peer's, the order swapped every round, and the figure is the
// median of the rounds' ratios. A change of load on the shared machine
// (another build starting, a core taken) then meets both sides of a round
// alike, and a round it spoils is outvoted, where timing one side after the
// other let one spike land on one side and swing a ratio by half or more.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench/smoke.h"

namespace qor_bench {

// Seconds per call of `calls` calls of f, by the steady clock.
inline double SecondsPerCall(int calls, const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; i++) f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / std::max(calls, 1);
}

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// The medians of a run in turns: seconds per call of each side and the
// median of the rounds' ratios ours / peer (0 when a side took no time).
struct Turns {
  double ours = 0, peer = 0, ratio = 0;
  int rounds = 0;
};

// `rounds` rounds (one in a smoke run) of ours() and peer(), each of which
// times its own batch and returns seconds per call; the first round runs
// ours first, the next the peer first, and so on.
inline Turns InTurns(int rounds, const std::function<double()>& ours, const std::function<double()>& peer) {
  if (Smoke()) rounds = 1;
  std::vector<double> a, b, r;
  for (int i = 0; i < rounds; i++) {
    double x, y;
    if (i % 2 == 0) {
      x = ours();
      y = peer();
    } else {
      y = peer();
      x = ours();
    }
    a.push_back(x);
    b.push_back(y);
    if (x > 0 && y > 0) r.push_back(x / y);
  }
  return {Median(a), Median(b), Median(r), rounds};
}

// "<what> in turns, median of N rounds: ours X ms, <peer> Y ms".
inline void PrintTurns(const char* what, const char* peer, const Turns& t) {
  std::printf("%s in turns, median of %d rounds: ours %.3f ms, %s %.3f ms\n", what, t.rounds, t.ours * 1e3, peer,
              t.peer * 1e3);
}

}  // namespace qor_bench
