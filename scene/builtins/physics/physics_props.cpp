// Built-ins of a scene of falling props, over the current scene's physics
// environments (scene/physics_env.cpp): an environment over a copy of one
// world object, box-tree props made from added objects, and a step on the
// calling thread that hands each prop's matrix to its object. An
// environment outside 0..8,191, an object outside its table or a
// non-finite DT answers -1 and changes nothing.
//
// Beside them, the settings of what is made later: the tunables that new
// environments, static meshes and props take when they are made, and the
// gravity of an existing environment. A value the physics cannot use (not
// finite; a mass factor of 0 or less) answers -1 and changes nothing.
#include <climits>
#include <cmath>

#include "mesh/bsp/bsportho.h"
#include "physics/world.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/physics/physics_builtins.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "script/runtime/registry.h"

namespace {

bool finite(const Variable& v) { return std::isfinite(v.value_float); }

}  // namespace

int32_t script_create_env_physic3(Variable* v) {
  return CreateEnvironmentOverWorldObject(builtins::ActiveScene(), v[0].value_int, v[1].value_int, v[2].value_float,
                                          v[3].value_float);
}

int32_t script_add_prop(Variable* v) {
  return AddPropToEnvironment(builtins::ActiveScene(), v[0].value_int, v[1].value_int);
}

int32_t script_calculate_env_physic(Variable* v) {
  return StepEnvironment(builtins::ActiveScene(), v[0].value_int, v[1].value_float);
}

int32_t script_set_env_physic_gravity(Variable* v) {
  return SetEnvironmentGravity(builtins::ActiveScene(), v[0].value_int, v[1].value_float);
}

int32_t script_set_env_params(Variable* v) {
  if (!finite(v[0]) || !finite(v[1])) return -1;
  ENV_RESPONSE = v[0].value_float;
  ENV_FRICTION = v[1].value_float;
  return 0;
}

int32_t script_set_obj_params(Variable* v) {
  if (!finite(v[0]) || !finite(v[1])) return -1;
  OBJ_RESPONSE = v[0].value_float;
  OBJ_FRICTION = v[1].value_float;
  return 0;
}

// The solver runs N + 1 sub-steps a step; the world refuses a count
// outside 1..1,000 with a message when it steps.
int32_t script_iterations(Variable* v) {
  const int n = v[0].value_int;
  PHYSIC_ITERATIONS = n == INT_MAX ? INT_MAX : n + 1;
  return 0;
}

int32_t script_set_static_method(Variable* v) {
  STATIC_METHOD_VALUE = v[0].value_int;
  return 0;
}

int32_t script_velocity_min(Variable* v) {
  if (!finite(v[0]) || !finite(v[1])) return -1;
  CONSTANT_STATIC_VELOCITY = v[0].value_float;
  CONSTANT_STATIC_TORQUE = v[1].value_float;
  return 0;
}

int32_t script_prop_set_K_mass(Variable* v) {
  if (!finite(v[0]) || !(v[0].value_float > 0)) return -1;
  K_MUL_MASS = v[0].value_float;
  return 0;
}

int32_t script_setmulmass(Variable* v) {
  if (!finite(v[0]) || !(v[0].value_float > 0)) return -1;
  MUL_MASS_SECONDARY = v[0].value_float;
  return 0;
}

int32_t script_set_approximation(Variable* v) {
  PHYSIC_APPROXIMATION = v[0].value_int != 0;
  return 0;
}

// Only 1 turns scaled time on.
int32_t script_set_scale_time(Variable* v) {
  EnabledScaledTime = v[0].value_int == 1;
  return 0;
}

int32_t script_set_scale_time_params(Variable* v) {
  SCALE_TIME_MUL = v[0].value_int;
  return 0;
}

int32_t script_env_physic_2d(Variable* v) {
  BUILD_ORHOBSP_2D = v[0].value_int != 0;
  return 0;
}

int32_t script_env_physic_dim(Variable* v) {
  if (!finite(v[0])) return -1;
  DIM_ORTHOBSP = v[0].value_float;
  return 0;
}

// Only 1 keeps the steps on the calling thread alone.
int32_t script_singlethread_physic(Variable* v) {
  PhysicMultithreadToggle = v[0].value_int != 1;
  return 0;
}

namespace {

using qor::registry_rows::as_int;
using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kIntRows[] = {
    {"createEnvPhysicWOParams", as_int<script_create_env_physic3>},
    {"addProp", as_int<script_add_prop>},
    {"calculateEnvPhysic", as_int<script_calculate_env_physic>},
    {"setEnvGravity", as_int<script_set_env_physic_gravity>},
    {"setEnvParams", as_int<script_set_env_params>},
    {"setObjParams", as_int<script_set_obj_params>},
    {"setIterations", as_int<script_iterations>},
    {"setStatic", as_int<script_set_static_method>},
    {"setStaticMinValues", as_int<script_velocity_min>},
    {"setKMass", as_int<script_prop_set_K_mass>},
    {"setMulMass", as_int<script_setmulmass>},
    {"setApproximation", as_int<script_set_approximation>},
    {"enableScaleTime", as_int<script_set_scale_time>},
    {"setScaleTimeParams", as_int<script_set_scale_time_params>},
    {"setOrthoDimension2D", as_int<script_env_physic_2d>},
    {"setOrthoLimit", as_int<script_env_physic_dim>},
    {"setSingleThreadPhysic", as_int<script_singlethread_physic>},
};

}  // namespace

void PhysicsPropBuiltinsInstall() { qor::registry::bind_builtins(kIntRows); }
