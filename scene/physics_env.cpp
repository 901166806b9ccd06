// The scene's physics environments: the copies of added objects they take
// as collision meshes, an environment over a copy of a world object, the
// props made from added objects and the step that hands their matrices
// back, and their end with the script: each world is emptied (its bodies
// forget it), its workers stopped and the world deleted, then the copies
// it used are freed.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "foundation/jobs.h"
#include "foundation/log.h"
#include "mesh/bounds.h"
#include "mesh/bsp/collisionmesh.h"
#include "mesh/editing/generator.h"
#include "mesh/object3d.h"
#include "mesh/editing/pobfit.h"
#include "physics/world.h"
#include "render/api/light_common.h"
#include "scene/anim_store.h"
#include "scene/classQOR.h"
#include "scene/deformables.h"
#include "scene/release_steps.h"
#include "scene/scene_run.h"
#include "script/compiler/program.h"
#include "script/runtime/hooks.h"
#include "script/runtime/script_globals.h"

float ENV_RESPONSE = 0.3f;
float ENV_FRICTION = 0.3f;
float OBJ_RESPONSE = 0.5f;
float OBJ_FRICTION = 0.3f;
int32_t PHYSIC_ITERATIONS = 10;
int32_t STATIC_METHOD_VALUE = 1;
bool PHYSIC_APPROXIMATION = false;
bool EnabledScaledTime = false;
int32_t SCALE_TIME_MUL = 2;
float MASSADDENV = -1.0f;
float MUL_MASS_SECONDARY = 1.0f;
float K_MUL_MASS = 10.0f;
bool PHYSIC_FULL_PROCESSING = false;
float K_SEUIL_VREL = 1.5f;
float SEUIL_VREL_SOUND = 3.2f;
CVector CollisionPoint{0, 0, 0};

void ResetPhysicTunables() {
  PHYSIC_ITERATIONS = 10;
  PhysicMultithreadToggle = 1;
  ENV_RESPONSE = ENV_FRICTION = 0.3f;
  OBJ_RESPONSE = 0.5f;
  OBJ_FRICTION = 0.3f;
  STATIC_METHOD_VALUE = 1;
  CONSTANT_STATIC_VELOCITY = CONSTANT_STATIC_TORQUE = 0.03f;
  MUL_MASS_SECONDARY = 1.0f;
  K_MUL_MASS = 10.0f;
  ResetDeformableTunables();
}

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

CGenerator& PhysicGEN() {
  static CGenerator generator;
  return generator;
}

namespace {

// Empties world w (its bodies forget it) once a step of it on another
// thread is over, stops its workers and deletes it.
void destroy_world(CPhysic*& w) {
  if (!w) return;
  w->WaitStep();
  w->Reset();
  w->Free();
  w->KillTHs();
  delete w;
  w = nullptr;
}

}  // namespace

void FreePhysicEnvironments(QOR& s) {
  for (CPhysic*& w : s.PhysicEnvironments) destroy_world(w);
  for (CObject3D*& o : s.Physics.PhysicAddedMeshes) free_mesh(o);
  for (CObject3D*& o : s.Physics.PhysicEnvMeshes) free_mesh(o);
  for (auto& e : s.AddedPhysicEnv) e = PHYSIC_ENV_NONE;
  // The clones' props go with the worlds; the added objects' props stay
  // on their objects, without the mesh copies they collided with.
  s.Clones.each_built([](QORClone& c) {
    delete static_cast<CPhysicBody*>(c.body);
    c.body = nullptr;
  });
  for (CObject3D*& o : s.Physics.ClonePropMeshes) free_mesh(o);
  for (int j = 0; j < QOR_MAX_OBJECTS; j++) {
    if (!s.Physics.PropMeshes[j]) continue;
    if (j < s.nbAddedObjects && s.AddedObjects[j] && s.AddedObjects[j]->Physic.Extra)
      static_cast<CPhysicBody*>(s.AddedObjects[j]->Physic.Extra)->mesh = nullptr;
    free_mesh(s.Physics.PropMeshes[j]);
  }
  // The deformables' joints went with their worlds.
  s.Physics.nbDeformables = 0;
  if (s.Physics.VoxelCollisionMesh == s.VoxelObject) s.Physics.VoxelCollisionMesh = nullptr;
  free_mesh(s.Physics.VoxelCollisionMesh);
}

namespace {

bool in_table(int k) { return k >= 0 && k < QOR_MAX_OBJECTS; }

// A copy of `source` at its placement: by its matrix when it is drawn by
// one, else by its position and rotation.
CObject3D* placed_copy(const CObject3D* source) {
  CObject3D* copy = const_cast<CObject3D*>(source)->Duplicate2();
  if (source->Placed == MATRIX_MODE_STORED) {
    copy->Coo = source->M.getTranslation();
    copy->Rot = {0, 0, 0};
  } else {
    copy->Coo = source->Coo;
    copy->Rot = source->Rot;
  }
  copy->Placed = 0;
  return copy;
}

// A mesh of a few faces gets no deeper partition than one level.
int partition_depth(const CObject3D* mesh) { return mesh->nFaces < 4 ? 1 : NITER_ENVPHYSIC; }

}  // namespace

