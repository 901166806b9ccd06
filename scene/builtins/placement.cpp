// Positions and rotations of world and added objects: the setters that
// rebuild the object's matrix, the setters of the fields alone, and the
// getters.
#include "scene/anim_store.h"
#include "scene/builtins/builtins.h"
#include "scene/builtins/objects_internal.h"

using namespace builtins;

namespace {

CVector floats3(const Variable* v) { return {v[0].value_float, v[1].value_float, v[2].value_float}; }

enum class Field { Position, Rotation };
enum class After { Rebuild, KeepMode, ModeZero };

CVector& field(CObject3D* o, Field f) { return f == Field::Position ? o->Coo : o->Rot; }

// Writes one placement field of o and then does what the setter's table
// row says with the matrix mode.
int32_t place(CObject3D* o, Field f, const CVector& value, After after) {
  if (!o) return FAILED;
  if (after == After::ModeZero) o->Placed = 0;
  field(o, f) = value;
  if (after == After::Rebuild) Rebuild(o);
  return DONE;
}

int32_t place_from_vector(CObject3D* o, Field f, Variable& arg) {
  const float* p = VectorArg(arg);
  if (!o || !p) return FAILED;
  return place(o, f, {p[0], p[1], p[2]}, After::ModeZero);
}

int32_t get_into_vector(CObject3D* o, Field f, Variable& arg) {
  float* p = VectorArg(arg);
  if (!o || !p) return FAILED;
  const CVector& c = field(o, f);
  p[0] = c.x;
  p[1] = c.y;
  p[2] = c.z;
  return DONE;
}

float component(CObject3D* o, Field f, int axis) {
  if (!o) return -1.0f;
  const CVector& c = field(o, f);
  return axis == 0 ? c.x : axis == 1 ? c.y : c.z;
}

bool start_index(int n) { return n >= 0 && n < ANIM_OBJECTS; }

}  // namespace

// ---- setters that rebuild the matrix ----

int32_t script_set_object_position(Variable* v) {
  return place(World(v[0].value_int), Field::Position, floats3(v + 1), After::Rebuild);
}

int32_t script_set_object_rotation(Variable* v) {
  return place(World(v[0].value_int), Field::Rotation, floats3(v + 1), After::Rebuild);
}

int32_t script_set_object_added_position(Variable* v) {
  return place(Added(v[0].value_int), Field::Position, floats3(v + 1), After::Rebuild);
}

int32_t script_set_object_added_rotation(Variable* v) {
  return place(Added(v[0].value_int), Field::Rotation, floats3(v + 1), After::Rebuild);
}

int32_t script_set_object_added_position_added(Variable* v) {
  CObject3D* o = Added(v[0].value_int);
  CObject3D* from = Added(v[1].value_int);
  if (!o || !from) return FAILED;
  o->Coo = from->Coo;
  o->Rot = from->Rot;
  Rebuild(o);
  return DONE;
}

int32_t script_set_object_added_start_position(Variable* v) {
  int n = v[0].value_int;
  CObject3D* o = Added(n);
  if (!o || !start_index(n)) return FAILED;
  o->Coo = Anim.addedStartPosition[n];
  o->Rot = Anim.addedStartRotation[n];
  Rebuild(o);
  return DONE;
}

// ---- setters of the fields only ----

int32_t script_set_object_start_position(Variable* v) {
  int n = v[0].value_int;
  CObject3D* o = World(n);
  if (!o || !start_index(n)) return FAILED;
  o->Coo = Anim.worldStartPosition[n];
  o->Rot = Anim.worldStartRotation[n];
  return DONE;
}

int32_t script_set_object_xyz(Variable* v) {
  return place(World(v[0].value_int), Field::Position, floats3(v + 1), After::KeepMode);
}

int32_t script_set_object_Rxyz(Variable* v) {
  return place(World(v[0].value_int), Field::Rotation, floats3(v + 1), After::KeepMode);
}

int32_t script_set_Added_xyz(Variable* v) {
  return place(Added(v[0].value_int), Field::Position, floats3(v + 1), After::ModeZero);
}

int32_t script_set_Added_Rxyz(Variable* v) {
  return place(Added(v[0].value_int), Field::Rotation, floats3(v + 1), After::ModeZero);
}

int32_t script_move_object_xyz(Variable* v) { return place_from_vector(World(v[0].value_int), Field::Position, v[1]); }
int32_t script_move_object_rxyz(Variable* v) { return place_from_vector(World(v[0].value_int), Field::Rotation, v[1]); }
int32_t script_move_added_xyz(Variable* v) { return place_from_vector(Added(v[0].value_int), Field::Position, v[1]); }
int32_t script_move_added_rxyz(Variable* v) { return place_from_vector(Added(v[0].value_int), Field::Rotation, v[1]); }

// ---- getters ----

float script_get_object_x(Variable* v) { return component(World(v[0].value_int), Field::Position, 0); }
float script_get_object_y(Variable* v) { return component(World(v[0].value_int), Field::Position, 1); }
float script_get_object_z(Variable* v) { return component(World(v[0].value_int), Field::Position, 2); }
float script_get_object_rx(Variable* v) { return component(World(v[0].value_int), Field::Rotation, 0); }
float script_get_object_ry(Variable* v) { return component(World(v[0].value_int), Field::Rotation, 1); }
float script_get_object_rz(Variable* v) { return component(World(v[0].value_int), Field::Rotation, 2); }
float script_get_added_x(Variable* v) { return component(Added(v[0].value_int), Field::Position, 0); }
float script_get_added_y(Variable* v) { return component(Added(v[0].value_int), Field::Position, 1); }
float script_get_added_z(Variable* v) { return component(Added(v[0].value_int), Field::Position, 2); }
float script_get_added_rx(Variable* v) { return component(Added(v[0].value_int), Field::Rotation, 0); }
float script_get_added_ry(Variable* v) { return component(Added(v[0].value_int), Field::Rotation, 1); }
float script_get_added_rz(Variable* v) { return component(Added(v[0].value_int), Field::Rotation, 2); }

int32_t script_get_object_xyz(Variable* v) { return get_into_vector(World(v[0].value_int), Field::Position, v[1]); }
int32_t script_get_object_rxyz(Variable* v) { return get_into_vector(World(v[0].value_int), Field::Rotation, v[1]); }
int32_t script_get_added_xyz(Variable* v) { return get_into_vector(Added(v[0].value_int), Field::Position, v[1]); }
int32_t script_get_added_rxyz(Variable* v) { return get_into_vector(Added(v[0].value_int), Field::Rotation, v[1]); }
