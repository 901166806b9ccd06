#pragma once
// The current object of the modelling built-ins: the one mesh, of one
// scene's world or added table, that the mesh-editing rows work on. It is
// process-wide and survives scene changes, so it is held as a handle (the
// scene, the table, the slot number and the serial of the mesh selected)
// and never as a bare mesh pointer: once the scene is destroyed, the table
// shortened, the slot emptied or given another mesh, CurrentMesh answers
// null and the rows answer their failure value.
#include <cstdint>

#include "foundation/maths.h"
#include "mesh/editing/modelling.h"

class CObject3D;
class QOR;

enum class ObjectTable : uint8_t { World, Added };

struct CurrentObjectHandle {
  QOR* scene = nullptr;
  uint64_t sceneSerial = 0;
  ObjectTable table = ObjectTable::Added;
  int32_t number = -1;
  uint64_t meshSerial = 0;
};

// Slot n of the table of s; null for n outside the table's count or an
// empty slot.
CObject3D* SceneSlot(QOR* s, ObjectTable t, int n);

// Makes slot n of the table of s the current object and marks its mesh
// changed. -1 with the current object unchanged for n outside the table;
// -1 with no current object for an empty slot; 0 when selected.
int32_t SelectCurrentObject(QOR* s, ObjectTable t, int n);

// The current mesh; null when none is selected or its handle went stale.
CObject3D* CurrentMesh();
// The scene, table and number of a live current object (CurrentMesh not
// null); the number is -1 otherwise.
QOR* CurrentScene();
ObjectTable CurrentTable();
int32_t CurrentNumber();
// The replacing rows: slot number of the current object now holds a new
// mesh, which becomes the current object.
void CurrentFollowsSlot();
// Whether the current object's handle names slot n of the table of the
// live scene s, whatever mesh the slot holds now.
bool CurrentNames(const QOR* s, ObjectTable t, int32_t n);
void ClearCurrentObject();

// Scenes say when they are made and destroyed, so that a handle can tell a
// scene that is gone from a new scene at the same address. The serial of a
// live scene, 0 for a pointer to none.
void SceneBorn(const QOR* s);
void SceneGone(const QOR* s);
uint64_t SceneSerial(const QOR* s);

// The object banks 1 to 4 and the replicate slot: private copies of meshes
// kept across scenes for later re-use; each slot owns its mesh (null:
// empty).
constexpr int OBJECT_BANKS = 4;
extern CObject3D* Bank_Object[OBJECT_BANKS];
extern CObject3D* ReplicateAdded;

// The sculpt brush: the added object being sculpted (-1 none), its settings
// and the last point and face the face and screen searches found. Reset by
// INITBRUSHMANIASCRIPTS at every scene start (the object, the scale, the
// force and the last radius; the split factor, the method, the pointer
// switch and the last point and face stay).
extern int32_t BRUSH_OBJECT_IN_PROCESS;
extern BrushState BrushMania;
extern int32_t SHOW_POINTER_BRUSH;
extern CVector PointerBrushApply2D;
extern int32_t FACEBrushApply2D;
void INITBRUSHMANIASCRIPTS();
