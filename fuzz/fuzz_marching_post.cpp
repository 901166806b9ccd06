// The outline treatments over pictures whose claimed size need not match
// the bytes held: the first bytes give the claimed width and height (which
// may be zero, negative or larger than the picture), the treatment and the
// traced picture's width; the rest are the pixels. The mapping of a few
// vertices is overwritten with values from the input, NaN included.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "mesh/object3d.h"
#include "mesh/procedural/marching2d.h"
#include "mesh/toolbox/marching_post.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  const int cw = int(int8_t(data[0])) * 3, ch = int(int8_t(data[1])) * 3;
  const int type = 1 + data[2] % 4;
  const int w = 1 + data[3] % 32;
  const size_t rest = size - 8;
  const int h = int(rest / 4 / size_t(w)) + 1;
  std::vector<char> image(size_t(w) * size_t(h) * 4);
  for (size_t i = 0; i < image.size(); i++) image[i] = rest ? char(data[8 + i % rest]) : char(i);
  CObject3D* o = Marching2D(image.data(), w, h, 2, 1, 0);
  if (!o) return 0;
  float odd[4];
  std::memcpy(odd, data + 4, sizeof(float));
  odd[1] = NAN, odd[2] = -1e30f, odd[3] = 1e30f;
  for (int i = 0; i < o->nVertices && i < 4; i++) o->Vertices[i].Map = {odd[i], odd[(i + 1) % 4]};
  PostProcessMarching(o, image.data(), cw, ch, type, image.size());
  CObject3D* r = Rebuild(o);
  if (r) {
    r->Free();
    delete r;
  }
  o->Free();
  delete o;
  return 0;
}
