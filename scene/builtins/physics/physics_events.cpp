// Built-ins over the contact events of an environment's last step (did
// anything hit the static world or another prop hard, did this prop touch
// that one, and where), the rest state of props, immediate overlap tests
// without a step, the wake-up of the props touching one, and the impact
// threshold and collision envelope. Prop and clone numbers are turned into
// body-table indices where the rows say so (-1 when the prop is not in the
// world). An environment, prop or clone number outside its table answers
// -1 (-1.0 for the Wo family, whose "none" is -666.0) and changes nothing;
// an empty environment answers 0 (-666.0).
#include <cmath>
#include <vector>

#include "physics/body.h"
#include "physics/motion.h"
#include "physics/world.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/physics/physics_builtins.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "script/runtime/builtin_kit.h"
#include "script/runtime/registry.h"

using namespace builtins;

namespace {

constexpr float kNone = -666.0f;


bool env_number(int k) { return k >= 0 && k < QOR_MAX_OBJECTS; }
bool prop_number(int n) { return n >= 0 && n < ActiveScene().nbAddedObjects && n < QOR_MAX_OBJECTS; }
bool clone_number(int n) { return n >= 0 && n < QOR_MAX_CLONES; }


CPhysicBody* prop_body(int n) {
  const CObject3D* o = ActiveScene().AddedObjects[n];
  return o ? static_cast<CPhysicBody*>(o->Physic.Extra) : nullptr;
}
CPhysicBody* clone_body(int n) { return static_cast<CPhysicBody*>(ActiveScene().Clones[n].body); }

bool impact(const PhysicEvent& e) { return e.normalSpeed < -(SEUIL_VREL_SOUND * K_SEUIL_VREL); }
bool with_world(const PhysicEvent& e) { return (e.kind & ~1) == 2; }
bool between_bodies(const PhysicEvent& e) { return e.kind == EVENT_BODY; }

// Whether some event of env's last step passes `test`; 0 for an empty
// environment, -1 for a bad number.
template <class F>
int32_t any_event(int env, F&& test) {
  if (!env_number(env)) return FAILED;
  const CPhysic* w = PhysicsWorld(env);
  if (!w) return 0;
  for (const PhysicEvent& e : w->eventList)
    if (test(e)) return 1;
  return 0;
}

int32_t script_get_events_physic_env(Variable* v) {
  return any_event(v[0].value_int, [](const PhysicEvent& e) { return with_world(e) && impact(e); });
}
int32_t script_get_events_physic_obj(Variable* v) {
  return any_event(v[0].value_int, [](const PhysicEvent& e) { return between_bodies(e) && impact(e); });
}

// The body index of a prop (clone prop with `clone`) in env's world; -1
// when it is not there. False for a bad number.
bool translate(int env, int n, bool clone, int& index) {
  if (!env_number(env) || !(clone ? clone_number(n) : prop_number(n))) return false;
  index = PhysicArrayInd(PhysicsWorld(env), clone ? clone_body(n) : prop_body(n));
  return true;
}

template <bool Clone>
int32_t touched_world(Variable* v) {
  int a;
  if (!translate(v[0].value_int, v[1].value_int, Clone, a)) return FAILED;
  return any_event(v[0].value_int, [a](const PhysicEvent& e) { return with_world(e) && e.body == a; });
}

template <bool Clone>
int32_t touched_bodies(Variable* v) {
  int a;
  if (!translate(v[0].value_int, v[1].value_int, Clone, a)) return FAILED;
  return any_event(v[0].value_int,
                   [a](const PhysicEvent& e) { return between_bodies(e) && (e.body == a || e.other == a); });
}

bool joins(const PhysicEvent& e, int a, int b) {
  return between_bodies(e) && ((e.body == a && e.other == b) || (e.body == b && e.other == a));
}

template <bool Clone>
int32_t touched_each_other(Variable* v) {
  int a, b;
  if (!translate(v[0].value_int, v[1].value_int, Clone, a) || !translate(v[0].value_int, v[2].value_int, Clone, b))
    return FAILED;
  return any_event(v[0].value_int, [a, b](const PhysicEvent& e) { return joins(e, a, b); });
}

// The mean point of the matching events into p; p unchanged when none
// matches (no mean of nothing).
template <class F>
int32_t mean_point(int env, float* p, F&& test) {
  if (!env_number(env) || !p) return FAILED;
  const CPhysic* w = PhysicsWorld(env);
  if (!w) return 0;
  CVector sum{0, 0, 0};
  int count = 0;
  for (const PhysicEvent& e : w->eventList)
    if (test(e)) {
      sum += e.point;
      count++;
    }
  if (count == 0) return 0;
  const CVector m = sum * (1.0f / (float)count);
  p[0] = m.x, p[1] = m.y, p[2] = m.z;
  return 0;
}

// The prop's number as the event indices, or translated for clones.
template <bool Clone>
bool index_of(int env, int n, int& index) {
  if (Clone) return translate(env, n, true, index);
  index = n;
  return env_number(env);
}

template <bool Clone>
int32_t where_world(Variable* v) {
  int a;
  if (!index_of<Clone>(v[0].value_int, v[1].value_int, a)) return FAILED;
  return mean_point(v[0].value_int, VectorArg(v[2]), [a](const PhysicEvent& e) { return with_world(e) && e.body == a; });
}

template <bool Clone>
int32_t where_bodies(Variable* v) {
  int a;
  if (!index_of<Clone>(v[0].value_int, v[1].value_int, a)) return FAILED;
  return mean_point(v[0].value_int, VectorArg(v[2]),
                    [a](const PhysicEvent& e) { return between_bodies(e) && (e.body == a || e.other == a); });
}

template <bool Clone>
int32_t where_each_other(Variable* v) {
  int a, b;
  if (!index_of<Clone>(v[0].value_int, v[1].value_int, a) || !index_of<Clone>(v[0].value_int, v[2].value_int, b))
    return FAILED;
  return mean_point(v[0].value_int, VectorArg(v[3]), [a, b](const PhysicEvent& e) { return joins(e, a, b); });
}

// The mean |vrel| of the impacts of body index wo passing `kind`, their
// mean point into CollisionPoint; -666.0 when there is none.
template <class F>
float wo_impacts(int env, int wo, F&& kind) {
  if (!env_number(env)) return -1.0f;
  const CPhysic* w = PhysicsWorld(env);
  if (!w) return kNone;
  CVector sum{0, 0, 0};
  float speed = 0;
  int count = 0;
  for (const PhysicEvent& e : w->eventList)
    if (kind(e) && impact(e) && e.body == wo) {
      sum += e.point;
      speed += std::fabs(e.normalSpeed);
      count++;
    }
  if (count == 0) return kNone;
  CollisionPoint = sum * (1.0f / (float)count);
  return speed / (float)count;
}

float script_get_events_physic_casewo(Variable* v) {
  return wo_impacts(v[0].value_int, v[1].value_int, with_world);
}
float script_get_events_physic_casewoall(Variable* v) {
  return wo_impacts(v[0].value_int, v[1].value_int, [](const PhysicEvent&) { return true; });
}
float script_get_events_physic_casewo_objs(Variable* v) {
  return wo_impacts(v[0].value_int, v[1].value_int, between_bodies);
}

int32_t script_isstaticadd(Variable* v) {
  if (!prop_number(v[0].value_int)) return FAILED;
  const CPhysicBody* b = prop_body(v[0].value_int);
  return b ? b->resting : 0;
}
int32_t script_isstaticclone(Variable* v) {
  if (!clone_number(v[0].value_int)) return FAILED;
  const CPhysicBody* b = clone_body(v[0].value_int);
  return b ? b->resting : 0;
}

// A body's matrices, world inertia and (a moving mesh shape) its placed
// faces made current for a test outside a step.
void calc_prop(CPhysicBody& b) {
  RefreshMatrices(b);
  if (b.shape == SHAPE_MESH && !b.resting && b.mesh) {
    CObject3D* o = b.mesh;
    o->Calculate(&b.worldMatrix, &b.rotationMatrix);
    for (int f = 0; f < o->nFaces; f++) {
      CFace& fc = o->Faces[f];
      if (fc.v0 && fc.v1 && fc.v2) fc.colCenter = (fc.v0->Calc + fc.v1->Calc + fc.v2->Calc) * 0.33333334f;
    }
  }
}

// The world of env ready for an immediate test of body index i: no step
// of it runs on a job, the body current. Null for none.
CPhysic* ready_world(int env, int i) {
  CPhysic* w = PhysicsWorld(env);
  if (!w || i < 0) return nullptr;
  w->WaitStep();
  calc_prop(*w->bodies[i]);
  return w;
}

int32_t script_prop_colliding_prop(Variable* v) {
  int a, b;
  if (!translate(v[0].value_int, v[1].value_int, false, a) || !translate(v[0].value_int, v[2].value_int, false, b))
    return FAILED;
  CPhysic* w = ready_world(v[0].value_int, a);
  if (!w || b < 0 || a == b) return 0;
  calc_prop(*w->bodies[b]);
  w->TakeSnapshot();
  return w->IsObj1CollidingObj2(a, b, 0, 0) ? 1 : 0;
}

int32_t script_prop_colliding_objs(Variable* v) {
  int a;
  if (!translate(v[0].value_int, v[1].value_int, false, a)) return FAILED;
  CPhysic* w = ready_world(v[0].value_int, a);
  if (!w) return 0;
  for (int j = 0; j < w->bodyCount; j++) {
    if (j == a || !w->bodies[j]) continue;
    calc_prop(*w->bodies[j]);
  }
  w->TakeSnapshot();
  for (int j = 0; j < w->bodyCount; j++)
    if (j != a && w->bodies[j] && w->IsObj1CollidingObj2(a, j, 0, 0)) return 1;
  return 0;
}

int32_t script_prop_colliding_env(Variable* v) {
  int a;
  if (!translate(v[0].value_int, v[1].value_int, false, a)) return FAILED;
  CPhysic* w = ready_world(v[0].value_int, a);
  if (!w) return 0;
  w->TakeSnapshot();
  for (int m = 0; m < w->meshCount && m < PHYSIC_MAX_MESHES; m++)
    if (w->IsObjCollidingMesh(a, m, 0, 0) == 1) return 1;
  return 0;
}

// The bodies that touched body index n in the last step set moving with
// the world's gravity, from rest where they stand.
int32_t script_prop_dynamic_gravity_objs(Variable* v) {
  const int env = v[0].value_int, n = v[1].value_int;
  if (!env_number(env)) return FAILED;
  CPhysic* w = PhysicsWorld(env);
  if (!w || w->eventList.empty()) return 1;
  std::vector<uint8_t> marked((size_t)w->bodyCount, 0);
  for (const PhysicEvent& e : w->eventList) {
    if (!between_bodies(e) || (e.body != n && e.other != n)) continue;
    for (int k : {e.body, e.other})
      if (k >= 0 && k < w->bodyCount) marked[(size_t)k] = 1;
  }
  for (int i = 0; i < w->bodyCount; i++) {
    if (!marked[(size_t)i] || i == n || !w->bodies[i]) continue;
    CPhysicBody& b = *w->bodies[i];
    b.ownForce = 0;
    b.force = {0, b.mass * 9.81f, 0};
    b.previousPosition = b.position;
    b.velocity = b.angularVelocity = {0, 0, 0};
    b.resting = 0;
    b.staticCountdown = STATIC_METHOD_VALUE + 1;
  }
  return 1;
}

int32_t script_set_events_param(Variable* v) {
  if (!std::isfinite(v[0].value_float)) return FAILED;
  K_SEUIL_VREL = v[0].value_float;
  return DONE;
}

int32_t script_collision_enveloppe(Variable* v) {
  if (!std::isfinite(v[0].value_float)) return FAILED;
  COEF_ENVELOPPE = v[0].value_float;
  return DONE;
}

using qor::registry_rows::as_float;
using qor::registry_rows::as_int;
using IntRow = qor::registry::BuiltinRow<IntCallback>;
using FloatRow = qor::registry::BuiltinRow<FloatCallback>;

constexpr IntRow kIntRows[] = {
    {"testCollisionEnv", as_int<script_get_events_physic_env>},
    {"testCollisionObjs", as_int<script_get_events_physic_obj>},
    {"testCollisionPropEnv", as_int<touched_world<false>>},
    {"testCollisionPropObjs", as_int<touched_bodies<false>>},
    {"testCollisionPropProp", as_int<touched_each_other<false>>},
    {"testCollisionCloneEnv", as_int<touched_world<true>>},
    {"testCollisionCloneObjs", as_int<touched_bodies<true>>},
    {"testCollisionCloneClone", as_int<touched_each_other<true>>},
    {"getCollisionPropEnv", as_int<where_world<false>>},
    {"getCollisionPropObjs", as_int<where_bodies<false>>},
    {"getCollisionPropProp", as_int<where_each_other<false>>},
    {"getCollisionCloneEnv", as_int<where_world<true>>},
    {"getCollisionCloneObjs", as_int<where_bodies<true>>},
    {"getCollisionCloneClone", as_int<where_each_other<true>>},
    {"testStaticProp", as_int<script_isstaticadd>},
    {"testStaticClone", as_int<script_isstaticclone>},
    {"isPropCollidingProp", as_int<script_prop_colliding_prop>},
    {"isPropCollidingObjs", as_int<script_prop_colliding_objs>},
    {"isPropCollidingEnv", as_int<script_prop_colliding_env>},
    {"propDynamicCollidingObjs", as_int<script_prop_dynamic_gravity_objs>},
    {"setCollisionLimit", as_int<script_set_events_param>},
    {"setCollisionEnveloppe", as_int<script_collision_enveloppe>},
};

constexpr FloatRow kFloatRows[] = {
    {"testCollisionEnvWo", as_float<script_get_events_physic_casewo>},
    {"testCollisionWo", as_float<script_get_events_physic_casewoall>},
    {"testCollisionObjsWo", as_float<script_get_events_physic_casewo_objs>},
};

}  // namespace

void PhysicsEventBuiltinsInstall() {
  qor::registry::bind_builtins(kIntRows);
  qor::registry::bind_builtins(kFloatRows);
}
