#pragma once
// What the whole-scene draw benchmarks share: an EGL context with the render
// API on it (one 16 x 16 texture in slot 0, identity view and projection),
// and the tiles their test rooms are made of.
#include <cstring>
#include <vector>

#include "mesh/object3d.h"
#include "platform/gl/glcontext.h"
#include "platform/gl/mtl_bridge.h"
#include "render/api/api.h"

namespace scene_bench {

// False when no GL context can be made.
inline bool OpenDrawApi(int width, int height) {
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

// A square of 2 x 4 cells (16 faces, 32 with both sides) at depth z facing
// -z, in every slot's face groups.
inline CObject3D* Tile(float x, float y, float h, float z = 0.5f, bool bothSides = false) {
  constexpr int cols = 4, rows = 2, side = cols + 1;
  CObject3D* o = new CObject3D();
  o->Init(side * (rows + 1), (bothSides ? 4 : 2) * cols * rows);
  memset((void*)o->Vertices, 0, sizeof(CVertex) * o->nVertices);
  memset((void*)o->Faces, 0, sizeof(CFace) * o->nFaces);
  for (int j = 0; j <= rows; j++)
    for (int i = 0; i <= cols; i++) {
      CVertex& v = o->Vertices[j * side + i];
      v.Stok = {x - h + 2 * h * i / cols, y - h + 2 * h * j / rows, z};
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
      if (!bothSides) continue;
      o->Faces[f++].Init(k, k + side + 1, k + 1);
      o->Faces[f++].Init(k, k + side, k + side + 1);
    }
  for (int k = 0; k < o->nFaces; k++) o->Faces[k].tag = 7;
  o->SetFaces();
  o->M.Id();
  o->Placed = MATRIX_MODE_STORED;
  o->XMin = x - h, o->XMax = x + h, o->YMin = y - h, o->YMax = y + h, o->ZMin = o->ZMax = z;
  return o;
}

// Position i of n spread over -0.95 .. 0.95.
inline float Spread(int i, int n) { return -0.95f + 1.9f * float(i % n) / float(n); }

}  // namespace scene_bench
