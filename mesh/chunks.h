#pragma once
// Work over a range of items cut into consecutive chunks on the job pool,
// shared by the mesh tools that spread over cores.
#include <algorithm>

#include "foundation/jobs.h"

// Runs body(chunk, first, end) over [0, n) cut into `threads` consecutive
// chunks: the first on the calling thread, the others as jobs of the pool.
// The cut depends on n and threads only, so two runs with the same counts
// see the same chunks.
template <class Body>
void OnChunks(int n, int threads, const Body& body) {
  const int chunk = (n + threads - 1) / threads;
  qor::JobGroup chunks;
  for (int t = 1; t < threads; t++) {
    int first = t * chunk, end = std::min(n, first + chunk);
    if (first >= end) break;
    chunks.run([&body, t, first, end] {
      body(t, first, end);
      return 0;
    });
  }
  body(0, 0, std::min(n, chunk));
  chunks.wait();
}
