// The weld-and-merge rebuild of the editing toolbox.
#include "mesh/bsp/optimize.h"

#include "mesh/editing/repair.h"
#include "mesh/object3d.h"

CObject3D* Optimize(CObject3D* o) {
  CObject3D* w = ConvertLinear(o);
  if (!w) return nullptr;
  for (int f = 0; f < w->nFaces; f++) w->Faces[f].tag2 = 0, w->Faces[f].tag = 0;
  CObject3D* r = w->OptimizeMeshBooleanTag(1, false);
  if (!r) r = w->Duplicate2();
  w->Free();
  delete w;
  r->nGroup = o->nGroup;
  return r;
}
