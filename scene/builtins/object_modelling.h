#pragma once
// What the modelling rows over scene objects share: appending a mesh to a
// table, replacing the mesh of a slot, argument checks, and the install
// functions of their units.
#include <cstdint>

#include "scene/current_object.h"

class CObject3D;
class QOR;
struct Variable;

namespace modelling {

// Appends o to table t of s; its number, or -1 with o released when there
// is no scene or the table is full.
int32_t Append(QOR* s, ObjectTable t, CObject3D* o);
// Slot n of table t of s holds `fresh`, changed, in place of its mesh,
// which is released; the current object follows when it was that slot.
void Replace(QOR* s, ObjectTable t, int n, CObject3D* fresh);
// Frees and deletes a mesh the caller owns (null: nothing).
void Release(CObject3D* o);
// All n floats are finite numbers.
bool Finite(const float* v, int n);
// Vertex and face counts a script may ask a new mesh to hold.
bool SoundCounts(int nv, int nf);

}  // namespace modelling

void CurrentObjectRowsInstall();
void ObjectDataRowsInstall();
void ObjectStateRowsInstall();
void SculptRowsInstall();
void AccessorRowsInstall();
void ObjectBufferRowsInstall();
void ObjectBoundsRowsInstall();
void ObjectMappingRowsInstall();
void SceneCopyRowsInstall();
