// One step of a particle system: the laws of the sixteen kinds, the field
// of kind 7, the zone test, ageing and death, and the hand-over of the step
// to the job pool.
#include <cmath>
#include <cstring>

#include "effects/particles.h"
#include "effects/particles_law.h"

namespace {


// The step's constants from dt: k moves by the velocity, g pulls down (the
// world's y axis points down) and s lifts.
struct StepConstants {
  float k, g, s;
  explicit StepConstants(float dt) : k(0.035f * dt), g(0.34335f * dt), s(0.0035f * dt) {}
};

void alpha_step(particule& p) {
  p.alpha += p.dalpha;
  if (p.alpha < 0.0f) p.alpha = 0.0f;
  if (p.alpha > 1.0f) p.alpha = 1.0f;
}

float pulse(float phase, float divisor, float index_factor, int i) {
  return 0.2f * std::sin(phase * PI / divisor + index_factor * float(i)) + 0.8f;
}

// The kinds that pulse and never age out.
bool pulsing_kind(int kind) {
  return kind == PK_GROOVY || kind == PK_GROOVY_RAND || kind == PK_GROOVY_G || kind == PK_GROOVY_LAPSE;
}

bool still_kind(int kind) { return kind == PK_FIXED || kind == PK_FIXED_BLEND; }

void pulse_step(particule& p, int i, float dt, const StepConstants& c, ParticleRandom& random) {
  switch (p.kind) {
    case PK_GROOVY:
      p.phase += 0.01f * dt;
      p.radius = pulse(p.phase, 4.0f, 0.77f, i) * p.radius0;
      break;
    case PK_GROOVY_RAND:
      p.phase += 0.01f * dt;
      p.radius = pulse(p.phase, 4.0f, 0.77f, i) * p.radius0;
      p.life -= 0.25f * dt;
      if (p.life < 0.0f) {
        p.life += 200.0f;
        p.aux.x = float(random.next() % 100) * 0.01f;
        p.aux.y = float(random.next() % 100) * 0.01f;
        p.aux.z = float(random.next() % 100) * 0.01f;
      }
      break;
    case PK_GROOVY_G: {
      p.phase += p.rate * 0.05f * dt;
      const float a = p.scaled ? 0.7f : 0.2f, b = p.scaled ? 0.3f : 0.8f;
      p.radius = (a * std::sin(p.phase * PI / 4.0f + 0.77f * float(i)) + b) * p.radius0;
      p.life -= p.rate * dt;
      if (p.life < 0.0f) {
        p.life += 200.0f;
        p.aux = {0, 0, 0};
        p.vel = p.vel0;
      }
      p.aux += p.vel * c.k;
      p.vel.y += c.g;
      break;
    }
    case PK_GROOVY_LAPSE:
      p.phase += 0.01f * dt;
      p.radius = p.aux.x = pulse(p.phase, 4.0f, 0.77f, i) * p.radius0;
      p.aux.y = pulse(p.phase, 7.0f, 0.37f, i) * p.radius0;
      p.aux.z = pulse(p.phase, 5.0f, 0.17f, i) * p.radius0;
      break;
    default:
      break;
  }
  alpha_step(p);
}

// Grass and clouds keep a life of 200 and an elapsed fraction of 0: they
// neither fade nor age.
bool ageless_kind(int kind) { return kind == PK_GRASS || kind == PK_CLOUD; }

// The elapsed fraction of life of the built-in law, from the life before
// ageing.
float elapsed(const particule& p) {
  switch (p.kind) {
    case PK_GRASS:
    case PK_CLOUD:
      return 0.0f;
    case PK_FIRE230:
      return 1.0f - p.life / 230.0f;
    case PK_FIRE_LAPSE:
    case PK_FIRE_CHAOS:
    case PK_FIRE_BLEND:
      return 1.0f - p.life / (200.0f * p.lapse);
    default:
      return 1.0f - 0.005f * p.life;
  }
}

}  // namespace