namespace {

struct Placement {
  CVector position, rotation;
};

int add_static_copy(QOR& s, int wo, CObject3D*& entry, const CObject3D* source, bool turned, float response,
                    const Placement* at) {
  if (!in_table(wo) || !source || !std::isfinite(response)) return -1;
  CPhysic* w = s.PhysicEnvironments[wo];
  if (!w) return 0;
  // A packed (sleeping) object has no faces to copy.
  if (source->Packed || !source->Vertices || !source->Faces) return -1;
  // An environment keeps a pointer to its meshes: freeing one it still
  // holds would leave the next step reading freed memory.
  if (entry && bound(s, entry)) {
    qor::log("scene", qor::LogLevel::Warning, "a collision copy is still part of a physics environment: it is not replaced");
    return -1;
  }
  if (w->meshCount >= PHYSIC_MAX_MESHES) {
    qor::log("scene", qor::LogLevel::Warning, "a physics environment holds no more meshes: the object is not copied");
    return -1;
  }
  free_mesh(entry);
  CObject3D* copy;
  if (turned) {
    copy = const_cast<CObject3D*>(source)->Inverse2();
    copy->Coo = source->Coo;
    copy->Rot = source->Rot;
    copy->Placed = 0;
  } else {
    copy = placed_copy(source);
  }
  if (at) {
    copy->Coo = at->position;
    copy->Rot = at->rotation;
  }
  CalculateSphereFaceOnCoef1(copy);
  copy->Status = 0;
  entry = copy;
  w->AddMesh(copy, response, ENV_FRICTION, partition_depth(copy));
  return 0;
}

}  // namespace

int AddStaticCopy(QOR& s, int wo, CObject3D*& entry, const CObject3D* source, bool turned, float response) {
  return add_static_copy(s, wo, entry, source, turned, response, nullptr);
}

int AddStaticCopyAt(QOR& s, int wo, CObject3D*& entry, const CObject3D* source, float response,
                    const CVector& position, const CVector& rotation) {
  const Placement at{position, rotation};
  return add_static_copy(s, wo, entry, source, false, response, &at);
}

int AddVoxelWater(QOR& s, int wo, float visco, bool direct) {
  if (!in_table(wo) || !std::isfinite(visco)) return -1;
  CPhysic* w = s.PhysicEnvironments[wo];
  if (!w) return 0;
  CObject3D* voxel = s.VoxelObject;
  if (!voxel || voxel->Packed || !voxel->Vertices || !voxel->Faces || voxel->nFaces <= 0) return -1;
  CObject3D*& entry = s.Physics.VoxelCollisionMesh;
  if (!direct) return AddStaticCopyAt(s, wo, entry, voxel, -visco, {0, 0, 0}, {0, 0, 0});
  if (entry && bound(s, entry)) {
    qor::log("scene", qor::LogLevel::Warning, "the voxel object's collision mesh is still part of a physics environment: it is not replaced");
    return -1;
  }
  if (w->meshCount >= PHYSIC_MAX_MESHES) return -1;
  if (entry != voxel) free_mesh(entry);
  entry = voxel;
  voxel->Coo = voxel->Rot = {0, 0, 0};
  CalculateSphereFaceOnCoef1(voxel);
  voxel->Status = 0;
  w->AddMesh(voxel, -visco, ENV_FRICTION, partition_depth(voxel));
  return 0;
}

int AddAddedMeshToEnvironment(QOR& s, int wo, int as, const CObject3D* source) {
  if (!in_table(as)) return -1;
  return AddStaticCopy(s, wo, s.Physics.PhysicAddedMeshes[as], source, false, ENV_RESPONSE);
}

int CollisionMeshIndex(const QOR& s, const CObject3D* copy) {
  if (!copy) return 0;
  for (const CPhysic* w : s.PhysicEnvironments) {
    if (!w) continue;
    for (int k = 0; k < w->meshCount && k < PHYSIC_MAX_MESHES; k++)
      if (w->meshes[k].mesh.object == copy) return k;
  }
  return 0;
}

// ---- an environment over a world object, props and steps -------------------

namespace {

// The gravity of every new environment (setEnvGravity changes it after).
constexpr float kGravity = 9.81f;
// The world's time for a step of one frame.
constexpr float kFrameTime = 0.035f;

// A new prop's mass: the fixed factor when there is one, else K_MUL_MASS x
// the square root of its mesh's volume; times MUL_MASS_SECONDARY.
float PropMass(float volume) {
  const float m = MASSADDENV >= 0 ? MASSADDENV : K_MUL_MASS * std::sqrt(std::fmax(volume, 1e-6f));
  return m * MUL_MASS_SECONDARY;
}

CPhysicBody* prop_of(const CObject3D* o) { return o ? static_cast<CPhysicBody*>(o->Physic.Extra) : nullptr; }

}  // namespace

