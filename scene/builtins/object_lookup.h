#pragma once
// The object lookups the built-in rows of this library and of the libraries
// above it (scene/builtins/physics) share: world and added objects of
// the acting scene by number, the acting scene itself (scene/acting_scene.h),
// and the finite test of vector arguments.
#include "mesh/object3d.h"
#include "scene/acting_scene.h"

class CPhysic;
class QOR;

namespace builtins {

// World or added object n of the acting scene; null when n is outside the
// table's count or the slot holds no mesh.
CObject3D* World(int n);
CObject3D* Added(int n);

// Whether the three coordinates of v are finite.
bool Finite(const CVector& v);

// Physics environment env of ActiveScene(); null when env is outside
// 0..QOR_MAX_OBJECTS-1 or the slot holds no environment.
CPhysic* PhysicsWorld(int env);

}  // namespace builtins
