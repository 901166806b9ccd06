// The scene's physics environments: the copies of added objects they take
// as collision meshes, and their end with the script: each world is
// emptied (its bodies forget it), its workers stopped and the world
// deleted, then the copies it used are freed.
#include <cstdio>

#include "mesh/bsp/collisionmesh.h"
#include "mesh/object3d.h"
#include "physics/world.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "script/runtime/script_globals.h"

float ENV_RESPONSE = 0.3f;
float ENV_FRICTION = 0.3f;

namespace {

void free_mesh(CObject3D*& o) {
  if (!o) return;
  o->Free();  // the body's trees go with the object's physics record
  delete o;
  o = nullptr;
}

// True when some environment of s still holds `o` as a collision mesh.
bool bound(const QOR& s, const CObject3D* o) {
  for (const CPhysic* w : s.PhysicEnvironments) {
    if (!w) continue;
    for (int k = 0; k < w->meshCount && k < PHYSIC_MAX_MESHES; k++)
      if (w->meshes[k].mesh.object == o) return true;
  }
  return false;
}

}  // namespace

void FreePhysicEnvironments(QOR& s) {
  for (CPhysic*& w : s.PhysicEnvironments) {
    if (!w) continue;
    w->Reset();
    w->Free();
    w->KillTHs();
    delete w;
    w = nullptr;
  }
  for (CObject3D*& o : s.PhysicAddedMeshes) free_mesh(o);
}

int AddAddedMeshToEnvironment(QOR& s, int wo, int as, const CObject3D* source) {
  if (wo < 0 || wo >= QOR_MAX_OBJECTS || as < 0 || as >= QOR_MAX_OBJECTS || !source) return -1;
  CPhysic* w = s.PhysicEnvironments[wo];
  if (!w) return 0;
  // A packed (sleeping) object has no faces to copy.
  if (source->Packed || !source->Vertices || !source->Faces) return -1;
  CObject3D*& entry = s.PhysicAddedMeshes[as];
  // An environment keeps a pointer to its meshes: freeing one it still
  // holds would leave the next step reading freed memory.
  if (entry && bound(s, entry)) {
    std::fprintf(stderr, "physics mesh %d is still part of a physics environment: it is not replaced\n", as);
    return -1;
  }
  if (w->meshCount >= PHYSIC_MAX_MESHES) {
    std::fprintf(stderr, "physics environment %d holds no more meshes: added object not copied\n", wo);
    return -1;
  }
  free_mesh(entry);
  CObject3D* copy = const_cast<CObject3D*>(source)->Duplicate2();
  if (source->Placed == MATRIX_MODE_STORED) {
    copy->Coo = source->M.getTranslation();
    copy->Rot = {0, 0, 0};
  } else {
    copy->Coo = source->Coo;
    copy->Rot = source->Rot;
  }
  copy->Placed = 0;
  CalculateSphereFaceOnCoef1(copy);
  entry = copy;
  // A mesh of a few faces gets no deeper partition than one level.
  const int depth = copy->nFaces < 4 ? 1 : NITER_ENVPHYSIC;
  w->AddMesh(copy, ENV_RESPONSE, ENV_FRICTION, depth);
  return 0;
}
