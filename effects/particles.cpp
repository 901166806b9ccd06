// Particle systems, their banks and the sixteen emitters.
#include "effects/particles.h"

#include <cmath>

#include "render/api/vertexbuffer.h"

BaseParticles ParticlesBanks[PARTICLE_BANKS];
BaseParticles* pParticules = &ParticlesBanks[0];
int32_t particles_bank = 0;
int32_t toggle_draw_particle[PARTICLE_SLOTS] = {};
float ZFARPARTICLECALC = -1.0f;
float ZFARPARTICLES = 10000.0f;
float VALUE_PARTICULES_SCALE = 1.0f;
float SCALING_PARTICLES_OFFSCREEN = 1.0f;
uint32_t ParticlesSeed = 0;

namespace {

// A record as a new system holds it; the emitters fill the rest.
particule blank_record() {
  particule p{};
  p.alpha = 0.3f;
  p.rate = 1.0f;
  return p;
}

// Mixes the seed with the place of the system so that two systems of one
// run draw different streams.
uint32_t system_seed(uint32_t seed, int bank, int slot) {
  uint32_t h = seed * 2654435761u ^ uint32_t(bank * PARTICLE_SLOTS + slot + 1) * 2246822519u;
  h ^= h >> 15;
  h *= 3266489917u;
  h ^= h >> 13;
  return h;
}

void delete_buffer(CVertexBuffer*& vb) {
  if (!vb) return;
  vb->Release();
  delete vb;
  vb = nullptr;
}

}  // namespace

particules::particules(int n, uint32_t seed) {
  maxparts = n > 0 ? n : 0;
  parts.assign(size_t(maxparts), blank_record());
  random.state = seed;
}

particules::~particules() {
  steps.wait();
  std::lock_guard<std::mutex> hold(lock);
  shaderfunc = nullptr;
  shader = nullptr;
  clearortho();
  delete_buffer(vbstatic);
}

void particules::clear() {
  nbparts = 0;
  clearortho();
}

void particules::clearortho() {
  ortho = 0;
  for (auto& cell : grid) cell.clear();
}

// ---- choosing the record ----

particule* particules::next_free() {
  if (nbparts < maxparts) return &parts[size_t(nbparts++)];
  return nullptr;
}

particule* particules::next_smallest_life() {
  if (particule* p = next_free()) return p;
  particule* best = nullptr;
  float smallest = PARTICLE_KEEP_LIFE;
  for (int i = 0; i < nbparts; i++)
    if (parts[size_t(i)].life < smallest) {
      smallest = parts[size_t(i)].life;
      best = &parts[size_t(i)];
    }
  return best;
}

particule* particules::next_smallest_life_lapse(float lapse) {
  if (particule* p = next_free()) return p;
  particule* best = nullptr;
  float smallest = PARTICLE_KEEP_LIFE;
  for (int i = 0; i < nbparts; i++) {
    const particule& q = parts[size_t(i)];
    if (std::fabs(q.lapse - lapse) < 0.1f && q.life < smallest) {
      smallest = q.life;
      best = &parts[size_t(i)];
    }
  }
  return best;
}

particule* particules::next_random() {
  if (particule* p = next_free()) return p;
  if (nbparts == 0) return nullptr;
  return &parts[size_t(random.next() % nbparts)];
}

// ---- the fields every emitter writes ----

void particules::common(particule& p, int kind, float x, float y, float z, float r, float g, float b, int nt) {
  p.kind = kind;
  p.pos = {x, y, z};
  p.prev = p.prev2 = p.pos;
  p.color = {r, g, b};
  p.alpha = alphastart;
  p.dalpha = alphaincr;
  p.nt = nt;
  p.mapu = p.mapv = 1;
  p.jitter = 0.0f;
}

namespace {

void fire_colours(particule& p, float r, float g, float b) {
  p.color1 = {r, g, b};
  p.color2 = {0.4f * r, 0.1f * g, 0.05f * b};
}

void flat_colours(particule& p, float r, float g, float b) { p.color1 = p.color2 = {r, g, b}; }

void radii(particule& p, float base) {
  p.radius0 = base;
  p.radius = 0.4f * base;
}

}  // namespace

