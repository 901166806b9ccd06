// Texture slots and flat quads for the texture transfer and patch tests.
#pragma once

#include <cstdlib>
#include <vector>

#include "mesh/object3d.h"
#include "render/api/texture_slots.h"
#include "scene/classQOR.h"
#include "tests/mesh/toolbox/depth_fixtures.h"

namespace transfer_test {

// Slot n of the primary scene holds a w x h image while the value lives.
struct SlotImage {
  int n;
  SlotImage(int slot, int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) : n(slot) {
    InfoTexture& t = Scene.Textures[n];
    t.pixels = (uint8_t*)malloc(size_t(w) * h * 4);
    t.width = w, t.height = h, t.used = 1;
    for (int i = 0; i < w * h; i++) {
      uint8_t* p = t.pixels + 4 * i;
      p[0] = r, p[1] = g, p[2] = b, p[3] = a;
    }
  }
  ~SlotImage() {
    InfoTexture& t = Scene.Textures[n];
    free(t.pixels);
    t.pixels = nullptr;
    t.width = t.height = 0, t.used = 0;
  }
  uint8_t* at(int x, int y) const { return Scene.Textures[n].pixels + 4 * (y * Scene.Textures[n].width + x); }
};

// The square (x0, z0) .. (x0 + s, z0 + s) at height y, two faces, mapped
// (x - x0) / s, (z - z0) / s times `scale`, texture slot nT. `flip` turns
// the faces.
inline CObject3D* Quad(float x0, float z0, float s, float y, int nT, float scale = 1, bool flip = false) {
  std::vector<CVector> p;
  std::vector<depth_test::Tri> f;
  depth_test::AddSquareY(p, f, x0, z0, s, y);
  if (flip)
    for (auto& t : f) std::swap(t[1], t[2]);
  CObject3D* o = depth_test::MakeMesh(p, f);
  for (int i = 0; i < o->nVertices; i++)
    o->Vertices[i].Map = {(p[i].x - x0) / s * scale, (p[i].z - z0) / s * scale};
  for (int i = 0; i < o->nFaces; i++) o->Faces[i].nT = (short)nT;
  return o;
}

}  // namespace transfer_test