namespace {

// The field of kind 7 asks for about a hundred cosines, sines and
// exponentials a particle. They are evaluated here a batch at a time in
// double precision, four lanes a vector, and rounded to float: the
// correctly rounded float result but in a tie the double rounding cannot
// reach, as numpy's reference rounds its double results (the C library's
// float functions are a unit in the last place off for a few arguments).
// Arguments the reduction below does not cover (|x| past 2^20, or an
// exponent's argument past the series' reach) go through the C library's
// double functions instead. The field is built twice, for AVX2 and for the
// base instruction set, and the first call picks the one the processor
// runs; neither contracts a product and a sum into one rounding, so both
// give the same floats.
using Lanes = double __attribute__((vector_size(32)));
using LaneBits = long long __attribute__((vector_size(32)));
using Floats = float __attribute__((vector_size(16)));
constexpr int LANES = 4;
constexpr double kLargestReduced = 1048576.0;  // 2^20: k x PIO2_1 stays exact

inline void load(const float* x, Lanes* v) {
  Floats f;
  std::memcpy(&f, x, sizeof f);
  *v = __builtin_convertvector(f, Lanes);
}

inline void store(float* out, const Lanes& v) {
  const Floats f = __builtin_convertvector(v, Floats);
  std::memcpy(out, &f, sizeof f);
}

// sin and cos of r, |r| <= pi/4, to double precision (Taylor series: the
// first omitted terms are under 1e-16 there).
inline void sincos_reduced(const Lanes& r, Lanes* s, Lanes* c) {
  const Lanes z = r * r, none = {};
  Lanes ps = none + 1.0 / 1307674368000.0, pc = none + 1.0 / 20922789888000.0;  // 1/15!, 1/16!
  ps = ps * z * -1.0 + 1.0 / 6227020800.0;                                        // 1/13!
  ps = ps * z * -1.0 + 1.0 / 39916800.0;
  ps = ps * z * -1.0 + 1.0 / 362880.0;
  ps = ps * z * -1.0 + 1.0 / 5040.0;
  ps = ps * z * -1.0 + 1.0 / 120.0;
  ps = ps * z * -1.0 + 1.0 / 6.0;
  ps = ps * z * -1.0 + 1.0;
  *s = ps * r;
  pc = pc * z * -1.0 + 1.0 / 87178291200.0;  // 1/14!
  pc = pc * z * -1.0 + 1.0 / 479001600.0;
  pc = pc * z * -1.0 + 1.0 / 3628800.0;
  pc = pc * z * -1.0 + 1.0 / 40320.0;
  pc = pc * z * -1.0 + 1.0 / 720.0;
  pc = pc * z * -1.0 + 1.0 / 24.0;
  pc = pc * z * -1.0 + 0.5;
  *c = pc * z * -1.0 + 1.0;
}

// Whether any argument lies past `reach` (or is not finite, which the
// library answers too).
inline bool any_past(const float* x, int n, float reach) {
  bool past = false;
  for (int i = 0; i < n; i++) past |= !(std::fabs(x[i]) < reach);
  return past;
}

// cos (want_sin false) or sin of n float arguments, n a multiple of LANES.
inline void cos_or_sin(const float* x, float* out, int n, bool want_sin) {
  if (any_past(x, n, float(kLargestReduced))) {
    for (int i = 0; i < n; i++) out[i] = float(want_sin ? std::sin(double(x[i])) : std::cos(double(x[i])));
    return;
  }
  // pi/2 in parts of 33 bits: k x each part is exact for k < 2^20.
  constexpr double PIO2_1 = 1.57079632673412561417e+00, PIO2_2 = 6.07710050630396597660e-11,
                   PIO2_3 = 2.02226624871116645580e-21, PIO2_3T = 8.47842766036889956997e-32;
  // 1.5 x 2^52: adding it rounds to an integer, which its low bits hold.
  constexpr double INV_PIO2 = 6.36619772367581382433e-01, ROUND = 6755399441055744.0;
  for (int i = 0; i < n; i += LANES) {
    Lanes v;
    load(x + i, &v);
    const Lanes shifted = v * INV_PIO2 + ROUND;
    const Lanes kd = shifted - ROUND;
    const Lanes r = ((v - kd * PIO2_1) - kd * PIO2_2) - kd * PIO2_3 - kd * PIO2_3T;
    Lanes sr, cr;
    sincos_reduced(r, &sr, &cr);
    LaneBits q;
    std::memcpy(&q, &shifted, sizeof q);
    q = (q + (want_sin ? 3 : 0)) & 3;
    // cos: quadrants 0..3 give cos r, -sin r, -cos r, sin r; sin is cos
    // three quadrants on.
    const Lanes odd = (q & 1) != 0 ? sr : cr;
    const Lanes value = (q == 1 || q == 2) ? -odd : odd;
    store(out + i, value);
  }
}

// exp of n float arguments, n a multiple of LANES.
inline void exp_many(const float* x, float* out, int n) {
  if (any_past(x, n, 0.03125f)) {
    for (int i = 0; i < n; i++) out[i] = float(std::exp(double(x[i])));
    return;
  }
  // |x| < 1/32: the series to x^9 / 9! leaves under 1e-18.
  for (int i = 0; i < n; i += LANES) {
    Lanes v;
    load(x + i, &v);
    Lanes p = v * (1.0 / 362880.0) + 1.0 / 40320.0;
    p = p * v + 1.0 / 5040.0;
    p = p * v + 1.0 / 720.0;
    p = p * v + 1.0 / 120.0;
    p = p * v + 1.0 / 24.0;
    p = p * v + 1.0 / 6.0;
    p = p * v + 0.5;
    p = p * v + 1.0;
    p = p * v + 1.0;
    store(out + i, p);
  }
}

constexpr int CANDIDATES = 12;  // three elevations x four headings

// The elevations' cosines and sines, in the float the C library gives them.
const float kElevation[2][3] = {
    {float(std::cos(double(-PI / 2.0f))), 1.0f, float(std::cos(double(PI / 2.0f)))},
    {float(std::sin(double(-PI / 2.0f))), 0.0f, float(std::sin(double(PI / 2.0f)))}};

// The field's direction at (x, y, z) for heading draw e.
#define QOR_FIELD_BODY                                                                                    \
  float theta[LANES], ct[LANES], st[LANES];                                                               \
  for (int q = 0; q < 4; q++) theta[q] = e + float(q) * PI / 2.0f;                                     \
  cos_or_sin(theta, ct, LANES, false);                                                                    \
  cos_or_sin(theta, st, LANES, true);                                                                     \
  CVector u[CANDIDATES];                                                                                  \
  float X[CANDIDATES], Y[CANDIDATES], Z[CANDIDATES], xyz[CANDIDATES];                                     \
  float arg[3 * CANDIDATES], value[3 * CANDIDATES];                                                       \
  for (int a = 0; a < 3; a++)                                                                             \
    for (int q = 0; q < 4; q++) {                                                                         \
      const int i = 4 * a + q;                                                                            \
      const float cp = kElevation[0][a], sp = kElevation[1][a];                                           \
      u[i] = {cp * ct[q], cp * st[q], sp};                                                                \
      X[i] = x + 0.1f * u[i].x, Y[i] = y + 0.1f * u[i].y, Z[i] = z + 0.1f * u[i].z;                       \
      xyz[i] = X[i] * Y[i] * Z[i] / 8.0f;                                                                 \
      arg[i] = 3.0f * PI / 4.0f * Y[i];                                                                 \
      arg[CANDIDATES + i] = 3.0f * PI / 4.0f * X[i];                                                    \
      arg[2 * CANDIDATES + i] = 3.0f * PI / 4.0f * Z[i];                                                \
    }                                                                                                     \
  cos_or_sin(arg, value, 3 * CANDIDATES, false);                                                          \
  for (int i = 0; i < CANDIDATES; i++) {                                                                  \
    arg[i] = value[i] + X[i] * X[i] / 4.0f + Z[i] * Z[i] / 4.0f + xyz[i];                                 \
    arg[CANDIDATES + i] = value[CANDIDATES + i] + Y[i] * Y[i] / 4.0f + Z[i] * Z[i] / 4.0f + xyz[i];       \
    arg[2 * CANDIDATES + i] = value[2 * CANDIDATES + i] + X[i] * X[i] / 4.0f + Y[i] * Y[i] / 4.0f + xyz[i]; \
  }                                                                                                       \
  cos_or_sin(arg, value, 3 * CANDIDATES, false);                                                          \
  float energy[CANDIDATES], E[CANDIDATES];                                                                \
  for (int i = 0; i < CANDIDATES; i++) {                                                                  \
    const float f1 = 0.05f * value[i], f2 = 0.05f * value[CANDIDATES + i];                                \
    const float f3 = 0.05f * value[2 * CANDIDATES + i];                                                   \
    energy[i] = -0.2f * (f1 * f1 + f2 * f2 + f3 * f3);                                                    \
  }                                                                                                       \
  exp_many(energy, E, CANDIDATES);                                                                        \
  float best = 0.0f;                                                                                      \
  CVector chosen{0, 0, 0};                                                                                \
  for (int i = 0; i < CANDIDATES; i++)                                                                    \
    if (E[i] > best) {                                                                                    \
      best = E[i];                                                                                        \
      chosen = u[i];                                                                                      \
    }                                                                                                     \
  return chosen;

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"), flatten)) CVector field_avx2(float x, float y, float z, float e) { QOR_FIELD_BODY }
#endif
__attribute__((flatten)) CVector field_base(float x, float y, float z, float e) { QOR_FIELD_BODY }
#undef QOR_FIELD_BODY

using Field = CVector (*)(float, float, float, float);

Field pick_field() {
#if defined(__x86_64__) && defined(__GNUC__)
  if (__builtin_cpu_supports("avx2")) return field_avx2;
#endif
  return field_base;
}

}  // namespace

