#pragma once
// The rows these tests call: the scene's rows and, beside them, the
// collision and physics rows of scene/builtins/physics, bound as the
// player binds them.
#include "mesh/object3d.h"
#include "scene/builtins/builtins.h"
#include "scene/builtins/physics/collide_rows.h"
#include "scene/builtins/physics/physics_builtins.h"

namespace builtin_test {

inline void BindPhysicsRows() {
  ScriptBuiltinsInstall();
  CollideBuiltinsInstall();
  PhysicsBuiltinsInstall();
}

// A box of sides x, y and z (a cube of `side`) at `at`, as these tests put
// their objects in a scene; Drop frees one and forgets it.
inline CObject3D* PlacedBox(float x, float y, float z, CVector at) {
  auto* o = new CObject3D();
  o->Cube2(x, y, z);
  o->Coo = at;
  return o;
}
inline CObject3D* PlacedBox(float side, CVector at) { return PlacedBox(side, side, side, at); }

inline void Drop(CObject3D*& o) {
  if (!o) return;
  o->Free();
  delete o;
  o = nullptr;
}

}  // namespace builtin_test
