#include "mesh/toolbox/kept_faces.h"

#include "mesh/editing/repair.h"
#include "mesh/object3d.h"

bool KeepTaggedFaces(CObject3D* o, int tag) {
  if (!o || o->nFaces <= 0) return false;
  CObject3D* kept = o->DuplicateSelected2(tag);
  if (!kept) return false;
  AdoptMeshOf(o, kept);
  o->Modified = 1;
  return true;
}
