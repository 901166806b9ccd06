// Built-ins of the props of clones and impostor clones: a clone of an
// added object, or an impostor record the script makes for a copy of one,
// gets a body of a shape code (0 box tree, 1 sphere, 2 mesh, 3 full mesh)
// in an environment; the body is taken out again with delPropClone or
// delPropImpostor (the impostor then stays where the physics left it),
// and impostorsClean frees every impostor record. An environment, clone,
// impostor or object number outside its table, or a non-finite position
// or rotation, answers -1 and changes nothing; an empty environment or a
// record without prop there answers 0 and changes nothing.
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/physics/physics_builtins.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "script/runtime/builtin_kit.h"
#include "script/runtime/registry.h"

using namespace builtins;

namespace {

int32_t script_add_prop_clone(Variable* v) {
  return AddClonePropToEnvironment(ActiveScene(), v[0].value_int, v[1].value_int, v[2].value_int);
}

int32_t script_del_prop_clone(Variable* v) {
  return DeleteClonePropFromEnvironment(ActiveScene(), v[0].value_int, v[1].value_int);
}

int32_t script_add_prop_imp(Variable* v) {
  const float* p = VectorArg(v[3]);
  const float* r = VectorArg(v[4]);
  if (!p || !r) return FAILED;
  return AddImpostorProp(ActiveScene(), v[0].value_int, v[1].value_int, v[2].value_int, {p[0], p[1], p[2]},
                         {r[0], r[1], r[2]}, v[5].value_int);
}

int32_t script_del_prop_imp(Variable* v) { return DeleteImpostorProp(ActiveScene(), v[0].value_int, v[1].value_int); }

int32_t script_prop_imp_clean(Variable*) { return CleanImpostorProps(ActiveScene()); }

using qor::registry_rows::as_int;
using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kRows[] = {
    {"addPropClone", as_int<script_add_prop_clone>},
    {"delPropClone", as_int<script_del_prop_clone>},
    {"addPropImpostor", as_int<script_add_prop_imp>},
    {"delPropImpostor", as_int<script_del_prop_imp>},
    {"impostorsClean", as_int<script_prop_imp_clean>},
};

}  // namespace

void PhysicsClonePropBuiltinsInstall() { qor::registry::bind_builtins(kRows); }
