#pragma once
// A mesh for drawing tests: n quads side by side across clip space at depth
// z, facing the viewer, quad k with texture textures[k % size]. Header only,
// so only the tests that draw meshes link the mesh library.
#include <cstring>
#include <vector>

#include "mesh/object3d.h"

namespace qor_test {

// `graded`: quad k's red is 0.25 + 0.25 * (k % 4), so neighbours differ;
// otherwise every vertex is white.
inline CObject3D* quads(int n, const std::vector<int>& textures, float z = 0.5f, bool graded = false) {
  CObject3D* o = new CObject3D;
  o->Init(4 * n, 2 * n);
  const float w = 2.0f / float(n);
  for (int k = 0; k < n; k++) {
    const float x0 = -1 + w * float(k), x1 = x0 + w;
    const float xs[4] = {x0, x1, x1, x0}, ys[4] = {-0.8f, -0.8f, 0.8f, 0.8f};
    const float us[4] = {0, 1, 1, 0}, vs[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; i++) {
      CVertex& v = o->Vertices[4 * k + i];
      memset((void*)&v, 0, sizeof v);
      v.Stok = {xs[i], ys[i], z};
      v.Norm = {0, 0, -1};
      v.Map = {us[i], vs[i]};
      v.Map2 = {us[i], vs[i]};
      if (graded) v.SetDiffuse(0.25f + 0.25f * float(k % 4), 1.0f, 0.5f, 1.0f);
      else v.SetDiffuse(1, 1, 1, 1);
    }
    for (int t = 0; t < 2; t++) {
      CFace& f = o->Faces[2 * k + t];
      memset((void*)&f, 0, sizeof f);
      f.Init(4 * k, 4 * k + 1 + t, 4 * k + 2 + t);
      f.nT = short(textures[size_t(k) % textures.size()]);
    }
  }
  o->SetFaces();
  return o;
}

}  // namespace qor_test
