// The latitude-longitude map of the probe image.
#include "scene/builtins/probe_map.h"

#include <cmath>
#include <cstdlib>

IMAGE_DATAS probic;
int size_probic = 0;

namespace {

struct FacePick {
  float s, t;
  float fs, ft;
  int column, row;
};

// The cube face a direction meets, by its component of largest magnitude,
// with the coordinates in that face and the face's cell in the cross.
FacePick pick_face(float x, float y, float z) {
  const float ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
  if (ax >= ay && ax >= az) {
    return x >= 0 ? FacePick{y / ax, z / ax, -1, -1, 1, 1} : FacePick{y / ax, z / ax, -1, 1, 1, 3};
  }
  if (ay >= az) {
    return y >= 0 ? FacePick{x / ay, z / ay, 1, -1, 0, 1} : FacePick{x / ay, z / ay, -1, -1, 2, 1};
  }
  return z >= 0 ? FacePick{y / az, x / az, -1, 1, 1, 0} : FacePick{y / az, x / az, -1, -1, 1, 2};
}

int clamp_to(int v, int hi) { return v < 0 ? 0 : (v > hi ? hi : v); }

}  // namespace

unsigned char* CalculateEnvMapFromProbe(int n) {
  const int W = probic.width, H = probic.height, S = W / 3;
  if (!probic.data || n < 2 || S <= 0 || H < 4) return nullptr;
  unsigned char* map = static_cast<unsigned char*>(std::malloc(size_t(n) * size_t(n) * 4));
  if (!map) return nullptr;
  for (int i = 0; i < n; i++) {
    const double phi = M_PI / 2 - double(i) * M_PI / n;
    for (int k = 0; k < n; k++) {
      const double lambda = double(k) * 2 * M_PI / (n - 1);
      const FacePick f = pick_face(float(std::cos(lambda) * std::cos(phi)), float(std::sin(phi)),
                                   float(std::sin(lambda) * std::cos(phi)));
      const float u = f.s * f.fs * 0.5f + 0.5f, v = f.t * f.ft * 0.5f + 0.5f;
      int px = clamp_to(int(std::trunc(u * float(S))), S - 1);
      int py = clamp_to(int(std::trunc(v * float(S))), S - 1);
      px = clamp_to(px + f.column * W / 3, W - 1);
      py = clamp_to(py + f.row * H / 4, H - 1);
      const unsigned char* src = probic.data + (size_t(py) * W + px) * 4;
      unsigned char* dst = map + (size_t(i) * n + k) * 4;
      dst[0] = src[0];
      dst[1] = src[1];
      dst[2] = src[2];
      dst[3] = 255;
    }
  }
  return map;
}
