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

struct CIndicesSE;

// Appends vertices and triangles to a target buffer within its capacity: a
// vertex past it is not written (its index is -1) and a triangle is written
// only when its three vertices were and room is left.
class TargetWriter {
 public:
  CVertexBuffer* T;
  int nv = 0, nt = 0;  // vertices and triangles in use

  // afresh: start from vertex and triangle 0; else after what T holds.
  TargetWriter(CVertexBuffer* target, bool afresh);
  bool Room() const;
  // The new vertex's index, or -1 when the target is full.
  int Vertex(const CVector& p);
  bool Triangle(int a, int b, int c);
  // Deletes T's ranges.
  void ClearGroups();
  CIndicesSE* AddRange(int t0, int t1, int v0, int v1, int texture);
  // Counts in use, upload.
  void Finish();
};
