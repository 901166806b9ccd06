#pragma once
// The rows these tests call: the scene's rows and, beside them, the
// collision and physics rows of scene/builtins/physics, bound as the
// player binds them.
#include "scene/builtins/builtins.h"
#include "scene/builtins/physics/collide_rows.h"
#include "scene/builtins/physics/physics_builtins.h"

namespace builtin_test {

inline void BindPhysicsRows() {
  ScriptBuiltinsInstall();
  CollideBuiltinsInstall();
  PhysicsBuiltinsInstall();
}

}  // namespace builtin_test
