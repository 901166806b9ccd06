// Built-ins that attach script methods to the objects and clones of the
// current scene and switch their calls (scene/object_methods.h).
//
// A method is a user function of the running program; "null" removes one
// and a name that is no user function keeps the old one. A number outside
// the object (0..8,191) or clone (0..16,383) table, or a function with more
// than 16 parameters, answers -1 and changes nothing.
#include <cstring>

#include "scene/builtins/builtins.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/objects_internal.h"
#include "scene/classQOR.h"
#include "scene/object_methods.h"
#include "scene/secondary_scenes.h"
#include "script/compiler/fault.h"

using builtins::DONE;
using builtins::FAILED;

namespace {

// Stores the function named by v[1] into *entry.
int32_t register_into(void** entry, Variable* v) {
  const char* name = v[1].text;
  if (!name) return FAILED;
  if (std::strcmp(name, "null") == 0) {
    *entry = nullptr;
    return DONE;
  }
  Fonction* self = function_in_execution;
  Fonction* f = self ? ProgramUserFunction(self->program, name) : nullptr;
  if (!f) return DONE;
  if (!MethodFits(f)) return FAILED;
  *entry = f;
  return DONE;
}

int32_t register_object(Variable* v, int row) {
  const int n = v[0].value_int;
  if (n < 0 || n >= QOR_MAX_OBJECTS) return FAILED;
  return register_into(&builtins::ActiveScene().AddedMethods[row][n], v);
}

}  // namespace

int32_t script_reset_methods(Variable*) {
  QOR* q = &builtins::ActiveScene();
  ResetAddedMethods(q);
  return DONE;
}

int32_t script_toggle_methods(Variable* v) {
  builtins::ActiveScene().AddedMethodsOn = v[0].value_int;
  builtins::ActiveScene().AddedMethodsForClones = v[1].value_int;
  return DONE;
}

int32_t script_toggle_world_methods(Variable* v) {
  builtins::ActiveScene().WorldMethodsOn = v[0].value_int;
  builtins::ActiveScene().WorldMethodsForClones = v[1].value_int;
  return DONE;
}

int32_t script_toggle_clone_methods(Variable* v) {
  builtins::ActiveScene().CloneMethodsOn = v[0].value_int;
  return DONE;
}

int32_t script_register_added_method(Variable* v) { return register_object(v, 0); }
int32_t script_register_world_method(Variable* v) { return register_object(v, 1); }

int32_t script_register_clone_method(Variable* v) {
  const int n = v[0].value_int;
  if (n < 0 || n >= QOR_MAX_CLONES) return FAILED;
  return register_into(&builtins::ActiveScene().Clones[n].method, v);
}

int32_t script_object_type_method(Variable*) { return tag_clone_or_added; }
