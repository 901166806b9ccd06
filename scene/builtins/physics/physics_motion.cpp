// Built-ins of a prop's motion for the three kinds of prop (an added
// object's, a clone's, an impostor record's): at rest, moving with or
// without gravity, a constant force (at a point, or a push that can turn
// it), velocities, mass and restitution, its placement, a description, its
// collisions with other props and the fluid settings. A force set here
// acts at every step in place of the world's gravity until another row
// replaces it. A number outside its table or a non-finite value answers -1
// (-1.0 for the mass) and changes nothing; a slot without prop answers 0
// (0.0) and changes nothing.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "foundation/textbuf.h"
#include "physics/body.h"
#include "physics/world.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/physics/physics_builtins.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "script/runtime/builtin_kit.h"
#include "script/runtime/registry.h"

using namespace builtins;

namespace {

constexpr float kDegrees = 57.295776f;
constexpr float kGravity = 9.81f;


enum Kind { PROP, CLONE, IMPOSTOR };

bool number_ok(Kind k, int n) {
  const QOR& s = ActiveScene();
  switch (k) {
    case PROP: return n >= 0 && n < s.nbAddedObjects && n < QOR_MAX_OBJECTS;
    case CLONE: return n >= 0 && n < QOR_MAX_CLONES;
    case IMPOSTOR: return n >= 0 && n < QOR_MAX_OBJECTS;
  }
  return false;
}

// The prop of number n of kind k; null when there is none (or n is bad).
CPhysicBody* body(Kind k, int n) {
  if (!number_ok(k, n)) return nullptr;
  QOR& s = ActiveScene();
  switch (k) {
    case PROP: return s.AddedObjects[n] ? static_cast<CPhysicBody*>(s.AddedObjects[n]->Physic.Extra) : nullptr;
    case CLONE: return static_cast<CPhysicBody*>(s.Clones[n].body);
    case IMPOSTOR: {
      const QORImpostorClone* r = s.Impostors[n];
      return r && r->body ? static_cast<CPhysicBody*>(r->body->Extra) : nullptr;
    }
  }
  return nullptr;
}

bool finite3(float x, float y, float z) { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

// Runs f on the prop: -1 for a bad number, 0 (nothing) without a prop.
template <class F>
int32_t on_prop(Kind k, int n, F&& f) {
  if (!number_ok(k, n)) return FAILED;
  if (CPhysicBody* b = body(k, n)) f(*b);
  return DONE;
}

// Moving, put to rest after `delay` slow sub-steps. A step's first sub-step
// runs before the step's forces are on (as the world's own wake-up, it
// does not count), so a count of 1 would stop a prop that starts from
// rest before anything moves it.
void wake(CPhysicBody& b, int delay) {
  b.resting = 0;
  b.staticCountdown = delay < INT32_MAX ? delay + 1 : delay;
}

// A constant force of the prop's own, at `offset` from its centre.
void own_force(CPhysicBody& b, const CVector& f, const CVector& offset, int delay) {
  b.ownForce = 1;
  b.constantForce = b.force = f;
  b.forceOffset = offset;
  wake(b, delay);
}

template <Kind K>
int32_t statique(Variable* v) {
  return on_prop(K, v[0].value_int, [](CPhysicBody& b) {
    b.resting = 1;
    b.velocity = b.angularVelocity = {0, 0, 0};
  });
}

// Moving without the world's gravity: a force of the prop's own set before
// stays (none at first); an impostor keeps its velocities.
template <Kind K>
int32_t dynamic_no_gravity(Variable* v) {
  return on_prop(K, v[0].value_int, [](CPhysicBody& b) {
    if (!b.ownForce) b.constantForce = b.forceOffset = {0, 0, 0};
    b.ownForce = 1;
    b.force = b.constantForce;
    wake(b, STATIC_METHOD_VALUE);
    if (K != IMPOSTOR) b.velocity = b.angularVelocity = {0, 0, 0};
  });
}

int32_t gravity_with(Kind k, int n, int delay) {
  return on_prop(k, n, [k, delay](CPhysicBody& b) {
    own_force(b, {0, kGravity * b.mass, 0}, k == IMPOSTOR ? CVector{0, 1, 0} : CVector{0, 0, 0}, delay);
    if (k != IMPOSTOR) b.velocity = b.angularVelocity = {0, 0, 0};
  });
}

template <Kind K>
int32_t dynamic(Variable* v) {
  return gravity_with(K, v[0].value_int, STATIC_METHOD_VALUE);
}

int32_t script_prop_dynamic_gravity_wait(Variable* v) { return gravity_with(PROP, v[0].value_int, v[1].value_int); }

// An acceleration times the mass, at the centre.
template <Kind K>
int32_t set_force(Variable* v) {
  const float x = v[1].value_float, y = v[2].value_float, z = v[3].value_float;
  if (!finite3(x, y, z)) return FAILED;
  return on_prop(K, v[0].value_int,
                 [&](CPhysicBody& b) { own_force(b, CVector{x, y, z} * b.mass, {0, 0, 0}, STATIC_METHOD_VALUE); });
}

int32_t script_prop_set_force_push(Variable* v) {
  const float* p = VectorArg(v[1]);
  const float* f = VectorArg(v[2]);
  if (!p || !f || !finite3(p[0], p[1], p[2]) || !finite3(f[0], f[1], f[2])) return FAILED;
  return on_prop(PROP, v[0].value_int, [&](CPhysicBody& b) {
    own_force(b, CVector{f[0], f[1], f[2]} * b.mass, {p[0], p[1], p[2]}, STATIC_METHOD_VALUE);
  });
}

// A push along d of 9.81 x mass x d, on the point of the prop's sphere
// facing it; a push of no direction is none.
template <Kind K>
int32_t push(Variable* v) {
  const CVector d{v[1].value_float, v[2].value_float, v[3].value_float};
  if (!finite3(d.x, d.y, d.z)) return FAILED;
  const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  if (!number_ok(K, v[0].value_int)) return FAILED;
  if (!(len > 0) || !std::isfinite(len)) return DONE;
  return on_prop(K, v[0].value_int, [&](CPhysicBody& b) {
    own_force(b, d * (kGravity * b.mass), d * (-b.radius / len), STATIC_METHOD_VALUE);
  });
}

template <Kind K, CVector CPhysicBody::*Field>
int32_t set_vector(Variable* v) {
  const float* p = VectorArg(v[1]);
  if (!p || !finite3(p[0], p[1], p[2])) return FAILED;
  return on_prop(K, v[0].value_int, [p](CPhysicBody& b) {
    b.resting = 0;
    b.*Field = {p[0], p[1], p[2]};
  });
}

template <Kind K, CVector CPhysicBody::*Field>
int32_t get_vector(Variable* v) {
  float* p = VectorArg(v[1]);
  if (!p) return FAILED;
  return on_prop(K, v[0].value_int, [p](CPhysicBody& b) {
    const CVector& x = b.*Field;
    p[0] = x.x, p[1] = x.y, p[2] = x.z;
  });
}

template <Kind K>
int32_t set_mass(Variable* v) {
  const float m = v[1].value_float;
  if (!std::isfinite(m) || !(m > 0) || !std::isfinite(K_MUL_MASS * m)) return FAILED;
  return on_prop(K, v[0].value_int, [m](CPhysicBody& b) {
    b.SetMass(K_MUL_MASS * m);
    b.SetRestitution(OBJ_RESPONSE);
    b.ResetWoQ();
    b.InertiaTensor();
  });
}

template <Kind K>
float get_mass(Variable* v) {
  if (!number_ok(K, v[0].value_int)) return -1.0f;
  const CPhysicBody* b = body(K, v[0].value_int);
  return b ? b->mass : 0.0f;
}

template <Kind K>
int32_t set_restitution(Variable* v) {
  const float r = v[1].value_float;
  if (!std::isfinite(r)) return FAILED;
  return on_prop(K, v[0].value_int, [r](CPhysicBody& b) {
    b.SetRestitution(r);
    b.ResetWoQ();
    b.InertiaTensor();
  });
}

// Where the prop stands and how it is turned (degrees); 1 at rest, 0
// moving; zeros and 0 without a prop.
template <Kind K>
int32_t placement(Variable* v) {
  float* p = VectorArg(v[1]);
  float* r = VectorArg(v[2]);
  if (!p || !r || !number_ok(K, v[0].value_int)) return FAILED;
  const CPhysicBody* b = body(K, v[0].value_int);
  if (!b) {
    for (int k = 0; k < 3; k++) p[k] = r[k] = 0;
    return 0;
  }
  const CMatrix M = b->ActualMatrix();
  const CVector t = M.getTranslation();
  float x, y, z;
  M.Eulers(&x, &y, &z);
  p[0] = t.x, p[1] = t.y, p[2] = t.z;
  r[0] = x * kDegrees, r[1] = y * kDegrees, r[2] = z * kDegrees;
  return b->resting ? 1 : 0;
}

int32_t text_room(const Variable& v) {
  if (!v.text) return 0;
  return v.length > 0 ? v.length : (int32_t)std::strlen(v.text) + 1;
}

// The impostor's prop described, cut to the text's room.
int32_t script_imp_getnfo(Variable* v) {
  const int32_t room = text_room(v[1]);
  if (!number_ok(IMPOSTOR, v[0].value_int) || room <= 0) return FAILED;
  const CPhysicBody* b = body(IMPOSTOR, v[0].value_int);
  if (!b) return DONE;
  qor::str_format(v[1].text, (size_t)room,
                  "pos: %3.3f %3.3f %3.3f v: %3.3f %3.3f %3.3f w: %3.3f %3.3f %3.3f / %d / m: %3.3f -> %s", b->position.x,
                  b->position.y, b->position.z, b->velocity.x, b->velocity.y, b->velocity.z, b->angularVelocity.x,
                  b->angularVelocity.y, b->angularVelocity.z, b->staticCountdown, b->mass,
                  b->resting ? "STATIC" : "MOVING");
  return DONE;
}

// 1 lets the prop collide with other props; anything else stops that.
int32_t script_prop_nocolliding(Variable* v) {
  const int on = v[1].value_int;
  return on_prop(PROP, v[0].value_int, [on](CPhysicBody& b) { b.ignoreBodies = on == 1 ? 0 : 1; });
}

int32_t script_prop_fluid(Variable* v) {
  const float visco = v[1].value_float, temp = v[2].value_float;
  if (!std::isfinite(visco) || !std::isfinite(temp)) return FAILED;
  return on_prop(PROP, v[0].value_int, [=](CPhysicBody& b) {
    b.fluidBody = 1;
    b.fluidViscosity = visco;
    b.temperature = temp;
  });
}

int32_t script_env_params_fluid(Variable* v) {
  const int wo = v[0].value_int;
  const float visco = v[1].value_float, temp = v[2].value_float, dist = v[3].value_float;
  if (wo < 0 || wo >= QOR_MAX_OBJECTS || !finite3(visco, temp, dist)) return FAILED;
  if (CPhysic* w = ActiveScene().PhysicEnvironments[wo]) {
    w->fluidViscosity = visco;
    w->fluidTemperature = temp;
    w->fluidDistance = dist;
  }
  return DONE;
}

using qor::registry_rows::as_float;
using qor::registry_rows::as_int;
using IntRow = qor::registry::BuiltinRow<IntCallback>;
using FloatRow = qor::registry::BuiltinRow<FloatCallback>;

constexpr IntRow kIntRows[] = {
    {"propStatique", as_int<statique<PROP>>},
    {"cloneStatique", as_int<statique<CLONE>>},
    {"impostorStatique", as_int<statique<IMPOSTOR>>},
    {"propDynamicNoGravity", as_int<dynamic_no_gravity<PROP>>},
    {"cloneDynamicNoGravity", as_int<dynamic_no_gravity<CLONE>>},
    {"impostorDynamicNoGravity", as_int<dynamic_no_gravity<IMPOSTOR>>},
    {"propDynamic", as_int<dynamic<PROP>>},
    {"cloneDynamic", as_int<dynamic<CLONE>>},
    {"impostorDynamic", as_int<dynamic<IMPOSTOR>>},
    {"propDynamicWait", as_int<script_prop_dynamic_gravity_wait>},
    {"propSetForce", as_int<set_force<PROP>>},
    {"cloneSetForce", as_int<set_force<CLONE>>},
    {"setPropForce", as_int<script_prop_set_force_push>},
    {"propDynamicPush", as_int<push<PROP>>},
    {"cloneDynamicPush", as_int<push<CLONE>>},
    {"cloneSetVelocity", as_int<set_vector<CLONE, &CPhysicBody::velocity>>},
    {"impostorSetVelocity", as_int<set_vector<IMPOSTOR, &CPhysicBody::velocity>>},
    {"cloneGetVelocity", as_int<get_vector<CLONE, &CPhysicBody::velocity>>},
    {"impostorGetVelocity", as_int<get_vector<IMPOSTOR, &CPhysicBody::velocity>>},
    {"cloneSetOmega", as_int<set_vector<CLONE, &CPhysicBody::angularVelocity>>},
    {"impostorSetOmega", as_int<set_vector<IMPOSTOR, &CPhysicBody::angularVelocity>>},
    {"cloneGetOmega", as_int<get_vector<CLONE, &CPhysicBody::angularVelocity>>},
    {"impostorGetOmega", as_int<get_vector<IMPOSTOR, &CPhysicBody::angularVelocity>>},
    {"propSetMass", as_int<set_mass<PROP>>},
    {"cloneSetMass", as_int<set_mass<CLONE>>},
    {"propSetRestitution", as_int<set_restitution<PROP>>},
    {"cloneSetRestitution", as_int<set_restitution<CLONE>>},
    {"propGet", as_int<placement<PROP>>},
    {"propCloneGet", as_int<placement<CLONE>>},
    {"impostorGet", as_int<placement<IMPOSTOR>>},
    {"impostorGetInfos", as_int<script_imp_getnfo>},
    {"propColliding", as_int<script_prop_nocolliding>},
    {"propFluid", as_int<script_prop_fluid>},
    {"setEnvParamsFluid", as_int<script_env_params_fluid>},
};

constexpr FloatRow kFloatRows[] = {
    {"propGetMass", as_float<get_mass<PROP>>},
    {"cloneGetMass", as_float<get_mass<CLONE>>},
};

}  // namespace

void PhysicsMotionBuiltinsInstall() {
  qor::registry::bind_builtins(kIntRows);
  qor::registry::bind_builtins(kFloatRows);
}
