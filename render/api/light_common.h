#pragma once
// What the light shadows, the light projections and the shadow volumes
// share: the placement of a mesh in the world (its physics body's matrices,
// its stored matrices or its position and rotation) and the light position.
#include "foundation/maths.h"
#include "foundation/matrix.h"

class C3DAPIBASE;
class CObject3D;
class CVertexBuffer;

// Bits of CObject3D::Placed read by the placement.
constexpr int PLACED_PHYSICS = 0x100;  // placed by its physics body
constexpr int PLACED_STORED = 0x200;   // placed by its own two stored matrices (M, MR)

// The physics engine answers a physics-driven mesh's current world matrix
// and orientation matrix through this hook; false (or no hook) places the
// mesh by its position and rotation instead.
extern bool (*PhysicBodyMatrices)(const CObject3D* mesh, CMatrix* world, CMatrix* orientation);

struct LightPlacement {
  CMatrix M;  // points: p x M
  CMatrix R;  // normals: the rotation, no translation
};

// stored: the stored-matrices flag is honoured (casters and shadow volumes).
LightPlacement PlaceMesh(const CObject3D* mesh, bool stored);

// False for a light number outside the API's light table.
bool LightPosition(const C3DAPIBASE* api, int light, CVector* L);

// Grows an internal buffer of mask `type` to hold at least the counts
// (never shrinks it); its counts in use are left to the caller.
void EnsureCapacity(CVertexBuffer* vb, unsigned type, int vertices, int indices);
