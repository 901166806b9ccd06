// Drawing histograms and crossing counts over segment arrays from bytes, as
// a script's registered arrays hand them over: any counts, any floats. A
// histogram that is computed must have non-negative bins summing to at most
// eleven samples per test line; refused inputs must leave the bins alone.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "mesh/stroke_patterns.h"

namespace st = qor::strokes;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  int32_t head[2];
  std::memcpy(head, data, 8);
  data += 8;
  size -= 8;
  const size_t points = size / (2 * sizeof(CVector));
  std::vector<CVector> s(points + 1), e(points + 1);
  for (size_t i = 0; i < points; i++) {
    std::memcpy(&s[i], data + i * 2 * sizeof(CVector), sizeof(CVector));
    std::memcpy(&e[i], data + i * 2 * sizeof(CVector) + sizeof(CVector), sizeof(CVector));
  }
  // The count may claim more than the arrays hold, as a script's may: the
  // rows check it against the arrays first, and so does this harness.
  int32_t n = head[0] % 300;
  if (n > int32_t(points)) n = int32_t(points);
  const int32_t nrand = head[1] % 64;
  const bool prop = (head[1] >> 8) & 1;
  int32_t bins[st::kBins];
  for (int32_t& b : bins) b = -12345;
  static st::Segment lines[st::kMaxSegments];
  if (st::Histogram(s.data(), e.data(), n, nrand, prop, bins, lines)) {
    int64_t total = 0;
    for (int32_t b : bins) {
      if (b < 0) __builtin_trap();
      total += b;
    }
    if (total > int64_t(11) * nrand) __builtin_trap();
    int16_t stored[st::kBins];
    for (int k = 0; k < st::kBins; k++) stored[k] = int16_t(bins[k]);
    float score = 0;
    if (st::Score(bins, stored, score) && score != 0) __builtin_trap();
  } else {
    for (int32_t b : bins)
      if (b != -12345) __builtin_trap();
  }
  const int32_t crossings = st::SelfCrossings(s.data(), e.data(), n < 0 ? 0 : (n > 64 ? 64 : n));
  if (crossings < 0) __builtin_trap();
  return 0;
}
