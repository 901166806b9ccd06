#pragma once
// The object lookups the built-in rows of this library and of the libraries
// above it (scene/builtins/physics) share: world and added objects of
// ActualScene by number, and the finite test of vector arguments.
#include "mesh/object3d.h"

namespace builtins {

// World or added object n of ActualScene; null when n is outside the
// table's count or the slot holds no mesh.
CObject3D* World(int n);
CObject3D* Added(int n);

// Whether the three coordinates of v are finite.
bool Finite(const CVector& v);

}  // namespace builtins
