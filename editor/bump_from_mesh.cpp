// The height map of a mesh, drawn depth-only by the CPU rasteriser.
#include "editor/bump_from_mesh.h"

#include <cstdint>
#include <cstdlib>

#include "mesh/object3d.h"
#include "render/software/software_renderer.h"

namespace {

constexpr float kStartBound = 10000.0f;
constexpr float kClearDepth = 100.0f;

struct Bounds {
  CVector lo{kStartBound, kStartBound, kStartBound};
  CVector hi{-kStartBound, -kStartBound, -kStartBound};
  void Grow(const CVector& p) {
    lo.x = p.x < lo.x ? p.x : lo.x, lo.y = p.y < lo.y ? p.y : lo.y, lo.z = p.z < lo.z ? p.z : lo.z;
    hi.x = p.x > hi.x ? p.x : hi.x, hi.y = p.y > hi.y ? p.y : hi.y, hi.z = p.z > hi.z ? p.z : hi.z;
  }
};

// A depth from 1 (lowest) to 2 (highest) is the byte trunc(510 - 255 z).
uint8_t HeightByte(float z) {
  if (!(z >= 1.0f)) return 255;
  if (z >= 2.0f) return 0;
  const int b = trunc_to_int32(510.0f - 255.0f * z);
  return (uint8_t)(b < 0 ? 0 : (b > 255 ? 255 : b));
}

}  // namespace

uint8_t* CreateBumpMapFromObject(CObject3D* obj, int w, int h) {
  if (!obj || !obj->Vertices || obj->nVertices <= 0 || w <= 0 || h <= 0) return nullptr;
  if ((int64_t)w * (int64_t)h > INT32_MAX) return nullptr;
  Bounds b;
  for (int i = 0; i < obj->nVertices; i++) b.Grow(obj->Vertices[i].Stok);
  const CVector size = b.hi - b.lo;
  if (!(size.x > 0) || !(size.z > 0)) return nullptr;
  uint8_t* out = (uint8_t*)malloc((size_t)w * (size_t)h);
  if (!out) return nullptr;
  CSoftwareRenderer r;
  r.znear = 0.01f;
  r.zfar = kClearDepth;
  r.SetScreen(w, h);
  const int slot = r.AddSurface();
  r.SetRenderTarget(slot);
  if (!r.target) {
    free(out);
    return nullptr;
  }
  r.Clear(0, kClearDepth);
  r.SetParams(SOFT_PARAM_DEPTH, SOFT_DEPTH_LESS);
  const float sx = (float)w / size.x, sz = (float)h / size.z;
  const float sy = size.y > 0 ? 1.0f / size.y : 0.0f;
  auto screen = [&](const CVertex* v) {
    const CVector& p = v->Stok;
    return CVector{(p.x - b.lo.x) * sx, (p.z - b.lo.z) * sz, (p.y - b.lo.y) * sy + 1.0f};
  };
  for (int i = 0; i < obj->nFaces && obj->Faces; i++) {
    const CFace& f = obj->Faces[i];
    if (!f.v0 || !f.v1 || !f.v2) continue;
    const CVector p0 = screen(f.v0), p1 = screen(f.v1), p2 = screen(f.v2);
    r.PrimitiveFlatZ(p0, p1, p2, -1);
    r.PrimitiveFlatZ(p0, p2, p1, -1);
  }
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const float z = r.GetZ(x, y);
      out[(size_t)y * (size_t)w + (size_t)x] = z >= kClearDepth ? 0 : HeightByte(z);
    }
  r.Free();
  return out;
}
