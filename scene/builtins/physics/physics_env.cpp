// Built-ins of the scene's physics environments: the create rows (over the
// static-mesh generator, over nothing), the delete row, the fall limit, and
// the placement of the static meshes that the next step picks up (the
// environment's own mesh, or a world or added object together with its
// collision copy). An environment outside 0..8,191, an object outside its
// table or a non-finite number answers the row's failure value and changes
// nothing; an empty environment or an object without collision copy
// answers 0 and changes nothing.
#include <cmath>
#include <cstring>

#include "foundation/textbuf.h"
#include "mesh/object3d.h"
#include "physics/world.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/physics/collision_move.h"
#include "scene/builtins/physics/physics_builtins.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "script/compiler/program.h"
#include "script/runtime/registry.h"

namespace {

// The followed-object number of an environment placed from an added object.
constexpr int kFollowAdded = 666;

bool env_number(int k) { return k >= 0 && k < QOR_MAX_OBJECTS; }

bool finite3(const Variable* v) {
  return std::isfinite(v[0].value_float) && std::isfinite(v[1].value_float) && std::isfinite(v[2].value_float);
}

CVector vec3(const Variable* v) { return {v[0].value_float, v[1].value_float, v[2].value_float}; }

// What a follower placement writes: the position or the rotation.
enum class Field { Position, Rotation };

void write(CObject3D* o, Field which, CVector value) {
  (which == Field::Position ? o->Coo : o->Rot) = value;
}

// The static mesh of environment env: null for an empty slot or one made
// without a mesh.
CObject3D* env_mesh(QOR& s, int env) { return s.PhysicEnvironments[env] ? s.Physics.PhysicEnvMeshes[env] : nullptr; }

// setEnvPosition / setEnvRotation: the environment's own mesh moves (in the
// physics only while the environment follows an object).
int place_env_mesh(Variable* v, Field which) {
  QOR& s = builtins::ActiveScene();
  const int env = v[0].value_int;
  if (!env_number(env) || !finite3(v + 1)) return -1;
  CObject3D* mesh = env_mesh(s, env);
  if (!mesh) return 0;
  write(mesh, which, vec3(v + 1));
  mesh->Status = 1;
  return 0;
}

// The WO and Add placements: object o and its collision copy move
// together, the copy taking the other field from the object.
int place_with_copy(Variable* v, CObject3D* o, CObject3D* copy, Field which, int followed) {
  QOR& s = builtins::ActiveScene();
  const int env = v[0].value_int;
  if (!o || !copy) return 0;
  write(o, which, vec3(v + 2));
  copy->Coo = o->Coo;
  copy->Rot = o->Rot;
  copy->Status = 1;
  s.Physics.PhysicEnvFollowed[env] = followed;
  return 0;
}

bool world_index(const QOR& s, int n) { return n >= 0 && n < s.nbWorldObjects && n < QOR_MAX_OBJECTS; }
bool added_index(const QOR& s, int n) { return n >= 0 && n < s.nbAddedObjects && n < QOR_MAX_OBJECTS; }

int place_world(Variable* v, Field which) {
  QOR& s = builtins::ActiveScene();
  const int env = v[0].value_int, wo = v[1].value_int;
  if (!env_number(env) || !world_index(s, wo) || !finite3(v + 2)) return -1;
  return place_with_copy(v, s.WorldObjects[wo], s.WorldEnvPhysicsObjects[wo], which, wo);
}

int place_added(Variable* v, Field which) {
  QOR& s = builtins::ActiveScene();
  const int env = v[0].value_int, add = v[1].value_int;
  if (!env_number(env) || !added_index(s, add) || !finite3(v + 2)) return -1;
  return place_with_copy(v, s.AddedObjects[add], s.Physics.PhysicAddedMeshes[add], which, kFollowAdded);
}

int32_t script_create_env_physic(Variable* v) {
  return CreateEnvironmentFromGenerator(builtins::ActiveScene(), v[0].value_int, true, ENV_RESPONSE, ENV_FRICTION);
}

int32_t script_create_env_physic2(Variable* v) {
  return CreateEnvironmentFromGenerator(builtins::ActiveScene(), v[0].value_int, false, v[1].value_float,
                                        v[2].value_float);
}

int32_t script_create_env_physic_void(Variable* v) {
  return CreateVoidEnvironment(builtins::ActiveScene(), v[0].value_int);
}

int32_t script_delete_env_physic(Variable* v) { return DeleteEnvironment(builtins::ActiveScene(), v[0].value_int); }

float script_down_env_physic(Variable* v) {
  constexpr float kNoEnvironment = 10000000.0f;
  const int env = v[0].value_int;
  if (!env_number(env) || !builtins::ActiveScene().PhysicEnvironments[env]) return kNoEnvironment;
  return builtins::ActiveScene().PhysicEnvironments[env]->yDown;
}

// The environment's mesh takes world object wo's placement and follows it.
int32_t script_set_env_transformation_wo(Variable* v) {
  QOR& s = builtins::ActiveScene();
  const int env = v[0].value_int, wo = v[1].value_int;
  if (!env_number(env) || !world_index(s, wo)) return -1;
  CObject3D* mesh = env_mesh(s, env);
  const CObject3D* o = s.WorldObjects[wo];
  if (!mesh || !o) return 0;
  mesh->Coo = o->Coo;
  mesh->Rot = o->Rot;
  mesh->Status = 1;
  s.Physics.PhysicEnvFollowed[env] = wo;
  return 0;
}

int32_t script_set_env_position(Variable* v) { return place_env_mesh(v, Field::Position); }
int32_t script_set_env_rotation(Variable* v) { return place_env_mesh(v, Field::Rotation); }
int32_t script_set_env_position_void(Variable* v) { return place_world(v, Field::Position); }
int32_t script_set_env_rotation_void(Variable* v) { return place_world(v, Field::Rotation); }
int32_t script_set_env_position_void2(Variable* v) { return place_added(v, Field::Position); }
int32_t script_set_env_rotation_void2(Variable* v) { return place_added(v, Field::Rotation); }

int32_t script_calculate_env_physic_th(Variable* v) {
  return StartThreadedStep(builtins::ActiveScene(), v[0].value_int, v[1].value_float);
}

int32_t script_wait_env_physic_th(Variable* v) { return WaitThreadedStep(builtins::ActiveScene(), v[0].value_int); }

// The running program's function of that name; a name it does not define
// clears the environment's function.
int32_t script_calculate_env_physic_setfn(Variable* v) {
  Fonction* running = function_in_execution;
  Fonction* f = nullptr;
  if (running && v[1].text) f = running->FonctionAt(running->QuelleFonctionUtilisateur(v[1].text));
  return SetEnvironmentCollisionFunction(builtins::ActiveScene(), v[0].value_int, f);
}

int32_t script_calculate_env_physic_unsetfn(Variable* v) {
  return SetEnvironmentCollisionFunction(builtins::ActiveScene(), v[0].value_int, nullptr);
}

// The bytes a script text holds, its end included: the storage the call
// hands over, else its present contents.
int32_t text_room(const Variable& v) {
  if (!v.text) return 0;
  return v.length > 0 ? v.length : (int32_t)std::strlen(v.text) + 1;
}

// A line describing the environment, cut to the text's room.
int32_t script_get_env_nfo(Variable* v) {
  const int env = v[0].value_int;
  const int32_t room = text_room(v[1]);
  if (!env_number(env) || room <= 0) return -1;
  const CPhysic* w = builtins::ActiveScene().PhysicEnvironments[env];
  if (!w) return 0;
  qor::str_format(v[1].text, (size_t)room, "%d props in %d env of g(%3.3f)", w->bodyCount, w->meshCount, w->gravity);
  return 0;
}

// Only 1 turns whole-frame stepping on.
int32_t script_fullprocessing_physic(Variable* v) {
  PHYSIC_FULL_PROCESSING = v[0].value_int == 1;
  return 0;
}

using qor::registry_rows::as_float;
using qor::registry_rows::as_int;
using IntRow = qor::registry::BuiltinRow<IntCallback>;
using FloatRow = qor::registry::BuiltinRow<FloatCallback>;

constexpr IntRow kIntRows[] = {
    {"createEnvPhysic", as_int<script_create_env_physic>},
    {"createEnvPhysicVoid", as_int<script_create_env_physic_void>},
    {"createEnvPhysicParams", as_int<script_create_env_physic2>},
    {"deleteEnvPhysic", as_int<script_delete_env_physic>},
    {"setEnvTransformationWO", as_int<script_set_env_transformation_wo>},
    {"setEnvPosition", as_int<script_set_env_position>},
    {"setEnvRotation", as_int<script_set_env_rotation>},
    {"setEnvWOPosition", as_int<script_set_env_position_void>},
    {"setEnvWORotation", as_int<script_set_env_rotation_void>},
    {"setEnvAddPosition", as_int<script_set_env_position_void2>},
    {"setEnvAddRotation", as_int<script_set_env_rotation_void2>},
    {"setFullProcessingPhysic", as_int<script_fullprocessing_physic>},
    {"getEnvInfos", as_int<script_get_env_nfo>},
    {"calculateThreadedEnvPhysic", as_int<script_calculate_env_physic_th>},
    {"waitThreadedEnvPhysic", as_int<script_wait_env_physic_th>},
    {"setCollisionFunctionEnvPhysic", as_int<script_calculate_env_physic_setfn>},
    {"unsetCollisionFunctionEnvPhysic", as_int<script_calculate_env_physic_unsetfn>},
};

constexpr FloatRow kFloatRows[] = {
    {"ydownEnvPhysic", as_float<script_down_env_physic>},
};

}  // namespace

void PhysicsBuiltinsInstall() {
  qor::registry::bind_builtins(kIntRows);
  qor::registry::bind_builtins(kFloatRows);
  PhysicsPropBuiltinsInstall();
  PhysicsPropStateBuiltinsInstall();
  PhysicsMatrixBuiltinsInstall();
  PhysicsMeshBuiltinsInstall();
  PhysicsClonePropBuiltinsInstall();
  PhysicsMotionBuiltinsInstall();
  PhysicsFixedBuiltinsInstall();
  PhysicsEventBuiltinsInstall();
  PhysicsLinkBuiltinsInstall();
  PhysicsFluidBuiltinsInstall();
  Physics2DBuiltinsInstall();
  VoxelObjectBuiltinsInstall();
  PhysicsDestroyBuiltinsInstall();
  PhysicsDeformableBuiltinsInstall();
  BonesPhysicsBuiltinsInstall();
  PhysicsCollisionMoveBuiltinsInstall();
}
