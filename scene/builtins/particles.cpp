// The particle built-ins: systems of the current bank created, set up,
// emitted into, stepped, queried, frozen and drawn from scripts. Every row
// waits for the system's steps on the pool and holds its lock around what
// it reads or writes (ParticleHold); a slot number outside 0..127, or an
// empty slot, makes a row do nothing and answer 0 (petalsInit: -1).
#include <cstdio>

#include "foundation/log.h"
#include "effects/particles.h"
#include "effects/particles_draw.h"
#include "effects/particles_law.h"
#include "foundation/random.h"
#include "scene/builtins/effects_builtins.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/objects_internal.h"
#include "scene/classQOR.h"
#include "scene/draw/particles_pass.h"
#include "scene/scene_run.h"
#include "script/compiler/fault.h"
#include "script/compiler/program.h"
#include "script/runtime/hooks.h"
#include "script/runtime/registry.h"

using qor::registry_rows::as_float;
using qor::registry_rows::as_int;

namespace {

int I(const Variable* v, int k) { return v[k].value_int; }
float F(const Variable* v, int k) { return v[k].value_float; }

// Runs fn(system) under its lock when slot v[0] holds a system; 0.
template <class Fn>
int32_t with_system(Variable* v, Fn fn) {
  if (particules* s = ParticleSystem(I(v, 0))) {
    ParticleHold hold(*s);
    fn(*s);
  }
  return 0;
}

// The particle record n of slot cnt, as the readers take it.
template <class T, class Fn>
T read_particle(Variable* v, T none, Fn fn) {
  particules* s = ParticleSystem(I(v, 0));
  if (!s) return none;
  ParticleHold hold(*s);
  const int n = I(v, 1);
  if (n < 0 || n >= s->nbparts) return none;
  return fn(s->parts[size_t(n)]);
}

// ---- emitters ----

int32_t add_fire(Variable* v) {
  return with_system(v, [v](particules& s) {
    s.addfire(F(v, 1), F(v, 2), F(v, 3), F(v, 4), F(v, 5), F(v, 6), I(v, 7));
  });
}

// Emitters of a place, a colour, one float (lapse or radius) and a texture.
using LapseEmitter = void (particules::*)(float, float, float, float, float, float, float, int);

template <LapseEmitter E>
int32_t add_lapse(Variable* v) {
  return with_system(v, [v](particules& s) {
    (s.*E)(F(v, 1), F(v, 2), F(v, 3), F(v, 4), F(v, 5), F(v, 6), F(v, 7), I(v, 8));
  });
}

template <int SCALED>
int32_t add_groovy_gravity(Variable* v) {
  return with_system(v, [v](particules& s) {
    s.addgroovyG(F(v, 1), F(v, 2), F(v, 3), F(v, 4), F(v, 5), F(v, 6), F(v, 7), F(v, 8), F(v, 9), F(v, 10),
                 SCALED, I(v, 11));
  });
}

using MovingEmitter = void (particules::*)(float, float, float, float, float, float, float, float, float, int);

// The R argument (v[10]) has no effect: these take their base radius from
// the system's size.
template <MovingEmitter E>
int32_t add_moving(Variable* v) {
  return with_system(v, [v](particules& s) {
    (s.*E)(F(v, 1), F(v, 2), F(v, 3), F(v, 4), F(v, 5), F(v, 6), F(v, 7), F(v, 8), F(v, 9), I(v, 11));
  });
}

int32_t add_particule_rand(Variable* v) {
  return with_system(v, [v](particules& s) {
    s.addpartrand(F(v, 1), F(v, 2), F(v, 3), F(v, 4), F(v, 5), F(v, 6), F(v, 7), F(v, 8), F(v, 9), F(v, 10),
                  I(v, 12));
  });
}

int32_t add_impostors(Variable* v) {
  return with_system(v, [v](particules& s) {
    s.addGrass(F(v, 1), F(v, 2), F(v, 3), F(v, 4), F(v, 5), F(v, 6), I(v, 7));
  });
}

// ---- banks and systems ----

int32_t switch_bank(Variable* v) { return ParticlesSwitchBank(I(v, 0)) ? 0 : -1; }
int32_t get_bank(Variable*) { return particles_bank; }

int32_t init(Variable* v) { return ParticleSystemInit(I(v, 0), I(v, 1)) ? I(v, 0) : -1; }

int32_t kill(Variable* v) {
  ParticleSystemKill(I(v, 0));
  return 0;
}

int32_t reset(Variable* v) {
  return with_system(v, [](particules& s) {
    s.active = 1;
    s.size = 4.0f;
    s.animfunc = nullptr;
    s.law_faulted = 0;
    s.local = s.force = {0, 0, 0};
    s.latepass = 0;
    s.hasgrass = 0;
    s.nbparts = 0;
    s.uplimit = -100.0f;
  });
}

int32_t set_active(Variable* v) {
  return with_system(v, [v](particules& s) { s.active = I(v, 1) == 1 ? 1 : 0; });
}

int32_t scale(Variable* v) {
  VALUE_PARTICULES_SCALE = F(v, 0);
  return 0;
}

int32_t set_radius(Variable* v) {
  return with_system(v, [v](particules& s) { s.size = F(v, 1); });
}

CVector vec(const Variable* v, int k) { return {F(v, k), F(v, k + 1), F(v, k + 2)}; }

int32_t set_local(Variable* v) {
  return with_system(v, [v](particules& s) { s.local = vec(v, 1); });
}
int32_t set_force(Variable* v) {
  return with_system(v, [v](particules& s) { s.force = vec(v, 1); });
}
int32_t down_limit(Variable* v) {
  return with_system(v, [v](particules& s) { s.downlimit = F(v, 1); });
}
int32_t up_limit(Variable* v) {
  return with_system(v, [v](particules& s) { s.uplimit = F(v, 1); });
}
int32_t set_alpha(Variable* v) {
  return with_system(v, [v](particules& s) { s.alpha = F(v, 1); });
}
int32_t set_alpha_particles(Variable* v) {
  return with_system(v, [v](particules& s) {
    s.alphastart = F(v, 1);
    s.alphaincr = F(v, 2);
  });
}
int32_t del_alpha_zero(Variable* v) {
  return with_system(v, [](particules& s) { s.delalphazero(); });
}
int32_t set_translation(Variable* v) {
  return with_system(v, [v](particules& s) { s.translation = vec(v, 1); });
}
int32_t set_rotation(Variable* v) {
  return with_system(v, [v](particules& s) { s.rotation = vec(v, 1); });
}

// The user function of the running program named by the text argument k;
// null when there is none.
Fonction* user_function(const Variable* v, int k) {
  const char* name = v[k].text;
  Fonction* running = function_in_execution;
  if (!name || !running) return nullptr;
  const int i = running->QuelleFonctionUtilisateur(name);
  return i >= 0 ? running->FonctionAt(i) : nullptr;
}

constexpr int LAW_VECTORS = 5;
constexpr int LAW_PARAMS = 7;
constexpr int VECTOR_STRUCTURE = 0;  // the predefined vector structure

// Whether f has the motion law's seven parameters.
bool law_fits(const Fonction* f) {
  if (!f || f->nparams != LAW_PARAMS) return false;
  for (int j = 0; j < LAW_VECTORS; j++)
    if (f->params[j].type != VAR_STRUCT || f->params[j].structure != VECTOR_STRUCTURE) return false;
  return f->params[5].type == VAR_FLOAT && f->params[6].type == VAR_FLOAT;
}

void bind_vector(Variable& p, CVector& storage) {
  p.data_float = &storage.x;
  p.data_int = reinterpret_cast<int32_t*>(&storage.x);
  p.length = int32_t(sizeof(CVector));
  p.owned = 0;
  p.shared_text = 1;
}

// Runs f as the function in execution, the caller's restored after.
template <typename R>
R run_as_current(Fonction* f, R (Fonction::*execute)(void*, char*)) {
  Fonction* const caller = function_in_execution;
  function_in_execution = f;
  const R r = (f->*execute)(nullptr, nullptr);
  function_in_execution = caller;
  return r;
}

bool call_law(Fonction* f, ParticleLawValues& v, float t, float k, float* result) {
  if (!law_fits(f) || ScriptFaultPending()) return false;
  CVector* vectors[LAW_VECTORS] = {&v.pos, &v.vel, &v.color, &v.color1, &v.color2};
  for (int j = 0; j < LAW_VECTORS; j++) bind_vector(f->params[j], *vectors[j]);
  f->params[5].value_float = t;
  f->params[6].value_float = k;
  *result = run_as_current(f, &Fonction::floatExecute);
  return !ScriptFaultPending();
}

int call_shader(Fonction* f) { return run_as_current(f, &Fonction::intExecute); }

int32_t set_anim_func(Variable* v) {
  Fonction* f = user_function(v, 1);
  // A function without the law's parameters would read past its frame.
  if (f && !law_fits(f)) f = nullptr;
  return with_system(v, [f](particules& s) {
    s.animfunc = f;
    s.law_faulted = 0;
  });
}

int32_t set_shader_func(Variable* v) {
  Fonction* f = user_function(v, 1);
  return with_system(v, [f](particules& s) { s.shaderfunc = f; });
}

int32_t by_shader(Variable* v) {
  const int ns = I(v, 1);
  CVertexBuffer* effect = nullptr;
  if (ns >= 0 && ns < QOR_LIGHT_EFFECTS && builtins::ActingScene()) effect = builtins::ActingScene()->LightEffects[ns];
  return with_system(v, [effect](particules& s) { s.shader = effect; });
}

int32_t set_static(Variable* v) {
  return with_system(v, [](particules& s) { ParticlesSetStatic(s); });
}
int32_t unset_static(Variable* v) {
  return with_system(v, [](particules& s) { ParticlesUnsetStatic(s); });
}

int32_t ortho(Variable* v) {
  return with_system(v, [v](particules& s) {
    if (I(v, 1) != 0) {
      s.activateOrtho();
    } else {
      s.clearortho();
    }
  });
}

int32_t log_particles(Variable* v) {
  return with_system(v, [](particules& s) {
    for (int i = 0; i < s.nbparts; i++) {
      const particule& p = s.parts[size_t(i)];
      char line[3 * STRLOG_SIZE + 32];
      std::snprintf(line, sizeof line, "(p) %s - ", p.pos.strlog());
      const size_t a = std::char_traits<char>::length(line);
      std::snprintf(line + a, sizeof line - a, "(v) %s - ", p.vel.strlog());
      const size_t b = std::char_traits<char>::length(line);
      std::snprintf(line + b, sizeof line - b, "(tmp) %s", p.aux.strlog());
      qor::log_text("particles", qor::LogLevel::Info, line);
    }
  });
}

// ---- the step ----

int32_t calculate(Variable* v) {
  particules* s = ParticleSystem(I(v, 0));
  if (!s) return 0;
  ParticleZone zone;
  zone.camera = Camera;
  zone.zone = ZFARPARTICLECALC;
  const uint8_t faulted = s->law_faulted;
  ParticlesCalculate(s, F(v, 1), zone);
  // A script law that faults is told once; the system keeps its last good
  // step until the law is set again.
  if (!faulted && s->law_faulted) {
    qor::log("particles", qor::LogLevel::Error, "the motion law of system %d faulted; the system is held", I(v, 0));
  }
  return 0;
}

int32_t zfar_draw(Variable* v) {
  ZFARPARTICLES = F(v, 0);
  return 0;
}

int32_t zfar_calculate(Variable* v) {
  ZFARPARTICLECALC = F(v, 0);
  return 0;
}

// ---- queries ----

int32_t nb_parts(Variable* v) {
  particules* s = ParticleSystem(I(v, 0));
  if (!s) return 0;
  ParticleHold hold(*s);
  return s->nbparts;
}

template <CVector particule::*Field>
int32_t xyz_part(Variable* v) {
  float* out = builtins::VectorArg(v[2]);
  if (!out) return 0;
  return read_particle<int32_t>(v, 0, [out](const particule& p) {
    const CVector& c = p.*Field;
    out[0] = c.x;
    out[1] = c.y;
    out[2] = c.z;
    return 0;
  });
}

int32_t nt_part(Variable* v) {
  return read_particle<int32_t>(v, 0, [](const particule& p) { return p.nt; });
}
float r_part(Variable* v) {
  return read_particle<float>(v, 0.0f, [](const particule& p) { return p.radius; });
}
float t_part(Variable* v) {
  return read_particle<float>(v, 0.0f, [](const particule& p) { return p.phase; });
}

// ---- drawing ----

int32_t draw(Variable* v) {
  CMatrix id;
  id.Id();
  qor_draw::DrawParticleSlot(I(v, 0), id);
  return 0;
}

int32_t draw_reflection(Variable* v) {
  CMatrix m;
  m.Id();
  m.Reflection(F(v, 1), F(v, 2), F(v, 3), F(v, 4));
  qor_draw::DrawParticleSlot(I(v, 0), m);
  return 0;
}

int32_t toggle_draw(Variable* v) {
  const int n = I(v, 0);
  if (n >= 0 && n < PARTICLE_SLOTS) toggle_draw_particle[n] = I(v, 1);
  return 0;
}

// ---- particles from a texture ----

template <LapseEmitter E>
int32_t from_texture(Variable* v) {
  const int nt = I(v, 1);
  if (!builtins::ActingScene() || nt < 0 || nt >= QOR_TEXTURE_SLOTS) return 0;
  const InfoTexture& t = builtins::ActingScene()->Textures[nt];
  if (!t.used || !t.pixels || t.width < 1 || t.height < 1) return 0;
  const float R = F(v, 2), R2 = F(v, 3), density = F(v, 4), high = F(v, 5);
  const int tex = I(v, 6);
  return with_system(v, [&](particules& s) {
    float carry = 0.0f;
    for (int i = 0; i < t.height; i++)
      for (int k = 0; k < t.width; k++) {
        const uint8_t* px = t.pixels + (size_t(i) * size_t(t.width) + size_t(k)) * 4;
        carry += float(px[3]) * density;
        const int m = int(carry);
        for (int e = 0; e < m; e++) {
          const float u1 = float(DudedIzov::alea()), u2 = float(DudedIzov::alea()), u3 = float(DudedIzov::alea());
          const float x = (u1 / 32768.0f - 0.5f) * 2.0f * R + float(k - t.width / 2) * R;
          const float y = high * 2.0f * R2 * float(m) * (u2 / 32768.0f - 0.5f);
          const float z = (u3 / 32768.0f - 0.5f) * 2.0f * R + float(i - t.height / 2) * R;
          (s.*E)(x, y, z, px[0] / 255.0f, px[1] / 255.0f, px[2] / 255.0f, R2, tex);
        }
        carry -= float(m);
      }
  });
}

using IntRow = qor::registry::BuiltinRow<IntCallback>;
using FloatRow = qor::registry::BuiltinRow<FloatCallback>;

constexpr IntRow kIntRows[] = {
    {"petalsAddFire", as_int<add_fire>},
    {"petalsAddFireLapse", as_int<add_lapse<&particules::addfiredt>>},
    {"petalsAddFireChaos", as_int<add_lapse<&particules::addfiredt2>>},
    {"petalsAddFireBlend", as_int<add_lapse<&particules::addfiredtblend>>},
    {"petalsAddFixed", as_int<add_lapse<&particules::addfixed>>},
    {"petalsAddFixedBlend", as_int<add_lapse<&particules::addfixed2>>},
    {"petalsAddGroove", as_int<add_lapse<&particules::addgroovy>>},
    {"petalsAddGrooveLapse", as_int<add_lapse<&particules::addgroovylapse>>},
    {"petalsAddGrooveRand", as_int<add_lapse<&particules::addgroovy2>>},
    {"petalsAddGrooveGravity", as_int<add_groovy_gravity<0>>},
    {"petalsAddGrooveGravityScale", as_int<add_groovy_gravity<1>>},
    {"petalsAddParticule", as_int<add_moving<&particules::addpart>>},
    {"petalsAddParticuleBlend", as_int<add_moving<&particules::addpart2>>},
    {"petalsAddParticuleRandom", as_int<add_particule_rand>},
    {"petalsAddClouds", as_int<add_lapse<&particules::addClouds>>},
    {"petalsAddImpostors", as_int<add_impostors>},
    {"petalsSwitchBase", as_int<switch_bank>},
    {"petalsGetBase", as_int<get_bank>},
    {"petalsInit", as_int<init>},
    {"petalsKill", as_int<kill>},
    {"petalsReset", as_int<reset>},
    {"petalsSetActive", as_int<set_active>},
    {"petalsScale", as_int<scale>},
    {"petalsSetRadius", as_int<set_radius>},
    {"petalsSetLocal", as_int<set_local>},
    {"petalsSetForce", as_int<set_force>},
    {"petalsDownLimit", as_int<down_limit>},
    {"petalsUpLimit", as_int<up_limit>},
    {"petalsSetAlpha", as_int<set_alpha>},
    {"petalsSetAlphaParticles", as_int<set_alpha_particles>},
    {"petalsDelAlphaZero", as_int<del_alpha_zero>},
    {"petalsSetTranslation", as_int<set_translation>},
    {"petalsSetRotation", as_int<set_rotation>},
    {"petalsSetAnimFunction", as_int<set_anim_func>},
    {"petalsSetShaderFunction", as_int<set_shader_func>},
    {"petalsShader", as_int<by_shader>},
    {"petalsSetStatic", as_int<set_static>},
    {"petalsUnsetStatic", as_int<unset_static>},
    {"petalsOrtho", as_int<ortho>},
    {"petalsLog", as_int<log_particles>},
    {"petalsCalculate", as_int<calculate>},
    {"petalsGetNbParticles", as_int<nb_parts>},
    {"petalsGetXYZParticle", as_int<xyz_part<&particule::pos>>},
    {"petalsGetPrevXYZParticle", as_int<xyz_part<&particule::prev>>},
    {"petalsGetPrev2XYZParticle", as_int<xyz_part<&particule::prev2>>},
    {"petalsGetTextureParticle", as_int<nt_part>},
    {"petalsDraw", as_int<draw>},
    {"petalsDrawReflection", as_int<draw_reflection>},
    {"petalsToggleDraw", as_int<toggle_draw>},
    {"petalsAddParticulesFromTexture", as_int<from_texture<&particules::addfixed>>},
    {"petalsAddParticulesGrooveFromTexture", as_int<from_texture<&particules::addgroovy>>},
    {"zfarParticles", as_int<zfar_draw>},
    {"zfarParticlesCalculate", as_int<zfar_calculate>},
};

constexpr FloatRow kFloatRows[] = {
    {"petalsGetRadiusParticle", as_float<r_part>},
    {"petalsGetTimeLapseParticle", as_float<t_part>},
};

}  // namespace

void ParticleBuiltinsInstall() {
  particle_script_calls.law = call_law;
  particle_script_calls.shader = call_shader;
  qor::registry::bind_builtins(kIntRows);
  qor::registry::bind_builtins(kFloatRows);
}
