// Booleans of two small closed meshes placed by the input: each mesh is an
// axis box, a low sphere or a tetrahedron, moved and scaled by the bytes,
// with the boolean's code, orientation, scale, test mode, `full` and the
// operation chosen the same way. Every operation must end without a fault
// and leave its volume object empty.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "foundation/bytereader.h"
#include "mesh/bsp/bspvolumic.h"
#include "mesh/object3d.h"
#include "tests/mesh/bsp/solids.h"

namespace {

solids::Soup Shape(qor::ByteReader& r) {
  const uint8_t kind = r.get_u8();
  float v[4];
  for (float& f : v) {
    f = (float)(int16_t)r.get_u16() / 4096.0f;  // within about -8 .. 8
    if (!std::isfinite(f)) f = 0;
  }
  const CVector c{v[0], v[1], v[2]};
  const float s = 0.05f + std::fabs(v[3]);
  switch (kind % 3) {
    case 0:
      return solids::Box(c, {c.x + s, c.y + s * 0.7f, c.z + s * 1.3f}, 1 + kind / 3 % 3);
    case 1:
      // At most 5 x 6 bands: a boolean's cost grows with the product of
      // the two meshes' faces, and its faults show on small meshes alike.
      return solids::Sphere(c, s, 3 + kind / 3 % 3, 4 + kind / 9 % 3);
    default: {
      solids::Soup t;
      t.p = {c, {c.x + s, c.y, c.z}, {c.x, c.y + s, c.z}, {c.x, c.y, c.z + s}};
      t.idx = {0, 1, 2, 0, 3, 1, 0, 2, 3, 1, 3, 2};
      return t;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qor::ByteReader r(data, size);
  solids::Soup a = Shape(r), b = Shape(r);
  const uint8_t mode = r.get_u8();
  if (r.failed) return 0;
  CObject3D* A = solids::ToMesh(a);
  CObject3D* B = solids::ToMesh(b);
  CBSPVolumic v;
  v.full = mode & 8;
  const int code = 1 + (mode & 1);
  const float o = mode & 2 ? -1.0f : 1.0f, x = mode & 4 ? -1.0f : 1.0f;
  // One of the three operations per input, by the mode's top bits: each
  // costs about as much as the other two together.
  switch ((mode >> 5) % 3) {
    case 0:
      solids::Release(v.Boolean(A, B, code, o, x, mode & 16));
      break;
    case 1: {
      CObject3D *p1 = nullptr, *p2 = nullptr;
      v.Boolean2Parts(A, B, code, o, x, &p1, &p2);
      solids::Release(p1);
      solids::Release(p2);
      break;
    }
    default:
      v.NumberOfPlanes(A, B, 0, o, 1.0f);
  }
  if (v.root || v.nbFaceMaps || v.plans.count) std::abort();
  solids::Release(A);
  solids::Release(B);
  return 0;
}