namespace {

// A new world in slot wo of s, over `mesh` (owned by the slot from now on;
// none for a world without static mesh), configured from the tunables.
CPhysic* make_world(QOR& s, int wo, CObject3D* mesh, float r, float f) {
  s.Physics.PhysicEnvFollowed[wo] = -1;
  s.Physics.PhysicEnvAccumulators[wo] = 0;
  s.Physics.PhysicEnvKeyTimes[wo] = 0;
  if (mesh) {
    if (s.Physics.PhysicEnvMeshes[wo] != mesh) free_mesh(s.Physics.PhysicEnvMeshes[wo]);
    s.Physics.PhysicEnvMeshes[wo] = mesh;
  }
  CPhysic* w = new CPhysic();
  s.PhysicEnvironments[wo] = w;
  w->Reset();
  if (mesh) w->AddMesh(mesh, r, f, partition_depth(mesh));
  w->SetIterations(PHYSIC_ITERATIONS);
  w->SetGravity(kGravity);
  w->SetApproximateTimeCollision(PHYSIC_APPROXIMATION);
  w->setNormalStabilization();
  if (EnabledScaledTime) w->enableScaleTime();
  else w->disableScaleTime();
  w->setScaleTimeMul((float)SCALE_TIME_MUL);
  w->enableEvents();
  w->setStaticDeterminationMethod(STATIC_METHOD_VALUE);
  w->Init();
  return w;
}

bool world_object(const QOR& s, int n) {
  return n >= 0 && n < s.nbWorldObjects && n < QOR_MAX_OBJECTS && s.WorldObjects[n];
}

bool has_faces(const CObject3D* o) { return o && !o->Packed && o->Vertices && o->Faces && o->nFaces > 0; }

// The static mesh of the generator's content, its normals and face spheres
// computed; null when the generator holds no face.
CObject3D* generated_mesh() {
  CGenerator& gen = PhysicGEN();
  if (gen.nFaces <= 0) return nullptr;
  CObject3D* mesh = gen.pResObjet();
  if (!mesh) return nullptr;
  mesh->CalculateNormals(-1);
  CalculateSphereFaceOnCoef1(mesh);
  return mesh;
}

}  // namespace

int CreateEnvironmentOverWorldObject(QOR& s, int wo, int n, float r, float f) {
  if (!in_table(wo) || !world_object(s, n) || !std::isfinite(r) || !std::isfinite(f)) return -1;
  if (s.PhysicEnvironments[wo]) return 0;
  const CObject3D* source = s.WorldObjects[n];
  if (!has_faces(source)) return -1;
  CObject3D* mesh = placed_copy(source);
  CalculateSphereFaceOnCoef1(mesh);
  make_world(s, wo, mesh, r, f);
  return 0;
}

int CreateEnvironmentFromGenerator(QOR& s, int wo, bool replace, float r, float f) {
  if (!in_table(wo) || !std::isfinite(r) || !std::isfinite(f)) return -1;
  if (s.PhysicEnvironments[wo]) {
    if (!replace) return 0;
    destroy_world(s.PhysicEnvironments[wo]);
  }
  CObject3D* mesh = generated_mesh();
  if (!mesh) return -1;
  make_world(s, wo, mesh, r, f);
  // The first step wakes the bodies resting on it.
  mesh->Moved = 1;
  return 0;
}

int CreateVoidEnvironment(QOR& s, int wo) {
  if (!in_table(wo)) return -1;
  destroy_world(s.PhysicEnvironments[wo]);
  make_world(s, wo, nullptr, 0, 0);
  return 0;
}

int DeleteEnvironment(QOR& s, int env) {
  if (!in_table(env)) return -1;
  if (!s.PhysicEnvironments[env]) return 0;
  destroy_world(s.PhysicEnvironments[env]);
  free_mesh(s.Physics.PhysicEnvMeshes[env]);
  return 0;
}