void particules::addfire(float x, float y, float z, float r, float g, float b, int nt) {
  particule* p = next_smallest_life();
  if (!p) return;
  common(*p, PK_FIRE, x, y, z, r, g, b, nt);
  p->life = 200.0f;
  p->radius0 = 4.0f;
  p->radius = 1.6f;
  p->vel = {0, 0, 0};
  fire_colours(*p, r, g, b);
}

void particules::firedt(int kind, float x, float y, float z, float r, float g, float b, float dt, int nt,
                        bool with_origin) {
  particule* p = next_smallest_life_lapse(dt);
  if (!p) return;
  common(*p, kind, x, y, z, r, g, b, nt);
  p->life = 200.0f * dt;
  p->lapse = dt;
  radii(*p, size);
  p->vel = {0, 0, 0};
  fire_colours(*p, r, g, b);
  if (with_origin) p->origin = local;
}

void particules::addfiredt(float x, float y, float z, float r, float g, float b, float dt, int nt) {
  firedt(PK_FIRE_LAPSE, x, y, z, r, g, b, dt, nt, false);
}

void particules::addfiredt2(float x, float y, float z, float r, float g, float b, float dt, int nt) {
  firedt(PK_FIRE_CHAOS, x, y, z, r, g, b, dt, nt, true);
}

void particules::addfiredtblend(float x, float y, float z, float r, float g, float b, float dt, int nt) {
  firedt(PK_FIRE_BLEND, x, y, z, r, g, b, dt, nt, true);
}

namespace {

void fixed_record(particule& p, float R, float r, float g, float b) {
  p.life = 200.0f;
  radii(p, R);
  p.vel = {0, 0, 0};
  flat_colours(p, r, g, b);
}

}  // namespace

void particules::addfixed(float x, float y, float z, float r, float g, float b, float R, int nt) {
  particule* p = next_smallest_life();
  if (!p) return;
  common(*p, PK_FIXED, x, y, z, r, g, b, nt);
  fixed_record(*p, R, r, g, b);
}

void particules::addfixed2(float x, float y, float z, float r, float g, float b, float R, int nt) {
  particule* p = next_smallest_life();
  if (!p) return;
  common(*p, PK_FIXED_BLEND, x, y, z, r, g, b, nt);
  fixed_record(*p, R, r, g, b);
}

particule* particules::add_pulsing(int kind, float x, float y, float z, float r, float g, float b, float R, int nt) {
  particule* p = next_random();
  if (!p) return nullptr;
  common(*p, kind, x, y, z, r, g, b, nt);
  fixed_record(*p, R, r, g, b);
  p->phase = 0.0f;
  return p;
}

void particules::addgroovy(float x, float y, float z, float r, float g, float b, float R, int nt) {
  add_pulsing(PK_GROOVY, x, y, z, r, g, b, R, nt);
}

void particules::addgroovylapse(float x, float y, float z, float r, float g, float b, float R, int nt) {
  add_pulsing(PK_GROOVY_LAPSE, x, y, z, r, g, b, R, nt);
}

void particules::addgroovy2(float x, float y, float z, float r, float g, float b, float R, int nt) {
  particule* p = add_pulsing(PK_GROOVY_RAND, x, y, z, r, g, b, R, nt);
  if (!p) return;
  p->life = float(random.next() % 200);
  p->aux = {0, 0, 0};
}

void particules::addgroovyG(float x, float y, float z, float vx, float vy, float vz, float r, float g, float b,
                            float R, int scaled, int nt) {
  particule* p = add_pulsing(PK_GROOVY_G, x, y, z, r, g, b, R, nt);
  if (!p) return;
  p->life = float(random.next() % 200);
  p->vel = p->vel0 = {vx, vy, vz};
  p->rate = p->vel.Norme();
  p->aux = {0, 0, 0};
  p->scaled = scaled;
}

