// Built-ins of a scene of falling props, over the current scene's physics
// environments (scene/physics_env.cpp): an environment over a copy of one
// world object, box-tree props made from added objects, and a step on the
// calling thread that hands each prop's matrix to its object. An
// environment outside 0..8,191, an object outside its table or a
// non-finite DT answers -1 and changes nothing.
#include "scene/builtins/builtins.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"

namespace {

QOR& current() { return ActualScene ? *ActualScene : Scene; }

}  // namespace

int32_t script_create_env_physic3(Variable* v) {
  return CreateEnvironmentOverWorldObject(current(), v[0].value_int, v[1].value_int, v[2].value_float,
                                          v[3].value_float);
}

int32_t script_add_prop(Variable* v) { return AddPropToEnvironment(current(), v[0].value_int, v[1].value_int); }

int32_t script_calculate_env_physic(Variable* v) {
  return StepEnvironment(current(), v[0].value_int, v[1].value_float);
}
