#pragma once
// Particle systems: 16 banks of 128 systems, the records of each system, its
// sixteen emitters and the step that moves them. A system is one block of
// records of fixed capacity; the live ones are records 0 .. nbparts - 1.
//
// Threads. A step runs as a job of the process pool (foundation/jobs.h),
// queued on the system's own group `steps` (one job at a time, in order),
// and holds the system's `lock` for its whole run. Everything else that
// touches the records (emitters, setters, drawing, the readers) first waits
// for the system's queued and running steps, blocked, and then takes the
// same lock (ParticleHold): it never sees a half-done step, and what it does
// comes after every step asked before it, so a run repeats exactly whatever
// the pool's timing. Destroying a system first waits for its group, so no
// job outlives the system it was handed.
//
// Randomness. Each system draws from its own generator, seeded from the
// particle seed (ParticlesSeed) and its bank and slot when it is created, so
// the same script gives the same particles on every run, whatever thread
// the steps land on.
#include <cstdint>
#include <mutex>
#include <vector>

#include "foundation/jobs.h"
#include "foundation/maths.h"

struct Fonction;
class CVertexBuffer;

constexpr int PARTICLE_BANKS = 16;
constexpr int PARTICLE_SLOTS = 128;
constexpr int PARTICLE_KINDS = 16;
constexpr int PARTICLE_GRID = 160;
// Life given to new records whose emitter gives none (clouds, grass), and
// the life span of kinds 4 and 5 in the built-in law.
constexpr float PARTICLE_DEFAULT_LIFE = 200.0f;
// Records of this life or more are never replaced in a full system.
constexpr float PARTICLE_KEEP_LIFE = 10000.0f;

enum ParticleKind : int32_t {
  PK_PART = 0,         // addpart: falls, colour by life
  PK_FIRE = 1,         // addfire: rises
  PK_FIRE230 = 2,      // as fire over a life of 230 (no emitter)
  PK_FIXED = 3,        // addfixed: never moves
  PK_GRASS = 4,        // addGrass: force only
  PK_CLOUD = 5,        // addClouds: force only
  PK_FIRE_LAPSE = 6,   // addfiredt
  PK_FIRE_CHAOS = 7,   // addfiredt2: field-driven velocity
  PK_FIRE_BLEND = 8,   // addfiredtblend
  PK_PART_BLEND = 9,   // addpart2
  PK_GROOVY = 10,      // addgroovy: radius pulsation
  PK_PART_RAND = 11,   // addpartrand: falls with jitter
  PK_FIXED_BLEND = 12, // addfixed2
  PK_GROOVY_RAND = 13, // addgroovy2
  PK_GROOVY_G = 14,    // addgroovyG: pulsation and fountain
  PK_GROOVY_LAPSE = 15 // addgroovylapse: pulsation on three axes
};

struct particule {
  CVector color;
  float alpha, dalpha;
  CVector color2, color1;
  CVector pos, vel, origin, aux, vel0, prev, prev2;
  float radius, radius0, life;
  int32_t mapu, mapv, nt, kind;
  float lapse, phase;
  int32_t scaled;
  float jitter, rate;
};

// The generator of one system: the classic linear congruential step, the
// output being bits 16..30 (0..32767).
struct ParticleRandom {
  uint32_t state = 1;
  int next() {
    state = state * 214013u + 2531011u;
    return int((state >> 16) & 0x7FFF);
  }
};

// The system's view of the camera for one step: particles farther than
// `zone` from the camera on x or z are left as they are (zone <= 0: none).
struct ParticleZone {
  CVector camera{0, 0, 0};
  float zone = -1.0f;
};

class particules {
 public:
  particules(int n, uint32_t seed);
  // Waits for the system's steps, then frees the records and the static
  // buffer.
  ~particules();
  particules(const particules&) = delete;
  particules& operator=(const particules&) = delete;

  int32_t latepass = 0;
  int32_t maxparts = 0;
  int32_t nbparts = 0;
  std::vector<particule> parts;
  float uplimit = -100.0f, downlimit = 100.0f;
  CVector bbmin{0, 0, 0}, bbmax{0, 0, 0};
  CVector local{0, 0, 0}, force{0, 0, 0};
  CVertexBuffer* vbstatic = nullptr;
  CVertexBuffer* effect = nullptr;
  CVertexBuffer* effect2 = nullptr;
  int32_t hasgrass = 0;
  float size = 4.0f;
  uint8_t active = 1;
  Fonction* animfunc = nullptr;
  float alpha = 1.0f, alphastart = 0.3f, alphaincr = 0.0f;
  CVector translation{0, 0, 0}, rotation{0, 0, 0};
  // The spatial grid of the drawing: PARTICLE_GRID x PARTICLE_GRID cells of
  // record indices, allocated when first built.
  std::vector<std::vector<int32_t>> grid;
  std::vector<CVector> centers;
  CVector gridmin{0, 0, 0}, gridmax{0, 0, 0};
  uint8_t ortho = 0;
  float cellradius = 0.0f;
  Fonction* shaderfunc = nullptr;
  CVertexBuffer* shader = nullptr;
  // Set once the script law faulted: the system keeps the records of its
  // last good step and is not stepped again until the law changes.
  uint8_t law_faulted = 0;

  ParticleRandom random;
  std::mutex lock;
  qor::JobGroup steps{1};

