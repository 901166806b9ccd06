// createSurfaceAdded: an added object made from an implicit surface whose
// field is a script expression compiled against the formula table.
#include <cmath>

#include "mesh/object3d.h"
#include "mesh/procedural/surfaces.h"
#include "scene/builtins/builtins.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/objects_internal.h"
#include "scene/classQOR.h"

int32_t script_create_surface(Variable* v) {
  QOR* s = builtins::ActingScene();
  const int add = v[0].value_int;
  if (!s || add < 0 || add >= QOR_MAX_OBJECTS || !v[5].text) return builtins::FAILED;
  CSurfaces surface;
  if (!surface.Init(v[5].text, v[6].text ? v[6].text : "")) return builtins::FAILED;
  surface.step = std::fmax(0.5f, (float)v[1].value_int * 0.075f + 0.5f);
  surface.SetEquipotentielle((float)v[2].value_int * 0.01f, 0.0001f);
  surface.useVB = 0;
  if (surface.Calculate() < 0) return builtins::FAILED;
  CObject3D* o = surface.mesh.Duplicate2();
  surface.Free();
  o->Coo = surface.centre;
  o->InverseOrientation();
  o->SetRefTexture();
  o->Rot.Init(0, 0, 0);
  o->Status = 0;
  o->Env = v[4].value_int > 0 ? 1 : 0;
  for (int f = 0; f < o->nFaces; f++) {
    o->Faces[f].nT = (short)v[3].value_int;
    o->Faces[f].nT2 = (short)v[4].value_int;
  }
  o->Group = s->SceneID;
  if (CObject3D* old = s->AddedObjects[add]) {
    s->SRCleanWOAdded(add);
    old->Free();
    delete old;
  }
  s->AddedObjects[add] = o;
  s->CreateVertexBufferAdded(add);
  if (add >= s->nbAddedObjects) s->nbAddedObjects = add + 1;
  return builtins::DONE;
}
