#pragma once
// Addressing of objects and reading of vector and matrix arguments, shared
// by every built-in of this library.
#include "mesh/object3d.h"
#include "script/compiler/program.h"

namespace builtins {

constexpr int32_t FAILED = -1;
constexpr int32_t DONE = 0;

// World or added object n of ActualScene; null when n is outside the
// table's count or the slot holds no mesh.
CObject3D* World(int n);
CObject3D* Added(int n);

// The floats of a vector (3) or matrix (16) argument; null when the record
// carries no storage of that size.
float* VectorArg(Variable& v);
float* MatrixArg(Variable& v);

// A script matrix is the transpose of the engine's: script element 4i + j
// is engine element 4j + i.
CMatrix FromScript(const float* m);
void ToScript(const CMatrix& M, float* m);

// The matrix rebuild of the placing setters: M := identity x rotation of
// Rot x translation Coo, then the matrix mode is MATRIX_MODE_STORED. MR
// is not changed.
void Rebuild(CObject3D* o);

}  // namespace builtins