namespace {

void release_partition(void* p) { delete static_cast<SpherePartition*>(p); }

// The partition degree of a mesh-shaped prop: the setting, or 3 below 33
// faces and 4 from there when it is negative; 0 is none.
int sphere_partition_degree(const CObject3D* mesh) {
  if (VALUE_SPHERE_PARTITION >= 0) return VALUE_SPHERE_PARTITION;
  return mesh->nFaces < 33 ? 3 : 4;
}

// The body's partition released (before the body is shaped again).
void drop_partition(CPhysicBody* b) {
  if (b->spherePartition && SpherePartitionRelease) SpherePartitionRelease(b->spherePartition);
  b->spherePartition = nullptr;
}

// What the body's mesh shape collides with: mesh M, its face spheres and,
// unless the degree is 0, its sphere partition.
void give_mesh(CPhysicBody* b, CObject3D* M) {
  if (!SpherePartitionRelease) SpherePartitionRelease = release_partition;
  CalculateSphereFaceOnCoef1(M);
  b->mesh = M;
  const int p = sphere_partition_degree(M);
  b->spherePartition = p == 0 ? nullptr : M->CreateSpherePartition(p);
}

CObject3D* added_at(const QOR& s, int k) {
  return k >= 0 && k < s.nbAddedObjects && k < QOR_MAX_OBJECTS ? s.AddedObjects[k] : nullptr;
}

CObject3D* lod_of(CObject3D* o) { return ACTIVATE_LOD_FOR_PHYSIC && o && o->LodMesh ? o->LodMesh : o; }

// The mesh a prop's shape is taken from: the object's stand-in when it
// names one; for an impostor its source's stand-in, else the source (its
// low-detail mesh when physics takes those); else the object itself (or
// its low-detail mesh). Null when the named object is missing.
CObject3D* prop_shape_source(const QOR& s, CObject3D* O) {
  if (O->NavMesh >= 0) return added_at(s, O->NavMesh);
  if (O->Impostor >= 0) {
    CObject3D* I = added_at(s, O->Impostor);
    if (!I) return nullptr;
    return I->NavMesh >= 0 ? added_at(s, I->NavMesh) : lod_of(I);
  }
  return lod_of(O);
}

// A prop's mass, radius and starting motion from its measured mesh: at
// rest-to-be, awake (a prop at rest where it starts would hang in the air,
// as nothing touches it to wake it; the rest detection stops it once it is
// down), at `position` turned by Euler angles `rot` (degrees).
void start_body(CPhysicBody* b, CPhysic* w, float radius, float volume, const CVector& position, const CVector* rot) {
  b->InitRadius(radius);
  b->support = nullptr;
  b->SetMass(PropMass(volume));
  b->SetRestitution(OBJ_RESPONSE);
  b->ResetWoQ();
  b->InertiaTensor();
  b->position = position;
  b->velocity = b->force = b->angularVelocity = {0, 0, 0};
  b->orientation.Id();
  if (rot) b->SetEulerOrientation(rot->x, rot->y, rot->z);
  b->previousOrientation = b->stepOrientation = b->orientation;
  b->resting = 0;
  b->staticCountdown = w->staticDetermination + 1;
  b->ownForce = 0;  // made again: the world's gravity moves it
  b->friction = OBJ_FRICTION;
  b->Fix();
  // A prop moved to another environment leaves the table of the one that
  // held it: no two worlds step the same body.
  if (b->world && b->world != w) b->world->delTemporary(b);
  if (!w->isTemporary(b)) w->addTemporary(b);
}

}  // namespace

bool ACTIVATE_LOD_FOR_PHYSIC = false;
int32_t VALUE_SPHERE_PARTITION = -1;

namespace {

bool body_matrices(const CObject3D* mesh, CMatrix* world, CMatrix* orientation) {
  const CPhysicBody* b = prop_of(mesh);
  if (!b) return false;
  *world = b->ActualMatrix();
  *orientation = b->ActualOrientationMatrix();
  return true;
}

}  // namespace

void QORInstallPhysicPlacement() { PhysicBodyMatrices = body_matrices; }

int AddPropToEnvironment(QOR& s, int env, int n) {
  if (!in_table(env) || n < 0 || n >= s.nbAddedObjects || n >= QOR_MAX_OBJECTS || !s.AddedObjects[n]) return -1;
  CPhysic* w = s.PhysicEnvironments[env];
  if (!w) return 0;
  CObject3D* O = s.AddedObjects[n];
  CObject3D* S = prop_shape_source(s, O);
  if (!has_faces(S)) return -1;
  // The body is remade: no step of its world (or of the one it leaves)
  // may run on a job meanwhile.
  CPhysicBody* held = prop_of(O);
  if (held && held->world && held->world != w) held->world->WaitStep();
  w->WaitStep();
  // The shape is fitted to a copy, every face of tag 0: the fitting tags
  // faces while it splits them.
  CObject3D* K = S->Duplicate2();
  for (int k = 0; k < K->nFaces; k++) K->Faces[k].tag = 0;
  CPhysicBody* b = BodyOf(O);
  if (b->pob) FreePob(b->pob);
  b->pob = nullptr;
  drop_partition(b);
  b->mesh = nullptr;
  free_mesh(s.Physics.PropMeshes[n]);
  const int code = s.Physics.AddedPropShape[n];
  switch (code) {
    case 0: b->IsAPob(); break;
    case 4: b->IsASphere(); break;
    case 6: b->IsAFullMesh(); break;
    case 1: case 2: case 3: case 5: b->IsAMesh(); break;
    default: break;  // no shape call: the body keeps what it had, with the mesh
  }
  b->pob = genPob.BodyBox(K);
  const bool keep = code != 0 && code != 4;
  if (keep) give_mesh(b, K);
  const float radius = K->CalculateRadius(), volume = K->CalculateVolum();
  if (keep) {
    K->Coo = O->Coo;
    K->Rot = O->Rot;
    K->Radius = radius;
    s.Physics.PropMeshes[n] = K;
  } else {
    K->Free();
    delete K;
  }
  O->Radius = radius;
  const bool byMatrix = O->Placed == MATRIX_MODE_STORED;
  start_body(b, w, radius, volume, byMatrix ? O->M.getTranslation() : O->Coo, byMatrix ? nullptr : &O->Rot);
  s.AddedPhysicEnv[n] = env;
  s.Physics.AddedLinkJoints[n] = nullptr;  // the object's joints named the body as it was
  return 0;
}

