// Writes the environment picture the player carries: a sky over a ground,
// 2048 x 2048 as a latitude-longitude map (the top row looks straight up),
// deep blue at the zenith to a pale horizon, then a dusty ground, JPEG 2000.
//   make_sky OUT.jp2
// The checked-in picture (player/environment.jp2) is made by it.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "formats/image.h"
#include "formats/jpeg2000.h"

namespace {

constexpr int kSide = 2048;
constexpr int kQuality = 4;  // compression ratio 25: a smooth picture stays smooth

unsigned char mix(float a, float b, float t) { return (unsigned char)std::lround(a + (b - a) * t); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sky OUT.jp2\n");
    return 2;
  }
  IMAGE_DATAS img;
  img.width = img.height = kSide;
  img.data = static_cast<unsigned char*>(std::malloc(size_t(kSide) * kSide * 4));
  if (!img.data) return 1;
  for (int y = 0; y < kSide; y++) {
    const float v = float(y) / float(kSide - 1);  // 0 zenith, 0.5 horizon, 1 nadir
    unsigned char r, g, b;
    if (v < 0.5f) {
      const float t = std::pow(v * 2.0f, 1.6f);
      r = mix(28, 200, t), g = mix(64, 222, t), b = mix(150, 240, t);
    } else {
      const float t = std::sqrt((v - 0.5f) * 2.0f);
      r = mix(170, 70, t), g = mix(150, 58, t), b = mix(120, 44, t);
    }
    for (int x = 0; x < kSide; x++) {
      unsigned char* p = img.data + (size_t(y) * kSide + x) * 4;
      p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
    }
  }
  const int failed = SAVE_JPEG2000(argv[1], &img, kQuality);
  std::free(img.data);
  if (failed) std::fprintf(stderr, "make_sky: cannot write %s\n", argv[1]);
  return failed ? 1 : 0;
}