void particules::derivate(float x, float y, float z, float* vx, float* vy, float* vz) {
  static const Field field = pick_field();
  const float e = float(random.next() & 511) * 2.0f * PI / 512.0f;
  const CVector chosen = field(x, y, z, e);
  *vx = -0.15f * chosen.x;
  *vy = -0.15f * chosen.y;
  *vz = -0.15f * chosen.z;
}

namespace {

void builtin_law(particules& s, particule& p, float dt, const StepConstants& c) {
  p.vel += s.force * c.k;
  const float t = elapsed(p);
  switch (p.kind) {
    case PK_PART:
    case PK_PART_BLEND:
    case PK_PART_RAND:
      p.vel.y += c.g;
      break;
    case PK_FIRE:
    case PK_FIRE230:
    case PK_FIRE_LAPSE:
    case PK_FIRE_BLEND:
      p.vel.y -= c.s;
      break;
    case PK_FIRE_CHAOS: {
      s.derivate(p.pos.x, p.pos.y, p.pos.z, &p.vel.x, &p.vel.y, &p.vel.z);
      const CVector d = p.pos - p.origin;
      const float len = d.Norme();
      if (len > 0.0f) {
        p.vel.x += 0.1f * d.x / len;
        p.vel.z += 0.1f * d.z / len;
      }
      p.vel.y -= 200.0f * p.lapse * c.s * t;
      break;
    }
    default:
      break;  // grass and clouds move by the force alone
  }
  if (p.kind == PK_FIRE_CHAOS) {
    p.pos += p.vel * (0.5f * dt);
  } else {
    p.pos += p.vel * c.k;
  }
  if (p.kind == PK_PART_RAND) {
    p.pos.x += float((s.random.next() % 200) - 100) * p.jitter * 0.01f;
    p.pos.z += float((s.random.next() % 200) - 100) * p.jitter * 0.01f;
  }
  p.color = p.color1 + t * (p.color2 - p.color1);
  p.radius = 0.25f * (1.0f - t) * p.radius0;
  p.phase = t;
}

}  // namespace