namespace {

// Frees a clone or impostor body once no step of its world runs: the
// world's table forgets it as it goes.
void free_body(CPhysicBody*& b) {
  if (!b) return;
  if (b->world) b->world->WaitStep();
  delete b;
  b = nullptr;
}

// A new prop for a clone of added object `source` in world w, of shape
// code `type` (0 box tree, 1 sphere, 2 mesh, 3 full mesh, else none);
// the mesh copy of codes 2 and 3 goes to `meshSlot`. Body b is shaped and
// registered; false (b untouched) when the shape source has no faces.
bool make_clone_body(const QOR& s, CPhysic* w, CObject3D* O, int type, const CVector& position,
                     const CVector& rotation, CObject3D*& meshSlot, CPhysicBody* b) {
  CObject3D* S = O;
  if (O->Impostor >= 0) S = added_at(s, O->Impostor);
  S = lod_of(S);
  if (!has_faces(S)) return false;
  CObject3D* K = S->Duplicate2();
  for (int k = 0; k < K->nFaces; k++) K->Faces[k].tag = 0;
  b->pob = genPob.BodyBox(K);
  switch (type) {
    case 0: b->IsAPob(); break;
    case 1: b->IsASphere(); break;
    case 2: b->IsAMesh(); break;
    case 3: b->IsAFullMesh(); break;
    default: break;
  }
  const bool keep = type == 2 || type == 3;
  if (keep) give_mesh(b, K);
  const float radius = K->CalculateRadius(), volume = K->CalculateVolum();
  if (keep) {
    K->Radius = radius;
    meshSlot = K;
  } else {
    K->Free();
    delete K;
  }
  start_body(b, w, radius, volume, position, &rotation);
  return true;
}

bool clone_number(int n) { return n >= 0 && n < QOR_MAX_CLONES; }

}  // namespace

int AddClonePropToEnvironment(QOR& s, int env, int n, int type) {
  if (!in_table(env) || !clone_number(n)) return -1;
  QORClone& c = s.Clones[n];
  if (c.type != CLONE_ADDED) return -1;
  CPhysic* w = s.PhysicEnvironments[env];
  if (!w) return 0;
  CObject3D* O = added_at(s, c.object);
  if (!O) return -1;
  w->WaitStep();
  CPhysicBody* old = static_cast<CPhysicBody*>(c.body);
  free_body(old);
  c.body = nullptr;
  free_mesh(s.Physics.ClonePropMeshes[n]);
  s.Physics.AddedLinkJoints[c.object] = nullptr;
  CPhysicBody* b = new CPhysicBody();
  if (!make_clone_body(s, w, O, type, c.position, c.rotation, s.Physics.ClonePropMeshes[n], b)) {
    delete b;
    return -1;
  }
  c.body = b;
  return 0;
}

int DeleteClonePropFromEnvironment(QOR& s, int env, int n) {
  if (!in_table(env) || !clone_number(n)) return -1;
  CPhysic* w = s.PhysicEnvironments[env];
  QORClone& c = s.Clones[n];
  CPhysicBody* b = static_cast<CPhysicBody*>(c.body);
  if (!w || !b) return 0;
  w->WaitStep();
  if (!w->isTemporary(b)) return 0;
  free_body(b);
  c.body = nullptr;
  free_mesh(s.Physics.ClonePropMeshes[n]);
  return 0;
}

namespace {

CPhysicBody* impostor_body(QORImpostorClone* r) { return r && r->body ? static_cast<CPhysicBody*>(r->body->Extra) : nullptr; }

// An impostor's body and mesh copy released (the body leaves its world).
void release_impostor_prop(QORImpostorClone* r) {
  if (!r || !r->body) return;
  if (CPhysicBody* b = impostor_body(r))
    if (b->world) b->world->WaitStep();
  delete r->body;  // the slot deletes its body
  r->body = nullptr;
  free_mesh(r->propMesh);
}

}  // namespace

int AddImpostorProp(QOR& s, int wo, int n, int add, const CVector& p, const CVector& r, int type) {
  if (!in_table(wo) || !in_table(n) || !std::isfinite(p.x + p.y + p.z + r.x + r.y + r.z)) return -1;
  CObject3D* O = added_at(s, add);
  if (!O) return -1;
  CPhysic* w = s.PhysicEnvironments[wo];
  // A taken entry is freed, its prop out of its world first.
  QORImpostorClone*& slot = s.Impostors[n];
  if (slot) {
    release_impostor_prop(slot);
    ReleaseSceneMesh(slot->substitute);
    delete slot;
    slot = nullptr;
  }
  QORImpostorClone* rec = new QORImpostorClone();
  rec->clone.position = p;
  rec->clone.rotation = r;
  rec->clone.object = (int16_t)add;
  rec->clone.type = CLONE_ADDED;
  rec->radius = O->Radius;
  slot = rec;
  if (!w) return 0;
  w->WaitStep();
  rec->body = new CPhysicObject();
  if (!make_clone_body(s, w, O, type, p, r, rec->propMesh, BodyOf(*rec->body))) {
    delete rec->body;
    rec->body = nullptr;
    return -1;
  }
  return 0;
}

