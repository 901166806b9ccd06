#pragma once
// What the whole-scene draw benchmarks share: an off-screen GL window with
// texture 0 and identity matrices, flat grid tiles as world objects, and
// positions spread over the view.
#include <cstring>
#include <vector>

#include "mesh/object3d.h"
#include "platform/gl/glcontext.h"
#include "platform/gl/mtl_bridge.h"
#include "render/api/api.h"

namespace gl_bench {

// False when there is no GL context to draw in.
inline bool OpenWindow(int width, int height) {
  GLContext* c = gl_create_egl_context(width, height, false);
  if (!c || !MTLCreateRenderer(c)) return false;
  Render.InitVideoWindowed(width, height, 0);
  std::vector<uint8_t> px(16 * 16 * 4, 200);
  Render.CreateTexture(0, 16, 16, px.data(), 16, 16, 1);
  CMatrix id;
  id.Id();
  Render.LoadProjMatrix(id);
  Render.LoadViewMatrix(id);
  return true;
}

// A square of side 2h at (x, y), depth 0.5, facing the eye, cut in
// cols x rows cells of two faces each.
inline CObject3D* Tile(float x, float y, float h, int cols, int rows) {
  const int side = cols + 1;
  CObject3D* o = new CObject3D();
  o->Init(side * (rows + 1), 2 * cols * rows);
  memset((void*)o->Vertices, 0, sizeof(CVertex) * o->nVertices);
  memset((void*)o->Faces, 0, sizeof(CFace) * o->nFaces);
  for (int j = 0; j <= rows; j++)
    for (int i = 0; i <= cols; i++) {
      CVertex& v = o->Vertices[j * side + i];
      v.Stok = {x - h + 2 * h * i / cols, y - h + 2 * h * j / rows, 0.5f};
      v.Norm = {0, 0, -1};
      v.Map = {float(i) / cols, float(j) / rows};
      v.SetDiffuse(1, 1, 1, 1);
    }
  int f = 0;
  for (int j = 0; j < rows; j++)
    for (int i = 0; i < cols; i++) {
      const int k = j * side + i;
      o->Faces[f++].Init(k, k + 1, k + side + 1);
      o->Faces[f++].Init(k, k + side + 1, k + side);
    }
  o->SetFaces();
  o->M.Id();
  o->Placed = MATRIX_MODE_STORED;
  o->XMin = x - h, o->XMax = x + h, o->YMin = y - h, o->YMax = y + h;
  return o;
}

// The i-th of n positions across [-0.95, 0.95).
inline float Spread(int i, int n) { return -0.95f + 1.9f * float(i % n) / float(n); }

}  // namespace gl_bench
