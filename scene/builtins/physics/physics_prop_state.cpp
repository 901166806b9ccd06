// Built-ins of a prop's motion state (the body of added object n): its
// position, orientation (Euler degrees), velocity, angular velocity, force
// and matrices, and delProp, which takes a prop out of its environment and
// leaves its object where the physics left it. An object outside its
// table, a vector or matrix argument without room or a non-finite value
// answers -1 and changes nothing; an object without prop answers 0 and
// changes nothing (getPropVitesseNorm: -1.0).
#include <cmath>

#include "physics/body.h"
#include "physics/world.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/physics/physics_builtins.h"
#include "scene/classQOR.h"
#include "script/runtime/builtin_kit.h"
#include "script/runtime/registry.h"

using namespace builtins;

namespace {

constexpr float kDegrees = 57.295776f;

bool added_number(int n) {
  const QOR* s = builtins::ActingScene();
  return s && n >= 0 && n < s->nbAddedObjects && n < QOR_MAX_OBJECTS;
}

CPhysicBody* prop(int n) {
  CObject3D* o = Added(n);
  return o ? static_cast<CPhysicBody*>(o->Physic.Extra) : nullptr;
}

bool finite_vector(const float* p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

// A vector written into a prop field.
int32_t set_vector(Variable* v, CVector CPhysicBody::*field) {
  const float* p = VectorArg(v[1]);
  if (!added_number(v[0].value_int) || !p || !finite_vector(p)) return FAILED;
  if (CPhysicBody* b = prop(v[0].value_int)) b->*field = {p[0], p[1], p[2]};
  return DONE;
}

int32_t get_vector(Variable* v, CVector CPhysicBody::*field) {
  float* p = VectorArg(v[1]);
  if (!added_number(v[0].value_int) || !p) return FAILED;
  if (const CPhysicBody* b = prop(v[0].value_int)) {
    const CVector& x = b->*field;
    p[0] = x.x;
    p[1] = x.y;
    p[2] = x.z;
  }
  return DONE;
}

int32_t get_matrix(Variable* v, CMatrix (CPhysicBody::*which)() const) {
  float* m = MatrixArg(v[1]);
  if (!added_number(v[0].value_int) || !m) return FAILED;
  if (const CPhysicBody* b = prop(v[0].value_int)) ToScript((b->*which)(), m);
  return DONE;
}

int32_t script_set_prop_position(Variable* v) { return set_vector(v, &CPhysicBody::position); }
int32_t script_set_prop_vitesse(Variable* v) { return set_vector(v, &CPhysicBody::velocity); }
int32_t script_set_prop_angularvelocity(Variable* v) { return set_vector(v, &CPhysicBody::angularVelocity); }
int32_t script_get_prop_position(Variable* v) { return get_vector(v, &CPhysicBody::position); }
int32_t script_get_prop_vitesse(Variable* v) { return get_vector(v, &CPhysicBody::velocity); }
int32_t script_get_prop_force(Variable* v) { return get_vector(v, &CPhysicBody::force); }
int32_t script_get_prop_angularvelocity(Variable* v) { return get_vector(v, &CPhysicBody::angularVelocity); }
int32_t script_get_prop_matrix(Variable* v) { return get_matrix(v, &CPhysicBody::ActualMatrix); }
int32_t script_get_prop_matrix_orientation(Variable* v) {
  return get_matrix(v, &CPhysicBody::ActualOrientationMatrix);
}

int32_t script_set_prop_orientation(Variable* v) {
  const float* p = VectorArg(v[1]);
  if (!added_number(v[0].value_int) || !p || !finite_vector(p)) return FAILED;
  if (CPhysicBody* b = prop(v[0].value_int)) {
    b->orientation.Id();
    b->orientation.SetEuler(p[0], p[1], p[2]);
  }
  return DONE;
}

int32_t script_get_prop_orientation(Variable* v) {
  float* p = VectorArg(v[1]);
  if (!added_number(v[0].value_int) || !p) return FAILED;
  if (const CPhysicBody* b = prop(v[0].value_int)) {
    float x, y, z;
    b->ActualOrientationMatrix().Eulers(&x, &y, &z);
    p[0] = x * kDegrees;
    p[1] = y * kDegrees;
    p[2] = z * kDegrees;
  }
  return DONE;
}

float script_get_prop_vitesse_norm(Variable* v) {
  const CPhysicBody* b = added_number(v[0].value_int) ? prop(v[0].value_int) : nullptr;
  return b ? b->velocity.Norme() : -1.0f;
}

// Prop n leaves environment env once a step of it on another thread is
// over; an object drawn by its matrix is placed where the prop was.
int32_t script_del_prop(Variable* v) {
  const int env = v[0].value_int, n = v[1].value_int;
  if (env < 0 || env >= QOR_MAX_OBJECTS || !added_number(n)) return FAILED;
  CPhysic* w = builtins::ActingScene()->PhysicEnvironments[env];
  CPhysicBody* b = prop(n);
  if (!w || !b) return DONE;
  w->WaitStep();
  if (!w->isTemporary(b)) return DONE;
  const CMatrix M = b->ActualMatrix();
  w->delTemporary(b);
  CObject3D* o = Added(n);
  if (o->Placed == 0) return DONE;
  o->Coo = M.getTranslation();
  float x, y, z;
  M.Eulers(&x, &y, &z);
  o->Rot = {x * kDegrees, y * kDegrees, z * kDegrees};
  o->Placed = 0;
  return DONE;
}

using qor::registry_rows::as_float;
using qor::registry_rows::as_int;
using IntRow = qor::registry::BuiltinRow<IntCallback>;
using FloatRow = qor::registry::BuiltinRow<FloatCallback>;

constexpr IntRow kIntRows[] = {
    {"setPropPosition", as_int<script_set_prop_position>},
    {"setPropOrientation", as_int<script_set_prop_orientation>},
    {"setPropVitesse", as_int<script_set_prop_vitesse>},
    {"setPropVelocity", as_int<script_set_prop_vitesse>},
    {"setPropAngularVelocity", as_int<script_set_prop_angularvelocity>},
    {"getPropPosition", as_int<script_get_prop_position>},
    {"getPropOrientation", as_int<script_get_prop_orientation>},
    {"getPropVitesse", as_int<script_get_prop_vitesse>},
    {"getPropVelocity", as_int<script_get_prop_vitesse>},
    {"getPropForce", as_int<script_get_prop_force>},
    {"getPropAngularVelocity", as_int<script_get_prop_angularvelocity>},
    {"getPropOmega", as_int<script_get_prop_angularvelocity>},
    {"getPropMatrix", as_int<script_get_prop_matrix>},
    {"getPropMatrixOrientation", as_int<script_get_prop_matrix_orientation>},
    {"delProp", as_int<script_del_prop>},
};

constexpr FloatRow kFloatRows[] = {
    {"getPropVitesseNorm", as_float<script_get_prop_vitesse_norm>},
};

}  // namespace

void PhysicsPropStateBuiltinsInstall() {
  qor::registry::bind_builtins(kIntRows);
  qor::registry::bind_builtins(kFloatRows);
}