int DeleteImpostorProp(QOR& s, int wo, int n) {
  if (!in_table(wo) || !in_table(n)) return -1;
  CPhysic* w = s.PhysicEnvironments[wo];
  QORImpostorClone* rec = s.Impostors[n];
  CPhysicBody* b = impostor_body(rec);
  if (!w || !b) return 0;
  w->WaitStep();
  if (!w->isTemporary(b)) return 0;
  const CMatrix M = b->ActualMatrix();
  w->delTemporary(b);
  rec->clone.position = M.getTranslation();
  float x, y, z;
  M.Eulers(&x, &y, &z);
  rec->clone.rotation = {x * 57.295776f, y * 57.295776f, z * 57.295776f};
  release_impostor_prop(rec);
  return 0;
}

int CleanImpostorProps(QOR& s) {
  for (CPhysic* w : s.PhysicEnvironments)
    if (w) w->WaitStep();
  s.CleanImpostorsClones();
  return 0;
}

namespace {

// The most whole-frame sub-steps one full-processing call runs: beyond it
// the count is refused (a huge DT would step for hours, and past 2^24 the
// time left never goes down).
constexpr float kMaxSubSteps = 1000;
constexpr int kFollowAdded = 666;

// Where a static mesh stood at the last step and where it stands now.
struct MeshPose {
  CVector fromPosition, fromRotation, toPosition, toRotation;
  bool blended;  // placed by the script since: blended by the sub-steps
};

float distance(const CVector& a, const CVector& b) { return (a - b).Norme(); }

// Which static meshes the step re-places: a morphing mesh always; none of
// an environment that follows no object; else the meshes the script
// placed, marked moved when they went more than SMALLF3 (position, then
// rotation in degrees).
void prepare_meshes(const QOR& s, int env, CPhysic& w, MeshPose* poses) {
  const bool fixed = s.Physics.PhysicEnvFollowed[env] < 0;
  for (int i = 0; i < w.meshCount && i < PHYSIC_MAX_MESHES; i++) {
    PhysicMesh& pm = w.meshes[i];
    CObject3D* M = pm.mesh.object;
    poses[i].blended = false;
    if (!M) continue;
    if (M->nKeys > 0) {
      pm.unchanged = 0;
      M->Moved = 1;
    } else if (fixed) {
      pm.unchanged = 1;
      M->Moved = 0;
      poses[i] = {M->Coo, M->Rot, M->Coo, M->Rot, false};
    } else if (M->Status) {
      pm.unchanged = 0;
      poses[i] = {pm.fromPosition, pm.fromRotation, M->Coo, M->Rot, true};
      if (distance(pm.fromPosition, M->Coo) > SMALLF3 || distance(pm.fromRotation, M->Rot) > SMALLF3) M->Moved = 1;
    }
  }
}

void prepare_meshes_now(const QOR& s, int env, CPhysic& w) {
  MeshPose poses[PHYSIC_MAX_MESHES];
  prepare_meshes(s, env, w, poses);
}

}  // namespace

void PrepareEnvironmentMeshes(QOR& s, int env) {
  if (in_table(env) && s.PhysicEnvironments[env]) prepare_meshes_now(s, env, *s.PhysicEnvironments[env]);
}