namespace {

void moving_record(particule& p, float size, float vx, float vy, float vz, float r, float g, float b) {
  p.life = 200.0f;
  radii(p, size);
  p.vel = {vx, vy, vz};
  fire_colours(p, r, g, b);
}

}  // namespace

void particules::addpart(float x, float y, float z, float vx, float vy, float vz, float r, float g, float b,
                         int nt) {
  particule* p = next_smallest_life();
  if (!p) return;
  common(*p, PK_PART, x, y, z, r, g, b, nt);
  moving_record(*p, size, vx, vy, vz, r, g, b);
}

void particules::addpart2(float x, float y, float z, float vx, float vy, float vz, float r, float g, float b,
                          int nt) {
  particule* p = next_smallest_life();
  if (!p) return;
  common(*p, PK_PART_BLEND, x, y, z, r, g, b, nt);
  moving_record(*p, size, vx, vy, vz, r, g, b);
}

void particules::addpartrand(float x, float y, float z, float vx, float vy, float vz, float r, float g, float b,
                             float jitter, int nt) {
  particule* p = next_smallest_life();
  if (!p) return;
  common(*p, PK_PART_RAND, x, y, z, r, g, b, nt);
  moving_record(*p, size, vx, vy, vz, r, g, b);
  p->jitter = jitter;
}

void particules::addClouds(float x, float y, float z, float r, float g, float b, float RR, int nt) {
  particule* p = next_free();
  if (!p) return;
  common(*p, PK_CLOUD, x, y, z, r, g, b, nt);
  // The emitter gives no life: clouds start as the other kinds do.
  p->life = PARTICLE_DEFAULT_LIFE;
  radii(*p, RR);
  p->vel = {0, 0, 0};
  flat_colours(*p, 1, 1, 1);
  p->mapu = p->mapv = 0;
}

void particules::addGrass(float x, float y, float z, float r, float g, float b, int nt) {
  particule* p = next_free();
  if (!p) return;
  common(*p, PK_GRASS, x, y, z, r, g, b, nt);
  p->life = PARTICLE_DEFAULT_LIFE;
  radii(*p, 1.7f);
  p->vel = {0, 0, 0};
  flat_colours(*p, 1, 1, 1);
  p->mapu = p->mapv = 0;
}

void particules::delalphazero() {
  int i = 0;
  while (i < nbparts) {
    if (parts[size_t(i)].alpha < SMALLF) {
      parts[size_t(i)] = parts[size_t(nbparts - 1)];
      nbparts--;
    } else {
      i++;
    }
  }
}

// ---- banks ----

void BaseParticles::free() {
  for (particules*& s : slots) {
    delete s;
    s = nullptr;
  }
}

particules* ParticleSystem(int cnt) {
  if (cnt < 0 || cnt >= PARTICLE_SLOTS) return nullptr;
  return pParticules->slots[cnt];
}

particules* ParticleSystemInit(int cnt, int n) {
  if (cnt < 0 || cnt >= PARTICLE_SLOTS || n < 0) return nullptr;
  ParticleSystemKill(cnt);
  auto* s = new particules(n, system_seed(ParticlesSeed, particles_bank, cnt));
  pParticules->slots[cnt] = s;
  return s;
}

void ParticleSystemKill(int cnt) {
  particules* s = ParticleSystem(cnt);
  if (!s) return;
  pParticules->slots[cnt] = nullptr;
  delete s;
}

bool ParticlesSwitchBank(int bank) {
  if (bank < 0 || bank >= PARTICLE_BANKS) return false;
  for (particules* s : pParticules->slots)
    if (s) s->steps.wait();
  particles_bank = bank;
  pParticules = &ParticlesBanks[bank];
  return true;
}

void ParticlesFreeAll() {
  for (BaseParticles& b : ParticlesBanks) b.free();
}

void ParticlesScriptStart() {
  for (int32_t& t : toggle_draw_particle) t = 1;
  VALUE_PARTICULES_SCALE = 1.0f;
  ZFARPARTICLECALC = -1.0f;
}

void ParticlesScriptStop() { ParticlesFreeAll(); }
