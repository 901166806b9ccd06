// Images through both outline builders: the first bytes choose the width,
// the cell size and the relief type; the rest are the pixels, repeated to
// fill the image.
#include <cstdint>
#include <vector>

#include "mesh/procedural/marching2d.h"

static void Release(CObject3D* o) {
  if (!o) return;
  o->Free();
  delete o;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  int w = 1 + data[0] % 64, cell = (int)(data[1] % 12) - 1, type = data[2] % 10;
  size_t pixels = (size - 3 + 3) / 4;
  int h = (int)(pixels / (size_t)w) + 1;
  std::vector<char> image((size_t)w * h * 4);
  for (size_t i = 0; i < image.size(); i++) image[i] = (char)data[3 + i % (size - 3)];
  Release(Marching2D(image.data(), w, h, cell, 1, type));
  Release(Marching2DCCC(image.data(), w, h, cell));
  return 0;
}