namespace {

// The key-frame store of s: the global one for the primary scene.
const anim_class* keys_of(const QOR& s) { return &s == &Scene ? &Anim : s.KeyFrames; }

// The followed world object placed at the environment's key time between
// two frames of its track, and the static mesh with it. An object without
// frames or track stays where it is.
void follow_keys(QOR& s, int env) {
  const int wo = s.Physics.PhysicEnvFollowed[env];
  if (wo < 0 || wo == kFollowAdded || wo >= s.nbWorldObjects || wo >= QOR_MAX_OBJECTS || !s.WorldAnimated[env]) return;
  CObject3D* o = s.WorldObjects[wo];
  const anim_class* A = keys_of(s);
  if (!o || !A) return;
  const int frames = std::min(A->NBFRAMES, A->allocatedFrames + 1);
  const CVector* P = A->worldPosition[wo];
  const CVector* R = A->worldRotation[wo];
  if (frames <= 0 || A->NBFRAMES <= 0 || !P || !R) return;
  const float t = s.Physics.PhysicEnvKeyTimes[env];
  const int whole = (int)t;
  const int k = ((whole % A->NBFRAMES) + A->NBFRAMES) % A->NBFRAMES;
  const int k2 = (k + 1) % A->NBFRAMES;
  if (k >= frames || k2 >= frames) return;
  const float f = t - (float)whole;
  o->Coo = P[k] + (P[k2] - P[k]) * f;
  o->Rot = R[k] + (R[k2] - R[k]) * f;
  if (CObject3D* mesh = s.Physics.PhysicEnvMeshes[env]) {
    mesh->Coo = o->Coo;
    mesh->Rot = o->Rot;
  }
}

void advance_keys(QOR& s, int env) {
  const anim_class* A = keys_of(s);
  if (s.Physics.PhysicEnvFollowed[env] < 0 || !A) return;
  float& t = s.Physics.PhysicEnvKeyTimes[env];
  t += (float)A->SPEED * 0.001f;
  if (t > (float)A->NBFRAMES) t -= (float)A->NBFRAMES;
}

// The environment's collision function, run on the script's thread.
void run_collision_function(QOR& s, int env) {
  Fonction* f = s.Physics.PhysicEnvCollisionFunctions[env];
  if (!f) return;
  Fonction* running = function_in_execution;
  f->floatExecute(nullptr, nullptr);
  function_in_execution = running;
}

// One world steps at a time: the physics keeps per-step settings in
// process-wide globals (the contact envelope), so two worlds stepping at
// once, one on a job and one on the script's thread, would change each
// other's results.
std::mutex& world_step_lock() {
  static std::mutex lock;
  return lock;
}

void step_world(CPhysic& w, float interval) {
  // No time, no step (the world would refuse it with a message each frame).
  if (!(interval > 0)) return;
  std::lock_guard<std::mutex> hold(world_step_lock());
  w.SetTimeInterval(interval);
  w.CalculateScene();
}

void one_step(QOR& s, int env, CPhysic& w, float interval) {
  follow_keys(s, env);
  step_world(w, interval);
  run_collision_function(s, env);
  advance_keys(s, env);
}

// The jobs of the steps that run beside the script.
qor::JobGroup& step_jobs() {
  static qor::JobGroup group;
  return group;
}

// A step of environment env on a job, once over: the collision function it
// owes runs here, on the script's thread, and the bodies' matrices are
// published.
void collect_threaded_step(QOR& s, int env, CPhysic& w) {
  w.WaitStep();
  if (s.Physics.PhysicEnvCollisionOwed[env]) {
    s.Physics.PhysicEnvCollisionOwed[env] = 0;
    run_collision_function(s, env);
  }
  w.FixProps();
}

// Every prop of environment env hands its published matrix to its object.
void hand_back(QOR& s, int env) {
  for (int j = 0; j < s.nbAddedObjects && j < QOR_MAX_OBJECTS; j++) {
    CObject3D* o = s.AddedObjects[j];
    const CPhysicBody* b = prop_of(o);
    if (s.AddedPhysicEnv[j] != env || !b) continue;
    o->Placed = MATRIX_MODE_STORED;
    o->M = b->placement;
    o->MR = b->placementOrientation;
  }
  // Clone and impostor props of this world place their records.
  CPhysic* w = s.PhysicEnvironments[env];
  auto place = [w](QORClone& c, const CPhysicBody* b) {
    if (!b || b->world != w) return;
    c.position = b->placement.getTranslation();
    float x, y, z;
    b->placementOrientation.Eulers(&x, &y, &z);
    c.rotation = {x * 57.295776f, y * 57.295776f, z * 57.295776f};
  };
  s.Clones.each_built([&](QORClone& c) { place(c, static_cast<const CPhysicBody*>(c.body)); });
  for (QORImpostorClone* r : s.Impostors)
    if (r && r->body) place(r->clone, static_cast<const CPhysicBody*>(r->body->Extra));
}

}  // namespace

int FullProcessingSubSteps(float& accumulator, float DT, float* fractions, int room) {
  float a = accumulator + DT;
  if (!std::isfinite(a) || a > kMaxSubSteps + 1) return -1;
  int count = 0;
  if (a > 1) {
    const int n = (int)a;
    for (int k = 1; a > 1; k++, a -= 1) {
      if (count < room) fractions[count] = (float)k / (float)n;
      count++;
    }
  }
  accumulator = a;
  return count;
}

