// One step of a particle system: the laws of the sixteen kinds, the field
// of kind 7, the zone test, ageing and death, and the hand-over of the step
// to the job pool.
#include <cmath>

#include "effects/particles.h"
#include "effects/particles_law.h"

namespace {

constexpr float PI_F = 3.14159265358979f;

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
  return 0.2f * std::sin(phase * PI_F / divisor + index_factor * float(i)) + 0.8f;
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
      p.radius = (a * std::sin(p.phase * PI_F / 4.0f + 0.77f * float(i)) + b) * p.radius0;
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

void particules::derivate(float x, float y, float z, float* vx, float* vy, float* vz) {
  const float e = float(random.next() & 511) * 2.0f * PI_F / 512.0f;
  const float elevations[3] = {-PI_F / 2.0f, 0.0f, PI_F / 2.0f};
  float best = 0.0f;
  CVector chosen{0, 0, 0};
  auto c = [](float v) { return std::cos(3.0f * PI_F / 4.0f * v); };
  for (float phi : elevations) {
    const float cp = std::cos(phi), sp = std::sin(phi);
    for (int q = 0; q < 4; q++) {
      const float theta = e + float(q) * PI_F / 2.0f;
      const CVector u{cp * std::cos(theta), cp * std::sin(theta), sp};
      const float X = x + 0.1f * u.x, Y = y + 0.1f * u.y, Z = z + 0.1f * u.z;
      const float xyz = X * Y * Z / 8.0f;
      const float f1 = 0.05f * std::cos(c(Y) + X * X / 4.0f + Z * Z / 4.0f + xyz);
      const float f2 = 0.05f * std::cos(c(X) + Y * Y / 4.0f + Z * Z / 4.0f + xyz);
      const float f3 = 0.05f * std::cos(c(Z) + X * X / 4.0f + Y * Y / 4.0f + xyz);
      const float E = std::exp(-0.2f * (f1 * f1 + f2 * f2 + f3 * f3));
      if (E > best) {
        best = E;
        chosen = u;
      }
    }
  }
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
  if (!ParticleLawCall(animfunc, v, t, 0.035f * dt, &result)) return false;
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
