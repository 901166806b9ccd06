// Built-ins of an environment's fluid particles: the store (made once,
// freed, reset), the grid, step and SPH settings, adding particles (a full
// store may recycle its oldest), winds, gravity and pushes (one range, all,
// an explosion), and single particles read and written. The rows answer 0
// (0.0) in every case the Part gives no other result; an environment
// outside 0..8,191 or without world, a world without store, a particle
// index outside the store, a count of 0 or less or above PARTICLE_MAX, or a
// non-finite value change nothing. Two rows copy the active particles into
// the ball overlay.
#include <cmath>

#include "effects/quickballs.h"
#include "physics/world.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/physics/physics_builtins.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "script/runtime/builtin_kit.h"
#include "script/runtime/registry.h"

using namespace builtins;

namespace {


// The world of env when it holds a store.
CPhysic* store(int env) {
  CPhysic* w = PhysicsWorld(env);
  return w && w->particles && w->particleCount > 0 ? w : nullptr;
}

CParticle* particle(int env, int n) {
  CPhysic* w = store(env);
  return w && n >= 0 && n < w->particleCount ? &w->particles[n] : nullptr;
}

bool finite_vector(const float* p) {
  return p && std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}
CVector vec(const float* p) { return {p[0], p[1], p[2]}; }

int32_t script_init_particles(Variable* v) {
  CPhysic* w = PhysicsWorld(v[0].value_int);
  const int nb = v[1].value_int;
  if (w && w->particleCount <= 0 && nb > 0 && nb <= PARTICLE_MAX) {
    w->WaitStep();
    w->ParticlesInit(nb);
  }
  return 0;
}

int32_t script_free_particles(Variable* v) {
  if (CPhysic* w = store(v[0].value_int)) {
    w->WaitStep();
    w->ParticlesFree();
  }
  return 0;
}

int32_t script_reset_particles(Variable* v) {
  if (CPhysic* w = store(v[0].value_int))
    for (int i = 0; i < w->particleCount; i++) {
      CParticle& p = w->particles[i];
      p.active = 0;
      p.dependency = 1;
      p.position = p.velocity = {0, 0, 0};
    }
  return 0;
}

// The grid is sized along each axis by these cells (1 at least).
int32_t script_init_particles_bounds(Variable* v) {
  CPhysic* w = PhysicsWorld(v[0].value_int);
  const int x = v[1].value_int, y = v[2].value_int, z = v[3].value_int;
  if (w && x > 0 && y > 0 && z > 0) {
    w->gridX = x;
    w->gridY = y;
    w->gridZ = z;
  }
  return 0;
}

int32_t script_set_particle_it(Variable* v) {
  CPhysic* w = PhysicsWorld(v[0].value_int);
  if (w && std::isfinite(v[1].value_float)) w->particleTimeFactor = v[1].value_float;
  return 0;
}

int32_t script_set_particle_inter(Variable* v) {
  CPhysic* w = PhysicsWorld(v[0].value_int);
  if (w && std::isfinite(v[1].value_float) && v[2].value_int <= 1000) {
    w->particleStep = v[1].value_float;
    w->particleSubSteps = v[2].value_int;
  }
  return 0;
}

int32_t script_set_particle_mul(Variable* v) {
  CPhysic* w = PhysicsWorld(v[0].value_int);
  if (w && std::isfinite(v[1].value_float) && std::isfinite(v[2].value_float)) {
    w->particleMul = v[1].value_float;
    w->particleSaturation = v[2].value_float < 0 ? 1000000.0f : v[2].value_float;
  }
  return 0;
}

int32_t script_viscosity_particles(Variable* v) {
  CPhysic* w = PhysicsWorld(v[0].value_int);
  if (w && std::isfinite(v[1].value_float) && std::isfinite(v[2].value_float) && std::isfinite(v[3].value_float)) {
    w->particleViscosity = v[1].value_float;
    w->particleViscosityIn = v[2].value_float;
    w->particleViscosityOut = v[3].value_float;
  }
  return 0;
}

// A radius of 0 or less has no kernel (its constant divides by h^4).
int32_t script_SPH_particles(Variable* v) {
  CPhysic* w = PhysicsWorld(v[0].value_int);
  const float h = v[1].value_float, density = v[2].value_float, stiffness = v[3].value_float;
  if (w && std::isfinite(h) && h > 0 && std::isfinite(density) && std::isfinite(stiffness)) {
    w->SetConstantsSPH(h);
    w->restDensity = density;
    w->pressureStiffness = stiffness;
  }
  return 0;
}

int32_t script_add_particle(Variable* v) {
  CPhysic* w = store(v[0].value_int);
  const float* p = VectorArg(v[1]);
  const float* u = VectorArg(v[2]);
  if (w && finite_vector(p) && finite_vector(u) && std::isfinite(v[3].value_float))
    w->ParticlesAdd(vec(p), vec(u), v[3].value_float, v[4].value_int == 1);
  return 0;
}

int32_t script_add_particle2(Variable* v) {
  CPhysic* w = store(v[0].value_int);
  const float* p = VectorArg(v[1]);
  const float* u = VectorArg(v[2]);
  if (w && finite_vector(p) && finite_vector(u) && std::isfinite(v[3].value_float) && std::isfinite(v[4].value_float))
    w->ParticlesAdd(vec(p), vec(u), v[3].value_float, v[4].value_float, v[5].value_int == 1);
  return 0;
}

int32_t script_set_particle_wind(Variable* v) {
  CPhysic* w = store(v[0].value_int);
  const bool on = v[1].value_int == 1;
  const float* d = VectorArg(v[2]);
  if (!w || (on && !finite_vector(d))) return 0;
  for (int i = 0; i < w->particleCount; i++) {
    CParticle& p = w->particles[i];
    if (!p.active) continue;
    p.wind = on ? 1 : 0;
    if (on) p.push = vec(d);
  }
  return 0;
}

int32_t script_set_particle_gravity(Variable* v) {
  if (CPhysic* w = store(v[0].value_int))
    for (int i = 0; i < w->particleCount; i++)
      if (w->particles[i].active) w->particles[i].gravityOn = v[1].value_int == 1 ? 1 : 0;
  return 0;
}

// The active particles of index a to b - 1 (within the store).
int32_t script_set_particle_push(Variable* v) {
  CPhysic* w = store(v[0].value_int);
  const float* d = VectorArg(v[3]);
  if (!w || !finite_vector(d)) return 0;
  const int a = v[1].value_int < 0 ? 0 : v[1].value_int;
  const int b = v[2].value_int > w->particleCount ? w->particleCount : v[2].value_int;
  for (int i = a; i < b; i++)
    if (w->particles[i].active) w->particles[i].push = vec(d);
  return 0;
}

int32_t script_set_particle_pushall(Variable* v) {
  CPhysic* w = store(v[0].value_int);
  const float* d = VectorArg(v[1]);
  if (!w || !finite_vector(d)) return 0;
  for (int i = 0; i < w->particleCount; i++)
    if (w->particles[i].active) w->particles[i].push = vec(d);
  return 0;
}

// An explosion: every particle within R of the centre pushed away by its
// offset x (R - d) x f / R.
int32_t script_push_particles(Variable* v) {
  CPhysic* w = store(v[0].value_int);
  const float* c = VectorArg(v[1]);
  const float R = v[2].value_float, f = v[3].value_float;
  if (!w || !finite_vector(c) || !std::isfinite(R) || !(R > 0) || !std::isfinite(f)) return 0;
  const CVector centre = vec(c);
  for (int i = 0; i < w->particleCount; i++) {
    CParticle& p = w->particles[i];
    const CVector off = p.position - centre;
    const float d = off.Norme();
    if (d < R) p.push = off * ((R - d) * f / R);
  }
  return 0;
}

int32_t script_get_particles_pos(Variable* v) {
  float* out = VectorArg(v[2]);
  if (const CParticle* p = particle(v[0].value_int, v[1].value_int))
    if (out) out[0] = p->position.x, out[1] = p->position.y, out[2] = p->position.z;
  return 0;
}

int32_t script_get_particles_vit(Variable* v) {
  float* out = VectorArg(v[2]);
  if (const CParticle* p = particle(v[0].value_int, v[1].value_int))
    if (out) out[0] = p->velocity.x, out[1] = p->velocity.y, out[2] = p->velocity.z;
  return 0;
}

int32_t script_set_particles_pos(Variable* v) {
  const float* in = VectorArg(v[2]);
  if (CParticle* p = particle(v[0].value_int, v[1].value_int))
    if (finite_vector(in)) p->position = vec(in);
  return 0;
}

int32_t script_set_particles_vit(Variable* v) {
  const float* in = VectorArg(v[2]);
  if (CParticle* p = particle(v[0].value_int, v[1].value_int))
    if (finite_vector(in)) p->velocity = vec(in);
  return 0;
}

int32_t script_get_particles_active(Variable* v) {
  const CParticle* p = particle(v[0].value_int, v[1].value_int);
  return p && p->active ? 1 : 0;
}

int32_t script_set_particles_active(Variable* v) {
  if (CParticle* p = particle(v[0].value_int, v[1].value_int)) p->active = v[2].value_int == 1 ? 1 : 0;
  return 0;
}

int32_t script_set_particles_ydep(Variable* v) {
  if (CParticle* p = particle(v[0].value_int, v[1].value_int)) p->dependency = v[2].value_int == 1 ? 1 : 0;
  return 0;
}

float script_get_particles_time(Variable* v) {
  const CParticle* p = particle(v[0].value_int, v[1].value_int);
  return p ? p->age : 0.0f;
}

int32_t script_set_particles_time(Variable* v) {
  if (CParticle* p = particle(v[0].value_int, v[1].value_int))
    if (std::isfinite(v[2].value_float)) p->age = v[2].value_float;
  return 0;
}

// Copies the positions of the active particles 0, step, 2 step, ... into
// the ball overlay with radius R (a step below 2 visits every particle).
// Unlike quickballAdd the overlay's box of centres is left as it is; a full
// overlay takes no more balls.
int32_t add_balls(int env, float R, int step) {
  const CPhysic* w = store(env);
  if (!w) return 0;
  const int s = step >= 2 ? step : 1;
  for (int i = 0; i < w->particleCount && nQuickBalls < QUICKBALLS_MAX; i += s) {
    const CParticle& p = w->particles[i];
    if (p.active) QuickBalls[nQuickBalls++] = {p.position.x, p.position.y, p.position.z, R};
  }
  return 0;
}

int32_t script_add_quickballs_env(Variable* v) { return add_balls(v[0].value_int, v[1].value_float, 1); }
int32_t script_add_quickballs_env2(Variable* v) {
  return add_balls(v[0].value_int, v[1].value_float, v[2].value_int);
}

using qor::registry_rows::as_float;
using qor::registry_rows::as_int;
using IntRow = qor::registry::BuiltinRow<IntCallback>;
using FloatRow = qor::registry::BuiltinRow<FloatCallback>;

constexpr IntRow kIntRows[] = {
    {"initParticles", as_int<script_init_particles>},
    {"freeParticles", as_int<script_free_particles>},
    {"resetParticles", as_int<script_reset_particles>},
    {"initParticlesBounds", as_int<script_init_particles_bounds>},
    {"setIterParticles", as_int<script_set_particle_it>},
    {"setInteractionParticles", as_int<script_set_particle_inter>},
    {"setInteractionMulParticles", as_int<script_set_particle_mul>},
    {"setViscosityParticles", as_int<script_viscosity_particles>},
    {"setSPHParticles", as_int<script_SPH_particles>},
    {"addParticle", as_int<script_add_particle>},
    {"addParticleVisc", as_int<script_add_particle2>},
    {"setWindParticles", as_int<script_set_particle_wind>},
    {"setGravityParticles", as_int<script_set_particle_gravity>},
    {"setPushParticles", as_int<script_set_particle_push>},
    {"setPushAllParticles", as_int<script_set_particle_pushall>},
    {"pushParticles", as_int<script_push_particles>},
    {"getParticlesXYZ", as_int<script_get_particles_pos>},
    {"getParticlesVitXYZ", as_int<script_get_particles_vit>},
    {"setParticlesXYZ", as_int<script_set_particles_pos>},
    {"setParticlesVitXYZ", as_int<script_set_particles_vit>},
    {"getParticlesActive", as_int<script_get_particles_active>},
    {"setParticlesActive", as_int<script_set_particles_active>},
    {"setParticlesDependency", as_int<script_set_particles_ydep>},
    {"setParticlesTime", as_int<script_set_particles_time>},
    {"quickballEnvPhysicAdd", as_int<script_add_quickballs_env>},
    {"quickballEnvPhysicStepAdd", as_int<script_add_quickballs_env2>},
};

constexpr FloatRow kFloatRows[] = {
    {"getParticlesTime", as_float<script_get_particles_time>},
};

}  // namespace

void PhysicsFluidBuiltinsInstall() {
  qor::registry::bind_builtins(kIntRows);
  qor::registry::bind_builtins(kFloatRows);
}