int StepEnvironment(QOR& s, int env, float DT) {
  if (!in_table(env) || !std::isfinite(DT)) return -1;
  CPhysic* w = s.PhysicEnvironments[env];
  if (!w) return 0;
  float fractions[(int)kMaxSubSteps + 1];
  float a = s.Physics.PhysicEnvAccumulators[env];
  const int subSteps = PHYSIC_FULL_PROCESSING ? FullProcessingSubSteps(a, DT, fractions, (int)kMaxSubSteps + 1) : 0;
  if (subSteps < 0) return -1;
  collect_threaded_step(s, env, *w);
  MeshPose poses[PHYSIC_MAX_MESHES];
  prepare_meshes(s, env, *w, poses);
  w->fixAfterStep = 1;
  if (!PHYSIC_FULL_PROCESSING) {
    one_step(s, env, *w, DT * kFrameTime);
  } else {
    s.Physics.PhysicEnvAccumulators[env] = a;
    for (int k = 0; k < subSteps; k++) {
      const float v = fractions[k];
      for (int i = 0; s.Physics.PhysicEnvFollowed[env] >= 0 && i < w->meshCount && i < PHYSIC_MAX_MESHES; i++) {
        CObject3D* M = w->meshes[i].mesh.object;
        if (!M || !poses[i].blended) continue;
        M->Coo = poses[i].fromPosition * (1 - v) + poses[i].toPosition * v;
        M->Rot = poses[i].fromRotation * (1 - v) + poses[i].toRotation * v;
      }
      one_step(s, env, *w, kFrameTime);
    }
  }
  hand_back(s, env);
  return 0;
}

int StartThreadedStep(QOR& s, int env, float DT) {
  if (!in_table(env) || !std::isfinite(DT)) return -1;
  CPhysic* w = s.PhysicEnvironments[env];
  if (!w) return 0;
  collect_threaded_step(s, env, *w);
  // What touches the scene (the meshes the script moved, the followed
  // object) is done here, before the job: the job touches the world only.
  prepare_meshes_now(s, env, *w);
  follow_keys(s, env);
  advance_keys(s, env);
  s.Physics.PhysicEnvCollisionOwed[env] = s.Physics.PhysicEnvCollisionFunctions[env] != nullptr;
  w->fixAfterStep = 0;
  w->BeginBackgroundStep();
  const float interval = DT * kFrameTime;
  step_jobs().run([w, interval] {
    step_world(*w, interval);
    w->EndBackgroundStep();
    return 0;
  });
  return 0;
}

int WaitThreadedStep(QOR& s, int env) {
  if (!in_table(env)) return -1;
  CPhysic* w = s.PhysicEnvironments[env];
  if (!w) return 0;
  collect_threaded_step(s, env, *w);
  w->fixAfterStep = 1;
  hand_back(s, env);
  return 0;
}

int SetEnvironmentCollisionFunction(QOR& s, int env, Fonction* f) {
  if (!in_table(env)) return -1;
  s.Physics.PhysicEnvCollisionFunctions[env] = f;
  return 0;
}

int SetEnvironmentGravity(QOR& s, int wo, float g) {
  if (!in_table(wo) || !std::isfinite(g)) return -1;
  if (CPhysic* w = s.PhysicEnvironments[wo]) w->SetGravity(g);
  return 0;
}

namespace {

// The number after `prefix` when the whole name is the prefix and digits
// (no sign, no leading blank), else -1.
int number_after(const char* name, const char* prefix) {
  const size_t n = strlen(prefix);
  if (strncmp(name, prefix, n) != 0) return -1;
  const char* d = name + n;
  if (!*d) return -1;
  long v = 0;
  for (; *d; d++) {
    if (*d < '0' || *d > '9') return -1;
    v = v * 10 + (*d - '0');
    if (v >= QOR_MAX_OBJECTS) return -1;
  }
  return (int)v;
}

}  // namespace

void LookUpNavMeshes(QOR& s) {
  const int nw = std::min(s.nbWorldObjects, QOR_MAX_OBJECTS), na = std::min(s.nbAddedObjects, QOR_MAX_OBJECTS);
  for (int i = 0; i < nw; i++)
    if (s.WorldObjects[i]) s.WorldObjects[i]->NavMesh = -1;
  for (int i = 0; i < na; i++)
    if (s.AddedObjects[i]) s.AddedObjects[i]->NavMesh = -1;
  // From the last to the first, so that the first of a name wins.
  for (int j = na - 1; j >= 0; j--) {
    const CObject3D* o = s.AddedObjects[j];
    if (!o) continue;
    char name[MESH_NAME_SIZE + 1];
    memcpy(name, o->Name, MESH_NAME_SIZE);
    name[MESH_NAME_SIZE] = 0;
    const int added = number_after(name, "NAVADD");
    if (added >= 0) {
      if (added < na && s.AddedObjects[added]) s.AddedObjects[added]->NavMesh = j;
      continue;
    }
    const int world = number_after(name, "NAV");
    if (world >= 0 && world < nw && s.WorldObjects[world]) s.WorldObjects[world]->NavMesh = j;
  }
}

int PhysicArrayInd(const CPhysic* w, const CPhysicBody* b) {
  if (!w || !b) return -1;
  for (int i = 0; i < w->bodyCount; i++)
    if (w->bodies[i] == b) return i;
  return -1;
}

int GetProp(const QOR& s, const CPhysicBody* b) {
  if (!b) return -1;
  for (int j = 0; j < s.nbAddedObjects && j < QOR_MAX_OBJECTS; j++)
    if (s.AddedObjects[j] && s.AddedObjects[j]->Physic.Extra == b) return j;
  return -1;
}

bool CollisionCopyListed(const QOR& s, const CObject3D* copy) { return copy && bound(s, copy); }
