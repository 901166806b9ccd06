#pragma once
// Addressing of objects and reading of vector and matrix arguments, shared
// by every built-in of this library.
#include "mesh/object3d.h"
#include "script/compiler/program.h"
#include "script/runtime/builtin_kit.h"

namespace builtins {

// World or added object n of ActualScene; null when n is outside the
// table's count or the slot holds no mesh.
CObject3D* World(int n);
CObject3D* Added(int n);

// The matrix rebuild of the placing setters: M := identity x rotation of
// Rot x translation Coo, then the matrix mode is MATRIX_MODE_STORED. MR
// is not changed.
void Rebuild(CObject3D* o);

}  // namespace builtins
