// Clone records of the current scene: assigning an object, placing,
// flags and visibility, script values, the clone being drawn, and the 64
// clone banks.
//
// Clone numbers (0..16383), object numbers, value indices (0..3) and bank
// numbers (0..63) come from scripts and are checked: out of range, or an
// object slot that holds nothing, answers -1 (-1.0) and changes nothing.
#include <cmath>

#include "foundation/checked.h"
#include "render/api/api.h"
#include "scene/bounds.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/object_rows.h"
#include "scene/builtins/objects_internal.h"
#include "scene/classQOR.h"
#include "scene/clone_banks.h"
#include "scene/draw/draw_frame.h"
#include "script/runtime/registry.h"

using namespace builtins;

namespace builtins {

bool AssignClone(QOR& q, int c, int n, uint8_t type) {
  if (!qor::in_range(c, QOR_MAX_CLONES) || !CloneSource(q, type, n)) return false;
  q.resetClone(c);
  QORClone& r = q.Clones[c];
  r.object = (int16_t)n;
  r.type = type;
  r.drawFlag = 1;
  r.drawnLastFrame = 1;
  if (q.nbClones <= c) q.nbClones = c + 1;
  return true;
}

CObject3D* CloneSource(QOR& q, uint8_t type, int n) {
  const bool world = type == CLONE_WORLD || type == CLONE_WORLD_MORPH;
  const int count = world ? q.nbWorldObjects : q.nbAddedObjects;
  if (!qor::in_range(n, count) || !qor::in_range(n, QOR_MAX_OBJECTS)) return nullptr;
  return world ? q.WorldObjects[n] : q.AddedObjects[n];
}

}  // namespace builtins