  // ---- emitters (caller holds `lock`); the arguments in the script's order ----
  void addpart(float x, float y, float z, float vx, float vy, float vz, float r, float g, float b, int nt);
  void addpart2(float x, float y, float z, float vx, float vy, float vz, float r, float g, float b, int nt);
  void addpartrand(float x, float y, float z, float vx, float vy, float vz, float r, float g, float b,
                   float jitter, int nt);
  void addfire(float x, float y, float z, float r, float g, float b, int nt);
  void addfiredt(float x, float y, float z, float r, float g, float b, float dt, int nt);
  void addfiredt2(float x, float y, float z, float r, float g, float b, float dt, int nt);
  void addfiredtblend(float x, float y, float z, float r, float g, float b, float dt, int nt);
  void addfixed(float x, float y, float z, float r, float g, float b, float R, int nt);
  void addfixed2(float x, float y, float z, float r, float g, float b, float R, int nt);
  void addgroovy(float x, float y, float z, float r, float g, float b, float R, int nt);
  void addgroovylapse(float x, float y, float z, float r, float g, float b, float R, int nt);
  void addgroovy2(float x, float y, float z, float r, float g, float b, float R, int nt);
  void addgroovyG(float x, float y, float z, float vx, float vy, float vz, float r, float g, float b, float R,
                  int scaled, int nt);
  void addClouds(float x, float y, float z, float r, float g, float b, float RR, int nt);
  void addGrass(float x, float y, float z, float r, float g, float b, int nt);

  // ---- the step (caller holds `lock`) ----
  // One step of every live record. With `script_law` the records of the
  // kinds it replaces go through animfunc (on the calling thread);
  // without, through the built-in laws.
  void anim(float dt, const ParticleZone& zone, bool script_law);
  // The field-driven velocity of kind 7 at (x, y, z).
  void derivate(float x, float y, float z, float* vx, float* vy, float* vz);

  // ---- the rest (caller holds `lock`) ----
  // Empties the system and its grid.
  void clear();
  // Removes the records whose alpha is below SMALLF.
  void delalphazero();
  // Builds the spatial grid over the live positions; clearortho drops it.
  void activateOrtho();
  void clearortho();
  // Grid cell of a position, each axis in 0 .. PARTICLE_GRID - 1.
  int cell_of(float x, float extent_x, float z, float extent_z) const;

 private:
  // The record an emitter writes, or null when it writes none.
  particule* next_smallest_life();
  particule* next_smallest_life_lapse(float lapse);
  particule* next_random();
  particule* next_free();
  void common(particule& p, int kind, float x, float y, float z, float r, float g, float b, int nt);
  // A pulsing record of `kind` at a random place among the records, as the
  // addgroovy family starts it (phase 0); null when none is written.
  particule* add_pulsing(int kind, float x, float y, float z, float r, float g, float b, float R, int nt);
  void firedt(int kind, float x, float y, float z, float r, float g, float b, float dt, int nt, bool origin);
  // One record through the script law; false when the law faulted.
  bool script_step(particule& p, float dt);
};

// What touches a system's records outside its steps holds one of these:
// the steps asked so far have ended and the lock is held.
class ParticleHold {
 public:
  explicit ParticleHold(particules& s) : hold_((s.steps.wait(), s.lock)) {}

 private:
  std::lock_guard<std::mutex> hold_;
};

// A bank: 128 system slots (null: empty).
struct BaseParticles {
  particules* slots[PARTICLE_SLOTS] = {};
  // Destroys every system of the bank, each once its steps have ended.
  void free();
};

extern BaseParticles ParticlesBanks[PARTICLE_BANKS];
extern BaseParticles* pParticules;  // the current bank
extern int32_t particles_bank;      // its number
// One drawing switch per slot number, shared by all banks (0: not drawn).
extern int32_t toggle_draw_particle[PARTICLE_SLOTS];
// Half side of the square about the camera outside which particles are not
// calculated (0 or below: all are); script start sets it to -1.
extern float ZFARPARTICLECALC;
// Distance past which the frame does not draw particles (default 10000).
extern float ZFARPARTICLES;
// Size multiplier of the dynamic drawing, and the scale of the drawing
// about the screen centre in render targets.
extern float VALUE_PARTICULES_SCALE;
extern float SCALING_PARTICLES_OFFSCREEN;
// The seed every new system's generator is drawn from (the player's seed).
extern uint32_t ParticlesSeed;

// The system in slot `cnt` of the current bank, null for an empty slot or
// a number outside 0..127.
particules* ParticleSystem(int cnt);
// A new system of capacity n in slot cnt of the current bank; the one there
// is destroyed first. Null for a slot or capacity out of range.
particules* ParticleSystemInit(int cnt, int n);
// Destroys the system in slot cnt of the current bank (waiting for its
// steps); nothing for an empty slot.
void ParticleSystemKill(int cnt);
// Makes bank `bank` current once the steps of the bank left have ended;
// false (nothing changes) for a number outside 0..15.
bool ParticlesSwitchBank(int bank);
// Frees every system of every bank.
void ParticlesFreeAll();

// Queues one step of s on the pool, or, when s has a script law, runs it on
// the calling thread once the system's queued steps are done.
void ParticlesCalculate(particules* s, float dt, const ParticleZone& zone);

// A script's start turns every slot's drawing on and puts the particle
// scale and the calculation distance back; its stop frees every system.
void ParticlesScriptStart();
void ParticlesScriptStop();
