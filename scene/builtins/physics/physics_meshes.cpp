// Built-ins of the static meshes and planes of an environment: collision
// copies of world and added objects (water ones with a viscosity), solid
// and water planes, and the copies' morph keys, placement and place in
// their environment's mesh table. An environment or object number outside
// its table, a non-finite value or a plane without normal answers -1 and
// changes nothing; an empty environment or an object without copy answers
// 0 and changes nothing. Beside them, the settings of the props' shapes
// (low-detail meshes, sphere partitions) and the fluid's contacts with a
// static mesh.
#include <cmath>

#include "mesh/object3d.h"
#include "physics/world.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/physics/physics_builtins.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "script/runtime/builtin_kit.h"
#include "script/runtime/registry.h"

using namespace builtins;

namespace {

bool env_number(int k) { return k >= 0 && k < QOR_MAX_OBJECTS; }
bool world_index(const QOR& s, int n) { return n >= 0 && n < s.nbWorldObjects && n < QOR_MAX_OBJECTS; }
bool added_index(const QOR& s, int n) { return n >= 0 && n < s.nbAddedObjects && n < QOR_MAX_OBJECTS; }

bool finite_floats(const Variable* v, int n) {
  for (int k = 0; k < n; k++)
    if (!std::isfinite(v[k].value_float)) return false;
  return true;
}

// A world object's copy is made with its faces turned over when the
// object's state is set.
int32_t script_add_obj_to_env_physic_void(Variable* v) {
  QOR& s = ActiveScene();
  const int wo = v[0].value_int, n = v[1].value_int;
  if (!env_number(wo) || !world_index(s, n) || !s.WorldObjects[n]) return FAILED;
  const CObject3D* o = s.WorldObjects[n];
  return AddStaticCopy(s, wo, s.WorldEnvPhysicsObjects[n], o, o->Status != 0, ENV_RESPONSE);
}

int add_added(Variable* v, float response) {
  QOR& s = ActiveScene();
  const int wo = v[0].value_int, n = v[1].value_int;
  if (!env_number(wo) || !added_index(s, n) || !s.AddedObjects[n]) return FAILED;
  return AddStaticCopy(s, wo, s.Physics.PhysicAddedMeshes[n], s.AddedObjects[n], false, response);
}

int32_t script_add_obj_added_to_env_physic_void(Variable* v) { return add_added(v, ENV_RESPONSE); }

// Water: the viscosity is stored as a negative response.
int32_t script_add_water_obj_added_to_env_physic_void(Variable* v) {
  if (!finite_floats(v + 2, 1)) return FAILED;
  return add_added(v, -v[2].value_float);
}

int add_plane(Variable* v, float response) {
  const int wo = v[0].value_int;
  if (!env_number(wo) || !finite_floats(v + 1, 4) || !std::isfinite(response)) return FAILED;
  const float a = v[1].value_float, b = v[2].value_float, c = v[3].value_float;
  if (a == 0 && b == 0 && c == 0) return FAILED;  // no normal to normalise
  CPhysic* w = ActiveScene().PhysicEnvironments[wo];
  if (!w) return DONE;
  return w->AddPlan(a, b, c, v[4].value_float, response, ENV_FRICTION) < 0 ? FAILED : DONE;
}

int32_t script_add_plane(Variable* v) { return add_plane(v, ENV_RESPONSE); }
int32_t script_add_plane_water(Variable* v) { return add_plane(v, -v[5].value_float); }

// The copy of added object n; null without one.
CObject3D* copy_of(int n) {
  QOR& s = ActiveScene();
  return added_index(s, n) ? s.Physics.PhysicAddedMeshes[n] : nullptr;
}

int32_t script_set_env_keys(Variable* v) {
  const int n = v[0].value_int, k1 = v[1].value_int, k2 = v[2].value_int;
  if (!added_index(ActiveScene(), n) || !finite_floats(v + 3, 1)) return FAILED;
  if (k1 < 0 || k1 >= MESH_MAX_KEYS || k2 < 0 || k2 >= MESH_MAX_KEYS) return FAILED;
  if (CObject3D* c = copy_of(n)) {
    c->Key1 = k1;
    c->Key2 = k2;
    c->Interpolant = v[3].value_float;
  }
  return DONE;
}

int32_t script_set_env_added_posrot(Variable* v) {
  const float* p = VectorArg(v[1]);
  const float* r = VectorArg(v[2]);
  if (!added_index(ActiveScene(), v[0].value_int) || !p || !r) return FAILED;
  for (int k = 0; k < 3; k++)
    if (!std::isfinite(p[k]) || !std::isfinite(r[k])) return FAILED;
  if (CObject3D* c = copy_of(v[0].value_int)) {
    c->Coo = {p[0], p[1], p[2]};
    c->Rot = {r[0], r[1], r[2]};
  }
  return DONE;
}

int32_t script_get_meshcoll(Variable* v) {
  if (!added_index(ActiveScene(), v[0].value_int)) return FAILED;
  return CollisionMeshIndex(ActiveScene(), copy_of(v[0].value_int));
}

// The copy of the object standing in for added object n in collisions,
// placed like n: its stand-in, else (an impostor) its source's stand-in
// or its source. Nothing (0) when there is none or the named slot is empty.
int32_t script_add_obj_added_imp_to_env_physic_void(Variable* v) {
  QOR& s = ActiveScene();
  const int wo = v[0].value_int, n = v[1].value_int;
  if (!env_number(wo) || !added_index(s, n) || !s.AddedObjects[n]) return FAILED;
  const CObject3D* A = s.AddedObjects[n];
  const CObject3D* source = nullptr;
  auto added = [&s](int k) -> const CObject3D* { return added_index(s, k) ? s.AddedObjects[k] : nullptr; };
  if (A->NavMesh >= 0) {
    source = added(A->NavMesh);
  } else if (A->Impostor >= 0) {
    const CObject3D* B = added(A->Impostor);
    source = B && B->NavMesh >= 0 ? added(B->NavMesh) : B;
  }
  if (!source) return DONE;
  const bool byMatrix = A->Placed == MATRIX_MODE_STORED;
  return AddStaticCopyAt(s, wo, s.Physics.PhysicAddedMeshes[n], source, ENV_RESPONSE,
                         byMatrix ? A->M.getTranslation() : A->Coo, byMatrix ? CVector{0, 0, 0} : A->Rot);
}

// A clone of an added object: a copy of its object, placed like the clone,
// in that object's copy slot (shared by every clone of it); the clone is
// marked a static mesh. Other clones: nothing.
int32_t script_clone_obj_added_to_env_physic_void(Variable* v) {
  QOR& s = ActiveScene();
  const int wo = v[0].value_int, n = v[1].value_int;
  if (!env_number(wo) || n < 0 || n >= QOR_MAX_CLONES) return FAILED;
  QORClone& c = s.Clones[n];
  if (c.type != CLONE_ADDED) return DONE;
  if (!added_index(s, c.object) || !s.AddedObjects[c.object]) return FAILED;
  if (!s.PhysicEnvironments[wo]) return DONE;
  const int r = AddStaticCopyAt(s, wo, s.Physics.PhysicAddedMeshes[c.object], s.AddedObjects[c.object], ENV_RESPONSE,
                                c.position, c.rotation);
  if (r == 0) c.matrixMode = 1;
  return r;
}

int32_t script_add_water_voxel_to_env_physic_void(Variable* v) {
  return AddVoxelWater(ActiveScene(), v[0].value_int, v[1].value_float, false);
}
int32_t script_add_water_voxel_to_env_physic_void2(Variable* v) {
  return AddVoxelWater(ActiveScene(), v[0].value_int, v[1].value_float, true);
}

// The box of the fluid particles that touched static mesh `mesh` in the
// last step, and their contact count over the record's divisor (at least
// 1); 0 when none touched it, the mesh is past the table's end or the
// environment is empty.
int32_t script_test_added_part_coll(Variable* v) {
  const int env = v[0].value_int, mesh = v[1].value_int;
  float* lo = VectorArg(v[2]);
  float* hi = VectorArg(v[3]);
  if (!env_number(env) || mesh < 0 || !lo || !hi) return FAILED;
  const CPhysic* w = ActiveScene().PhysicEnvironments[env];
  if (!w || mesh >= w->meshCount || mesh >= PHYSIC_MAX_MESHES) return DONE;
  const MeshParticleContact& c = w->meshParticleContacts[mesh];
  if (!c.touched || c.hits <= 0) return DONE;
  lo[0] = c.boxMin.x, lo[1] = c.boxMin.y, lo[2] = c.boxMin.z;
  hi[0] = c.boxMax.x, hi[1] = c.boxMax.y, hi[2] = c.boxMax.z;
  const int q = c.iterations > 0 ? c.hits / c.iterations : c.hits;
  return q < 1 ? 1 : q;
}

int32_t script_lod_for_physic(Variable* v) {
  ACTIVATE_LOD_FOR_PHYSIC = v[0].value_int != 0;
  return DONE;
}

int32_t script_sphere_partition(Variable* v) {
  VALUE_SPHERE_PARTITION = v[0].value_int;
  return DONE;
}

using qor::registry_rows::as_int;
using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kRows[] = {
    {"addObjToEnvPhysic", as_int<script_add_obj_to_env_physic_void>},
    {"addWorldToEnvPhysic", as_int<script_add_obj_to_env_physic_void>},
    {"addAddedToEnvPhysic", as_int<script_add_obj_added_to_env_physic_void>},
    {"addWaterAddedToEnvPhysic", as_int<script_add_water_obj_added_to_env_physic_void>},
    {"addPlane", as_int<script_add_plane>},
    {"addPlaneWater", as_int<script_add_plane_water>},
    {"setKeysAddedEnvPhysic", as_int<script_set_env_keys>},
    {"setPositionRotationAddedEnvPhysic", as_int<script_set_env_added_posrot>},
    {"getAddedIndexCollisionMesh", as_int<script_get_meshcoll>},
    {"addAddedImpostorsToEnvPhysic", as_int<script_add_obj_added_imp_to_env_physic_void>},
    {"addCloneToEnvPhysic", as_int<script_clone_obj_added_to_env_physic_void>},
    {"addWaterVoxelToEnvPhysic", as_int<script_add_water_voxel_to_env_physic_void>},
    {"addWaterVoxelDirectToEnvPhysic", as_int<script_add_water_voxel_to_env_physic_void2>},
    {"isAnyParticlesCollidingMesh", as_int<script_test_added_part_coll>},
    {"activateLODforPhysic", as_int<script_lod_for_physic>},
    {"setSpherePartitionDegree", as_int<script_sphere_partition>},
};

}  // namespace

void PhysicsMeshBuiltinsInstall() { qor::registry::bind_builtins(kRows); }