void particules::anim(float dt, const ParticleZone& zone, bool script_law) {
  if (law_faulted) return;
  const StepConstants c(dt);
  const bool law = script_law && animfunc;
  std::vector<particule> last_good;
  if (law) last_good.assign(parts.begin(), parts.begin() + nbparts);
  const int kept_count = nbparts;
  int i = 0;
  while (i < nbparts) {
    particule& p = parts[size_t(i)];
    if (zone.zone > 0.0f &&
        (std::fabs(p.pos.x - zone.camera.x) > zone.zone || std::fabs(p.pos.z - zone.camera.z) > zone.zone)) {
      i++;
      continue;
    }
    p.prev2 = p.prev;
    p.prev = p.pos;
    if (still_kind(p.kind)) {
      i++;
      continue;
    }
    if (pulsing_kind(p.kind)) {
      pulse_step(p, i, dt, c, random);
      i++;
      continue;
    }
    alpha_step(p);
    if (law) {
      if (!script_step(p, dt)) {
        // The law faulted: the system stays as its last good step left it.
        std::copy(last_good.begin(), last_good.end(), parts.begin());
        nbparts = kept_count;
        law_faulted = 1;
        return;
      }
    } else {
      builtin_law(*this, p, dt, c);
    }
    if (ageless_kind(p.kind)) {
      p.life = PARTICLE_DEFAULT_LIFE;
    } else {
      p.life -= dt;
    }
    if (p.life <= 0.0f || p.pos.y < uplimit || p.pos.y > downlimit) {
      parts[size_t(i)] = parts[size_t(nbparts - 1)];
      nbparts--;
    } else {
      i++;
    }
  }
}

bool particules::script_step(particule& p, float dt) {
  // The script law counts lives of 200 x lapse; kinds without a lapse of
  // their own count a lapse of 1.
  const bool has_lapse = p.kind == PK_FIRE_LAPSE || p.kind == PK_FIRE_CHAOS || p.kind == PK_FIRE_BLEND;
  const float lapse = has_lapse ? p.lapse : 1.0f;
  const float t = 1.0f - p.life / (200.0f * lapse);
  p.phase = t;
  p.radius = 0.25f * (1.0f - t) * p.radius0;
  ParticleLawValues v;
  v.pos = p.pos;
  v.vel = p.vel;
  v.color = p.color1 + t * (p.color2 - p.color1);
  v.color1 = p.color1;
  v.color2 = p.color2;
  float result = 0.0f;
  if (!particle_script_calls.law || !particle_script_calls.law(animfunc, v, t, 0.035f * dt, &result)) return false;
  p.pos = v.pos;
  p.vel = v.vel;
  p.color = v.color;
  if (result > 0.0f) p.radius = result;
  return true;
}

void ParticlesCalculate(particules* s, float dt, const ParticleZone& zone) {
  if (!s) return;
  if (s->animfunc) {
    // The script law runs the script, which only its own thread may do:
    // the step waits for the queued ones and runs here.
    s->steps.wait();
    std::lock_guard<std::mutex> hold(s->lock);
    s->anim(dt, zone, true);
    return;
  }
  s->steps.run([s, dt, zone] {
    std::lock_guard<std::mutex> hold(s->lock);
    s->anim(dt, zone, false);
    return 0;
  });
}