namespace {

constexpr int kValues = 4;

QORClone* clone(int c) {
  QOR* s = builtins::ActingScene();
  return s && qor::in_range(c, QOR_MAX_CLONES) ? &s->Clones[c] : nullptr;
}

// The object the clone copies, or null when it copies none that exists.
CObject3D* source(const QORClone& c) { return CloneSource(*builtins::ActingScene(), c.type, c.object); }

CVector floats3(const Variable* v) { return {v[0].value_float, v[1].value_float, v[2].value_float}; }

bool vector_of(Variable& arg, CVector& out) {
  const float* p = VectorArg(arg);
  if (!p) return false;
  out = {p[0], p[1], p[2]};
  return true;
}

bool into_vector(Variable& arg, const CVector& value) {
  float* p = VectorArg(arg);
  if (!p) return false;
  p[0] = value.x, p[1] = value.y, p[2] = value.z;
  return true;
}

// ---- objects and counts ----

int32_t assign(Variable* v, uint8_t type) {
  QOR* s = builtins::ActingScene();
  const int c = v[0].value_int, n = v[1].value_int;
  if (!s || !AssignClone(*s, c, n, type)) return FAILED;
  s->Clones[c].height = CloneSource(*s, type, n)->Radius;
  return DONE;
}

int32_t set_wo(Variable* v) { return assign(v, CLONE_WORLD); }
int32_t set_wo_morph(Variable* v) { return assign(v, CLONE_WORLD_MORPH); }
int32_t set_added(Variable* v) { return assign(v, CLONE_ADDED); }
int32_t set_added_morph(Variable* v) { return assign(v, CLONE_ADDED_MORPH); }

int32_t reset_clones(Variable*) {
  if (!builtins::ActingScene()) return FAILED;
  builtins::ActingScene()->resetClones();
  return DONE;
}

int32_t set_count(Variable* v) {
  const int n = v[0].value_int;
  if (!builtins::ActingScene() || !qor::in_range(n, QOR_MAX_CLONES + 1LL)) return FAILED;
  builtins::ActingScene()->nbClones = n;
  return DONE;
}

int32_t get_wo(Variable* v) {
  const QORClone* c = clone(v[0].value_int);
  return c ? c->object : FAILED;
}

int32_t get_type(Variable* v) {
  const QORClone* c = clone(v[0].value_int);
  return c ? c->type : FAILED;
}

// ---- the clone being drawn ----

int32_t set_temporary_wo(Variable* v) {
  if (!builtins::ActingScene()) return FAILED;
  DrawFrameOf(*builtins::ActingScene()).temporaryCloneWO = v[0].value_int;
  return DONE;
}

int32_t do_not_draw(Variable*) {
  if (!builtins::ActingScene()) return FAILED;
  DrawFrameOf(*builtins::ActingScene()).actualCloneDraw = 0;
  return DONE;
}

int32_t actual_index(Variable*) {
  return builtins::ActingScene() ? DrawFrameOf(*builtins::ActingScene()).actualClone : FAILED;
}

// Coo or Rot of the clone being drawn; refused outside the clone passes.
int32_t actual_field(Variable* v, CVector QORClone::*field) {
  if (!builtins::ActingScene()) return FAILED;
  const QORClone* c = clone(DrawFrameOf(*builtins::ActingScene()).actualClone);
  return c && into_vector(v[0], c->*field) ? DONE : FAILED;
}

int32_t actual_coo(Variable* v) { return actual_field(v, &QORClone::position); }
int32_t actual_rot(Variable* v) { return actual_field(v, &QORClone::rotation); }

// ---- placement ----

int32_t set_field(int c, CVector QORClone::*field, const CVector& value) {
  QORClone* r = clone(c);
  if (!r) return FAILED;
  r->*field = value;
  return DONE;
}

int32_t set_field_v(Variable* v, CVector QORClone::*field) {
  CVector value;
  if (!vector_of(v[1], value)) return FAILED;
  return set_field(v[0].value_int, field, value);
}

int32_t set_position(Variable* v) { return set_field(v[0].value_int, &QORClone::position, floats3(v + 1)); }
int32_t set_position_v(Variable* v) { return set_field_v(v, &QORClone::position); }
int32_t set_rotation(Variable* v) { return set_field(v[0].value_int, &QORClone::rotation, floats3(v + 1)); }
int32_t set_rotation_v(Variable* v) { return set_field_v(v, &QORClone::rotation); }
int32_t set_scale(Variable* v) { return set_field(v[0].value_int, &QORClone::scale, floats3(v + 1)); }

int32_t set_scale_s(Variable* v) {
  const float s = v[1].value_float;
  return set_field(v[0].value_int, &QORClone::scale, {s, s, s});
}

int32_t set_bot(Variable* v, bool scaled) {
  QORClone* c = clone(v[0].value_int);
  CVector p;
  if (!c || !vector_of(v[1], p)) return FAILED;
  c->position = p;
  c->rotation = {0, v[2].value_float, 0};
  if (scaled) c->scale = {v[3].value_float, v[3].value_float, v[3].value_float};
  return DONE;
}

int32_t set_position_bot(Variable* v) { return set_bot(v, false); }
int32_t set_position_bot_scale(Variable* v) { return set_bot(v, true); }

// On the ground: an added object's clone is lowered by the top of its
// vertex box, so that a box standing on y = 0 stands on the given point.
int32_t ground(int n, const CVector& p) {
  QORClone* c = clone(n);
  if (!c) return FAILED;
  float lift = 0.0f;
  if (c->type == CLONE_ADDED)
    if (const CObject3D* o = source(*c)) lift = o->OptMaxi.y;
  c->position = {p.x, p.y - lift, p.z};
  c->onGround = 1;
  return DONE;
}

int32_t set_ground(Variable* v) { return ground(v[0].value_int, floats3(v + 1)); }

int32_t set_ground_v(Variable* v) {
  CVector p;
  return vector_of(v[1], p) ? ground(v[0].value_int, p) : FAILED;
}

int32_t set_height(Variable* v) {
  QORClone* c = clone(v[0].value_int);
  const float h = v[1].value_float;
  if (!c) return FAILED;
  if (h < 0.0f) {
    const CObject3D* o = source(*c);
    if (!o) return FAILED;
    c->height = o->Radius;
  } else {
    c->height = h;
  }
  return DONE;
}

int32_t get_field(Variable* v, CVector QORClone::*field) {
  const QORClone* c = clone(v[0].value_int);
  return c && into_vector(v[1], c->*field) ? DONE : FAILED;
}

int32_t get_position(Variable* v) { return get_field(v, &QORClone::position); }
int32_t get_rotation(Variable* v) { return get_field(v, &QORClone::rotation); }
int32_t get_scale(Variable* v) { return get_field(v, &QORClone::scale); }

float distance_to(Variable* v, bool vertical) {
  const QORClone* c = clone(v[0].value_int);
  CVector cam;
  if (!c || !vector_of(v[2], cam) || !into_vector(v[1], c->position)) return -1.0f;
  const float dx = c->position.x - cam.x, dy = vertical ? c->position.y - cam.y : 0.0f, dz = c->position.z - cam.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

float get_distance(Variable* v) { return distance_to(v, false); }
float get_full_distance(Variable* v) { return distance_to(v, true); }

// ---- flags and visibility ----

template <class Set>
int32_t set_flag(Variable* v, Set set) {
  QORClone* c = clone(v[0].value_int);
  if (!c) return FAILED;
  set(*c, v[1].value_int);
  return DONE;
}

int32_t set_force_draw(Variable* v) {
  return set_flag(v, [](QORClone& c, int x) { c.forceDraw = x; });
}
int32_t set_shadow(Variable* v) {
  return set_flag(v, [](QORClone& c, int x) { c.shadow = (uint8_t)x; });
}
int32_t set_enviro(Variable* v) {
  return set_flag(v, [](QORClone& c, int x) { c.drawEnviro = x != 0; });
}
int32_t set_only_shadow(Variable* v) {
  return set_flag(v, [](QORClone& c, int x) { c.onlyShadow = x == 1; });
}

int32_t get_visible(Variable* v) {
  const QORClone* c = clone(v[0].value_int);
  return c ? c->visible : FAILED;
}

int32_t get_visible_calc(Variable* v) {
  const QORClone* c = clone(v[0].value_int);
  const CObject3D* o = c ? source(*c) : nullptr;
  if (!o) return FAILED;
  return SphereInView(*builtins::ActingScene(), c->position, o->Radius) ? 1 : 0;
}

int32_t get_tag(Variable* v) {
  const QORClone* c = clone(v[0].value_int);
  return c ? c->tag : FAILED;
}

int32_t get_tag_calc(Variable* v) {
  const QORClone* c = clone(v[0].value_int);
  return c ? builtins::ActingScene()->WO_w_added(c->position) : FAILED;
}

// The light that lights the clone: the first static light of the world
// object that holds it (the sun's slot falling to the second), the sun for
// an exterior holder or an added object marked for daylight, else the
// enabled light nearest to it.
int32_t get_light(Variable* v) {
  const QORClone* c = clone(v[0].value_int);
  if (!c) return FAILED;
  QOR& s = *builtins::ActingScene();
  if (c->tag >= 0) {
    const CObject3D* w = World(c->tag);
    if (!w || w->Status != 0) return LIGHT_SUN;
    int l[3];
    ObjectLights(w, l);
    return l[0] == LIGHT_SUN ? l[1] : l[0];
  }
  if (!qor::in_range(c->object, QOR_MAX_OBJECTS)) return FAILED;
  if ((s.AddedStatus2[c->object] & 3) == 2) return LIGHT_SUN;
  return s.RenderApi ? GetCloserLight(s.RenderApi, c->position) : FAILED;
}

// ---- script values ----

// Value v[1] of clone v[0] in one of its tables becomes x.
template <class T>
int32_t put_value(Variable* v, T (QORClone::*table)[kValues], T x) {
  QORClone* c = clone(v[0].value_int);
  T* slot = c ? qor::slot(c->*table, v[1].value_int) : nullptr;
  if (!slot) return FAILED;
  *slot = x;
  return DONE;
}

// Value v[1] of clone v[0] in one of its tables, 0 outside them.
template <class T>
T value_of(Variable* v, T (QORClone::*table)[kValues]) {
  const QORClone* c = clone(v[0].value_int);
  return c && qor::in_range(v[1].value_int, kValues) ? (c->*table)[v[1].value_int] : T(0);
}

int32_t set_value(Variable* v) { return put_value(v, &QORClone::values, v[2].value_int); }
int32_t get_value(Variable* v) { return value_of(v, &QORClone::values); }
int32_t set_float_value(Variable* v) { return put_value(v, &QORClone::floatValues, v[2].value_float); }
float get_float_value(Variable* v) { return value_of(v, &QORClone::floatValues); }

int32_t set_param(Variable* v) {
  return set_flag(v, [](QORClone& c, int x) { c.param = x; });
}

int32_t get_param(Variable* v) {
  const QORClone* c = clone(v[0].value_int);
  return c ? c->param : FAILED;
}

// ---- banks ----

int32_t bank_set(Variable* v) {
  return builtins::ActingScene() && CloneBankSet(*builtins::ActingScene(), v[0].value_int) ? DONE : FAILED;
}
int32_t bank_get(Variable* v) {
  return builtins::ActingScene() && CloneBankGet(*builtins::ActingScene(), v[0].value_int) ? DONE : FAILED;
}
int32_t bank_free(Variable* v) { return CloneBankFree(v[0].value_int) ? DONE : FAILED; }

using qor::registry_rows::as_float;
using qor::registry_rows::as_int;
using IntRow = qor::registry::BuiltinRow<IntCallback>;
using FloatRow = qor::registry::BuiltinRow<FloatCallback>;

constexpr IntRow kIntRows[] = {
    {"setCloneWO", as_int<set_wo>},
    {"setCloneWOAsMorph", as_int<set_wo_morph>},
    {"setCloneWOAsAdditionnal", as_int<set_added>},
    {"setCloneWOAddedAsMorph", as_int<set_added_morph>},
    {"resetClones", as_int<reset_clones>},
    {"setNBClones", as_int<set_count>},
    {"getCloneWO", as_int<get_wo>},
    {"getCloneType", as_int<get_type>},
    {"setTemporaryCloneWO", as_int<set_temporary_wo>},
    {"actualCloneDoNotDraw", as_int<do_not_draw>},
    {"getActualCloneIndex", as_int<actual_index>},
    {"getActualCloneCoo", as_int<actual_coo>},
    {"getActualCloneRot", as_int<actual_rot>},
    {"setClonePosition", as_int<set_position>},
    {"setClonePositionV", as_int<set_position_v>},
    {"setClonePositionBOT", as_int<set_position_bot>},
    {"setClonePositionBOTScale", as_int<set_position_bot_scale>},
    {"setClonePositionGround", as_int<set_ground>},
    {"setClonePositionGroundV", as_int<set_ground_v>},
    {"setCloneRotation", as_int<set_rotation>},
    {"setCloneRotationV", as_int<set_rotation_v>},
    {"setCloneScale", as_int<set_scale>},
    {"setCloneScaleS", as_int<set_scale_s>},
    {"setCloneHeight", as_int<set_height>},
    {"getClonePosition", as_int<get_position>},
    {"getCloneRotation", as_int<get_rotation>},
    {"getCloneScale", as_int<get_scale>},
    {"setCloneForceDraw", as_int<set_force_draw>},
    {"setCloneShadow", as_int<set_shadow>},
    {"setCloneDrawEnviro", as_int<set_enviro>},
    {"setCloneOnlyShadow", as_int<set_only_shadow>},
    {"getCloneVisible", as_int<get_visible>},
    {"getCloneVisibleCalc", as_int<get_visible_calc>},
    {"getCloneTag", as_int<get_tag>},
    {"getCloneTagCalc", as_int<get_tag_calc>},
    {"getCloneLight", as_int<get_light>},
    {"setCloneValue", as_int<set_value>},
    {"getCloneValue", as_int<get_value>},
    {"setCloneFloatValue", as_int<set_float_value>},
    {"setCloneParam", as_int<set_param>},
    {"getCloneParam", as_int<get_param>},
    {"bankClonesSet", as_int<bank_set>},
    {"bankClonesGet", as_int<bank_get>},
    {"bankClonesFree", as_int<bank_free>},
};

constexpr FloatRow kFloatRows[] = {
    {"getClonePositionDistance", as_float<get_distance>},
    {"getClonePositionFullDistance", as_float<get_full_distance>},
    {"getCloneFloatValue", as_float<get_float_value>},
};

}  // namespace

void ObjectClonesInstall() {
  qor::registry::bind_builtins(kIntRows);
  qor::registry::bind_builtins(kFloatRows);
}
