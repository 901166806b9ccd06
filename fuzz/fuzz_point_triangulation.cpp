// The point-set triangulation's sweep against its rounds, which it must
// match triangle for triangle and in order. The input: a byte of flags
// (the coordinates' scale and offset, flat or in 3D), then points as
// three int8 coordinates each, at most 24 (the rounds test every triple
// again each round). Every vertex number must name a point.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "mesh/point_triangulation.h"

namespace {

// The benchmark's thousandths, ordinary sizes, below the smallest area,
// and large.
constexpr float kScales[4] = {0.25f, 1e-3f, 1e-5f, 1000.0f};
constexpr float kOffsets[4] = {0.0f, 3.5f, 100000.0f, -50000.0f};
constexpr int kMaxPoints = 24;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  const float scale = kScales[flags & 3], offset = kOffsets[(flags >> 2) & 3];
  const bool flat = !(flags & 16), tilted = flags & 32;
  std::vector<float> xyz;
  for (size_t i = 1; i + 3 <= size && xyz.size() < 3 * kMaxPoints; i += 3) {
    const float x = float(int8_t(data[i])) * scale + offset, y = float(int8_t(data[i + 1])) * scale;
    float z = flat ? 0.0f : float(int8_t(data[i + 2])) * scale;
    if (tilted) z += 0.3f * x - 0.2f * y;
    xyz.insert(xyz.end(), {x, y, z});
  }
  const int32_t n = int32_t(xyz.size() / 3);
  std::vector<int32_t> rounds, swept;
  const int32_t a = qor::tri::TriangulatePointsByRounds(xyz.data(), n, rounds);
  const int32_t b = qor::tri::TriangulatePoints(xyz.data(), n, swept);
  if (a != b || swept != rounds || size_t(a) * 3 != rounds.size()) abort();
  for (int32_t v : swept)
    if (v < 0 || v >= n) abort();
  return 0;
}
