#pragma once
// The collision rows of scripts (collide_*.cpp): the last-hit record's
// switches and counts, rays against world and added objects, box tests,
// placement on surfaces, spheres and local frames, the quarter grid and
// its queries, the voxel object, boxes given by corners, clones, the
// tagged objects and the stage queries. The queries themselves are scene/collision_query.h; the
// record's readers are the ray rows' (rays.cpp).
#include <cstdint>

#include "mesh/object3d.h"
#include "scene/collision_query.h"
#include "script/compiler/program.h"

// Binds the rows of every unit below; programs call it beside
// ScriptBuiltinsInstall.
void CollideBuiltinsInstall();
void CollideRecordInstall();
void CollideRaysInstall();
void CollideBoxesInstall();
void CollidePlacementInstall();
void CollideSpheresInstall();
void CollideQuartersInstall();
void CollideVoxelInstall();
void CollideCloneInstall();
void CollideStageInstall();

namespace collide_rows {

// The three floats of vector argument k into out; false when the record
// carries no vector or one of its floats is not finite.
bool VectorIn(Variable* v, int k, CVector& out);
// Writes c into vector argument k; false when it carries no vector.
bool VectorOut(Variable* v, int k, const CVector& c);
// A float argument that is finite.
bool FloatIn(Variable* v, int k, float& out);

// The added object standing in for added object n in the collision
// queries: its navigation object, else (impostor) its source or the
// source's navigation object, else itself. `placedBy` tells whether the
// stand-in is another mesh placed by the object's matrix.
struct Stand {
  CObject3D* mesh = nullptr;
  enum Kind { Own, Nav, Source, SourceNav } kind = Own;
};
Stand StandIn(int n);
// The matrix an object is placed by: M while its matrix mode keeps it,
// else the one its position and rotation give.
CMatrix MatrixOf(CObject3D* o);
// The mesh's radius (largest vertex distance from its origin): the stored
// one, measured when none is stored.
float RadiusOf(CObject3D* o);
// Whether the segment A -> B touches the box [lo, hi] (collideBounds).
bool InsideCube(const CVector& lo, const CVector& hi, const CVector& A, const CVector& B);

}  // namespace collide_rows
