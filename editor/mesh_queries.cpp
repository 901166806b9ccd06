#include "editor/mesh_queries.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "editor/pob_display.h"
#include "mesh/editing/pobfit.h"
#include "mesh/object3d.h"
#include "mesh/procedural/vegetal.h"
#include "physics/body.h"
#include "scene/classQOR.h"

CVector getAxeSelected(CObject3D* obj) {
  CVector axis{0, 0, 0};
  if (!obj) return axis;
  // The marks are saved in the 16-bit slots while the fit uses `tag`.
  for (int i = 0; i < obj->nFaces; i++) {
    obj->Faces[i].tag3 = (short)(uint16_t)(obj->Faces[i].tag & 0xFFFF);
    obj->Faces[i].tag = 0;
  }
  // Vertices have no spare 16-bit mark of their own (`mark` holds the
  // selection before a gesture), so theirs are saved aside.
  std::vector<int16_t> saved((size_t)std::max(obj->nVertices, 0));
  for (int i = 0; i < obj->nVertices; i++) {
    saved[(size_t)i] = (int16_t)(uint16_t)(obj->Vertices[i].tag & 0xFFFF);
    obj->Vertices[i].tag = 0;
  }
  int marked = 0;
  for (int i = 0; i < obj->nFaces; i++) {
    CFace& f = obj->Faces[i];
    if ((f.v0 && f.v0->Fixed) || (f.v1 && f.v1->Fixed) || (f.v2 && f.v2->Fixed)) {
      f.tag = 1;
      marked++;
    }
  }
  if (marked > 0) {
    CPOBGenerator gen;
    CPOB* box = gen.POBFrom2(obj, 1, 0);
    if (box) {
      // Each later axis wins a tie.
      CVector a = box->axisX;
      if (box->maxY >= box->maxX && box->maxY >= box->maxZ) a = box->axisY;
      if (box->maxZ >= box->maxX && box->maxZ >= box->maxY) a = box->axisZ;
      a.Normalise();
      axis = a;
      UploadVertexBufferPOB(0, obj, box);
      FreePob(box);
    }
  }
  for (int i = 0; i < obj->nFaces; i++) obj->Faces[i].tag = (uint16_t)obj->Faces[i].tag3;
  for (int i = 0; i < obj->nVertices; i++) obj->Vertices[i].tag = saved[(size_t)i];
  return axis;
}

float MaxYObj(CObject3D* obj) {
  float y = -10000.0f;
  if (!obj) return y;
  for (int i = 0; i < obj->nVertices; i++) y = std::max(y, obj->Vertices[i].Stok.y);
  return y;
}

int VegetalCloser(QOR& scene, CVector p) {
  const int n = std::min(scene.nbVegetals, QOR_MAX_OBJECTS);
  float best = 10000000.0f;
  int result = 0;
  for (int i = 0; i < n; i++) {
    const CVegetal* v = scene.Vegetals[i][0];
    if (!v) continue;
    const float d = (p - v->position).Norme();
    if (d < best) {
      best = d;
      result = i;
    }
  }
  return result;
}
