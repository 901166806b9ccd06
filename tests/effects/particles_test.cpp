// Particle systems: the emitters and their replacement rules, the laws of
// the sixteen kinds against a numpy implementation, death and wrapping, the
// steps on the job pool against a one-thread run, and the banks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

#include "effects/particles.h"
#include "effects/particles_draw.h"
#include "effects/particles_law.h"
#include "render/api/vertexbuffer.h"
#include "tests/support/support.h"

namespace {

// A system made for a test, freed at the end of it.
struct System {
  particules s;
  explicit System(int n, uint32_t seed = 7) : s(n, seed) {}
  particule& at(int i) { return s.parts[size_t(i)]; }
  void step(float dt, ParticleZone z = {}) { s.anim(dt, z, false); }
};

TEST(ParticleEmitters, FireStartsAndTakesItsFirstStep) {
  System f(4);
  f.s.addfire(1, 2, 3, 1.0f, 0.5f, 0.2f, 9);
  particule& p = f.at(0);
  EXPECT_EQ(f.s.nbparts, 1);
  EXPECT_EQ(p.kind, PK_FIRE);
  EXPECT_FLOAT_EQ(p.radius, 1.6f);
  EXPECT_FLOAT_EQ(p.radius0, 4.0f);
  EXPECT_FLOAT_EQ(p.life, 200.0f);
  EXPECT_FLOAT_EQ(p.color2.x, 0.4f);
  EXPECT_FLOAT_EQ(p.color2.y, 0.05f);
  EXPECT_FLOAT_EQ(p.color2.z, 0.01f);
  EXPECT_FLOAT_EQ(p.alpha, 0.3f);
  EXPECT_EQ(p.nt, 9);
  f.step(1.0f);
  // t comes from the life before ageing: 1 - 0.005 x 200 = 0.
  EXPECT_FLOAT_EQ(p.color.x, 1.0f);
  EXPECT_FLOAT_EQ(p.color.y, 0.5f);
  EXPECT_FLOAT_EQ(p.radius, 1.0f);
  EXPECT_FLOAT_EQ(p.life, 199.0f);
  EXPECT_FLOAT_EQ(p.prev.y, 2.0f);
}

TEST(ParticleEmitters, FullSystemsReplaceByTheirRule) {
  // Smallest life, ties to the lowest index.
  System f(3);
  for (int i = 0; i < 3; i++) f.s.addfire(float(i), 0, 0, 1, 1, 1, 0);
  f.at(0).life = 50;
  f.at(1).life = 20;
  f.at(2).life = 20;
  f.s.addfire(9, 9, 9, 1, 1, 1, 0);
  EXPECT_EQ(f.s.nbparts, 3);
  EXPECT_FLOAT_EQ(f.at(1).pos.x, 9.0f);
  EXPECT_FLOAT_EQ(f.at(2).pos.x, 2.0f);
  // Records of life 10000 or more are kept.
  for (int i = 0; i < 3; i++) f.at(i).life = 10000;
  f.s.addfire(5, 5, 5, 1, 1, 1, 0);
  for (int i = 0; i < 3; i++) EXPECT_NE(f.at(i).pos.x, 5.0f);

  // The lapse rule: a lapse-2 fire finds no lapse-1 record to replace.
  System l(2);
  l.s.addfiredt(0, 0, 0, 1, 1, 1, 1.0f, 0);
  l.s.addfiredt(1, 0, 0, 1, 1, 1, 1.0f, 0);
  l.s.addfiredt(7, 0, 0, 1, 1, 1, 2.0f, 0);
  EXPECT_FLOAT_EQ(l.at(0).pos.x, 0.0f);
  EXPECT_FLOAT_EQ(l.at(1).pos.x, 1.0f);
  l.s.addfiredt(7, 0, 0, 1, 1, 1, 1.05f, 0);
  EXPECT_FLOAT_EQ(l.at(0).pos.x, 7.0f);

  // Clouds and grass ignore a full system; capacity 0 takes nothing.
  System c(1);
  c.s.addClouds(1, 1, 1, 0, 0, 0, 3, 0);
  c.s.addClouds(2, 2, 2, 0, 0, 0, 3, 0);
  c.s.addGrass(3, 3, 3, 0, 0, 0, 0);
  EXPECT_FLOAT_EQ(c.at(0).pos.x, 1.0f);
  EXPECT_FLOAT_EQ(c.at(0).life, PARTICLE_DEFAULT_LIFE);
  System z(0);
  z.s.addfire(1, 1, 1, 1, 1, 1, 0);
  z.s.addgroovy(1, 1, 1, 1, 1, 1, 1, 0);
  EXPECT_EQ(z.s.nbparts, 0);

  // The random rule draws from the system's generator.
  System g(2, 99);
  g.s.addgroovy(0, 0, 0, 1, 1, 1, 1, 0);
  g.s.addgroovy(1, 0, 0, 1, 1, 1, 1, 0);
  ParticleRandom copy = g.s.random;
  const int expect = copy.next() % 2;
  g.s.addgroovy(5, 0, 0, 1, 1, 1, 1, 0);
  EXPECT_FLOAT_EQ(g.at(expect).pos.x, 5.0f);
}

// ---- the laws against numpy ----

struct LawCase {
  int kind;
  float dt;
  int steps;
};

// Lives of 200 (300 for the lapse kinds) last the 1,000 steps of 0.15.
constexpr LawCase kLawCases[] = {{0, 0.15f, 1000},  {1, 0.15f, 1000},  {2, 0.15f, 1000},  {3, 0.15f, 1000},
                                 {4, 0.15f, 1000},  {5, 0.15f, 1000},  {6, 0.15f, 1000},  {7, 0.15f, 1000},
                                 {8, 0.15f, 1000},  {9, 0.15f, 1000},  {10, 1.0f, 1000},  {11, 0.15f, 1000},
                                 {12, 0.15f, 1000}, {13, 1.0f, 1000},  {14, 0.5f, 1000},  {15, 1.0f, 1000}};

void emit(particules& s, int kind, int i) {
  const float x = 0.3f * float(i) - 2.0f, y = 0.1f * float(i % 7), z = 0.2f * float(i % 5) + 0.5f;
  const float vx = 0.01f * float(i % 3), vy = -0.02f, vz = 0.015f;
  switch (kind) {
    case PK_PART: s.addpart(x, y, z, vx, vy, vz, 1, 0.5f, 0.25f, 0); break;
    case PK_FIRE: s.addfire(x, y, z, 1, 0.5f, 0.25f, 0); break;
    case PK_FIRE230:
      s.addfire(x, y, z, 1, 0.5f, 0.25f, 0);
      s.parts[size_t(s.nbparts - 1)].kind = PK_FIRE230;
      break;
    case PK_FIXED: s.addfixed(x, y, z, 1, 1, 1, 2, 0); break;
    case PK_GRASS: s.addGrass(x, y, z, 1, 1, 1, 0); break;
    case PK_CLOUD: s.addClouds(x, y, z, 1, 1, 1, 5, 0); break;
    case PK_FIRE_LAPSE: s.addfiredt(x, y, z, 1, 0.5f, 0.25f, 1.5f, 0); break;
    case PK_FIRE_CHAOS: s.addfiredt2(x, y, z, 1, 0.5f, 0.25f, 1.5f, 0); break;
    case PK_FIRE_BLEND: s.addfiredtblend(x, y, z, 1, 0.5f, 0.25f, 1.5f, 0); break;
    case PK_PART_BLEND: s.addpart2(x, y, z, vx, vy, vz, 1, 0.5f, 0.25f, 0); break;
    case PK_GROOVY: s.addgroovy(x, y, z, 1, 1, 1, 2, 0); break;
    case PK_PART_RAND: s.addpartrand(x, y, z, vx, vy, vz, 1, 0.5f, 0.25f, 0.3f, 0); break;
    case PK_FIXED_BLEND: s.addfixed2(x, y, z, 1, 1, 1, 2, 0); break;
    case PK_GROOVY_RAND: s.addgroovy2(x, y, z, 1, 1, 1, 2, 0); break;
    case PK_GROOVY_G: s.addgroovyG(x, y, z, vx, -0.5f, vz, 1, 1, 1, 2, i & 1, 0); break;
    case PK_GROOVY_LAPSE: s.addgroovylapse(x, y, z, 1, 1, 1, 2, 0); break;
  }
}

std::string record_line(const particule& p) {
  std::ostringstream o;
  o.precision(9);
  auto v = [&](const CVector& c) { o << c.x << ' ' << c.y << ' ' << c.z << ' '; };
  v(p.pos), v(p.vel), v(p.color1), v(p.color2), v(p.aux), v(p.vel0), v(p.origin);
  o << p.radius0 << ' ' << p.life << ' ' << p.lapse << ' ' << p.phase << ' ' << p.alpha << ' ' << p.dalpha << ' '
    << p.rate << ' ' << p.scaled << ' ' << p.jitter << '\n';
  return o.str();
}

bool close(float got, double want) {
  return std::fabs(double(got) - want) <= 1e-5 * std::max(1.0, std::fabs(want));
}

constexpr int LAW_PARTICLES = 24;

std::unique_ptr<particules> law_system(const LawCase& c) {
  auto s = std::make_unique<particules>(LAW_PARTICLES, 12345u + uint32_t(c.kind));
  s->uplimit = -1e9f;
  s->downlimit = 1e9f;
  s->alphaincr = 0.001f;
  s->local = {0.5f, -0.25f, 0.75f};
  if (c.kind == PK_GRASS || c.kind == PK_CLOUD) s->force = {0.01f, 0.0f, -0.02f};
  for (int i = 0; i < LAW_PARTICLES; i++) emit(*s, c.kind, i);
  return s;
}

// Every kind's system, its records handed to numpy before the steps and
// compared after them (all the kinds in one run of the peer).
TEST(ParticleLaws, EachKindMatchesNumpyOverAThousandSteps) {
  if (!qor_test::have_python_modules("numpy")) QOR_SKIP_OR_FAIL("python3-numpy is not installed");
  std::vector<std::unique_ptr<particules>> systems;
  std::ostringstream in;
  in.precision(9);
  for (const LawCase& c : kLawCases) {
    systems.push_back(law_system(c));
    const particules& s = *systems.back();
    in << c.kind << ' ' << c.dt << ' ' << c.steps << ' ' << s.random.state << ' ' << s.force.x << ' ' << s.force.y
       << ' ' << s.force.z << ' ' << s.nbparts << '\n';
    for (int i = 0; i < s.nbparts; i++) in << record_line(s.parts[size_t(i)]);
  }
  const std::string path = "/tmp/particle_laws_" + std::to_string(getpid());
  std::ofstream(path) << in.str();
  const std::string out =
      qor_test::run_output("/usr/bin/python3 " QOR_SOURCE_DIR "/tests/effects/particle_laws.py < " + path);
  std::remove(path.c_str());
  std::istringstream res(out);
  for (size_t n = 0; n < systems.size(); n++) {
    const LawCase& c = kLawCases[n];
    particules& s = *systems[n];
    for (int k = 0; k < c.steps; k++) s.anim(c.dt, ParticleZone{}, false);
    ASSERT_EQ(s.nbparts, LAW_PARTICLES) << "kind " << c.kind << ": no particle may die in this run";
    for (int i = 0; i < LAW_PARTICLES; i++) {
      double w[16];
      for (double& x : w) ASSERT_TRUE(res >> x) << "numpy output ended at kind " << c.kind;
      const particule& p = s.parts[size_t(i)];
      const float got[16] = {p.pos.x, p.pos.y, p.pos.z, p.vel.x, p.vel.y, p.vel.z, p.color.x, p.color.y,
                             p.color.z, p.aux.x, p.aux.y, p.aux.z, p.radius, p.life, p.phase, p.alpha};
      for (int k = 0; k < 16; k++)
        EXPECT_TRUE(close(got[k], w[k])) << "kind " << c.kind << " particle " << i << " field " << k << ": "
                                         << got[k] << " vs " << w[k];
    }
    uint64_t state = 0;
    ASSERT_TRUE(res >> state);
    EXPECT_EQ(s.random.state, uint32_t(state)) << "kind " << c.kind << ": the same draws in the same order";
  }
}

// Kind 7's field through the C library's double functions rounded to
// float, one call at a time, as numpy's reference computes it: what the
// batched field must choose. (The library's float functions are a unit in
// the last place off for a few of these arguments.)
CVector field_by_the_library(float x, float y, float z, float e) {
  constexpr float PI_F = 3.14159265358979f;
  const float elevations[3] = {-PI_F / 2.0f, 0.0f, PI_F / 2.0f};
  float best = 0.0f;
  CVector chosen{0, 0, 0};
  auto cosf = [](float v) { return float(std::cos(double(v))); };
  auto sinf = [](float v) { return float(std::sin(double(v))); };
  auto c = [&](float v) { return cosf(3.0f * PI_F / 4.0f * v); };
  for (float phi : elevations) {
    const float cp = cosf(phi), sp = sinf(phi);
    for (int q = 0; q < 4; q++) {
      const float theta = e + float(q) * PI_F / 2.0f;
      const CVector u{cp * cosf(theta), cp * sinf(theta), sp};
      const float X = x + 0.1f * u.x, Y = y + 0.1f * u.y, Z = z + 0.1f * u.z;
      const float xyz = X * Y * Z / 8.0f;
      const float f1 = 0.05f * cosf(c(Y) + X * X / 4.0f + Z * Z / 4.0f + xyz);
      const float f2 = 0.05f * cosf(c(X) + Y * Y / 4.0f + Z * Z / 4.0f + xyz);
      const float f3 = 0.05f * cosf(c(Z) + X * X / 4.0f + Y * Y / 4.0f + xyz);
      const float E = float(std::exp(double(-0.2f * (f1 * f1 + f2 * f2 + f3 * f3))));
      if (E > best) {
        best = E;
        chosen = u;
      }
    }
  }
  return chosen * -0.15f;
}

// The batched field chooses what the rounded library functions choose, to
// the bit, near the origin and far out (where the arguments pass the
// batch's reduction and take the library's path), and draws one heading a
// call.
TEST(ParticleLaws, TheFieldOfKindSevenMatchesTheRoundedLibraryFunctions) {
  particules s(1, 77);
  ParticleRandom points;
  points.state = 5;
  auto coordinate = [&](float scale) { return (float(points.next()) / 16384.0f - 1.0f) * scale; };
  int checked = 0;
  for (float scale : {0.5f, 4.0f, 40.0f, 3000.0f}) {
    for (int k = 0; k < 2000; k++) {
      const float x = coordinate(scale), y = coordinate(scale), z = coordinate(scale);
      ParticleRandom before = s.random;
      const float e = float(before.next() & 511) * 2.0f * 3.14159265358979f / 512.0f;
      const CVector want = field_by_the_library(x, y, z, e);
      CVector got;
      s.derivate(x, y, z, &got.x, &got.y, &got.z);
      ASSERT_EQ(s.random.state, before.state);
      ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << x << " " << y << " " << z << " at scale " << scale << ": " << got.x << " " << got.y << " " << got.z << " against " << want.x << " " << want.y << " " << want.z;
      checked++;
    }
  }
  EXPECT_EQ(checked, 8000);
}

TEST(ParticleSteps, GravityFollowsTheClosedForm) {
  // p(n) = p0 + k (n v0 + g n (n + 1) / 2) along y.
  System f(1);
  f.s.downlimit = 1e9f;
  f.s.addpart(0, 1.0f, 0, 0, -2.0f, 0, 1, 1, 1, 0);
  const double dt = 0.2, k = 0.035 * dt, g = 0.34335 * dt;
  for (int n = 1; n <= 900; n++) {
    f.step(float(dt));
    const double want = 1.0 + k * (n * -2.0 + g * n * (n + 1) / 2.0);
    ASSERT_NEAR(f.at(0).pos.y, want, 1e-4 * std::max(1.0, std::fabs(want))) << "step " << n;
  }
}

// The core reaches the script only through the table the particle rows
// fill. With no law entry the law is not called: the system keeps its last
// step and stops as after a fault. With one, the law gets the system's
// handle and its values come back into the particle.
Fonction* law_seen = nullptr;

TEST(ParticleScriptCalls, TheLawRunsThroughTheTable) {
  const ParticleScriptCalls kept = particle_script_calls;
  System f(1);
  f.s.downlimit = 1e9f;
  f.s.addpart(0, 1.0f, 0, 0, 0, 0, 1, 1, 1, 0);
  Fonction* const handle = reinterpret_cast<Fonction*>(&f);  // never looked into by the core
  f.s.animfunc = handle;
  particle_script_calls = {};
  f.s.anim(1.0f, {}, true);
  EXPECT_EQ(f.s.law_faulted, 1);
  EXPECT_EQ(f.at(0).pos.y, 1.0f);
  f.s.law_faulted = 0;
  particle_script_calls.law = [](Fonction* fn, ParticleLawValues& v, float, float, float* radius) {
    law_seen = fn;
    v.pos.y = 5.0f;
    *radius = 0.5f;
    return true;
  };
  f.s.anim(1.0f, {}, true);
  particle_script_calls = kept;
  EXPECT_EQ(law_seen, handle);
  EXPECT_EQ(f.s.law_faulted, 0);
  EXPECT_EQ(f.at(0).pos.y, 5.0f);
  EXPECT_EQ(f.at(0).radius, 0.5f);
}

TEST(ParticleSteps, DeathByAgeAndLimitsWrapsAndTheZone) {
  // Below the lower limit: the last record takes the place and is stepped.
  System d(3);
  d.s.downlimit = 10.0f;
  d.s.addfire(0, 0, 0, 1, 1, 1, 0);
  d.s.addpart(1, 9.999f, 0, 0, 100, 0, 1, 1, 1, 0);
  d.s.addfire(2, 0, 0, 1, 1, 1, 0);
  d.step(1.0f);
  ASSERT_EQ(d.s.nbparts, 2);
  EXPECT_FLOAT_EQ(d.at(1).prev.x, 2.0f);
  EXPECT_FLOAT_EQ(d.at(1).life, 199.0f);
  // Above the upper limit, and by age.
  System u(2);
  u.s.uplimit = -0.5f;
  u.s.addpart(0, -0.49f, 0, 0, -50, 0, 1, 1, 1, 0);
  u.s.addfire(0, 0, 0, 1, 1, 1, 0);
  u.at(1).life = 0.5f;
  u.step(1.0f);
  EXPECT_EQ(u.s.nbparts, 0);

  // Kinds 10, 13, 14 and 15 never die, by age or by the limits.
  for (int kind : {10, 13, 14, 15}) {
    System w(1);
    w.s.downlimit = 0.1f;
    emit(w.s, kind, 0);
    w.at(0).pos.y = 50.0f;
    w.at(0).life = 0.1f;
    for (int n = 0; n < 300; n++) w.step(1.0f);
    EXPECT_EQ(w.s.nbparts, 1) << "kind " << kind;
    if (kind == 13) {
      EXPECT_GE(w.at(0).life, 0.0f);
      for (float a : {w.at(0).aux.x, w.at(0).aux.y, w.at(0).aux.z}) {
        EXPECT_GE(a, 0.0f);
        EXPECT_LE(a, 0.99f + 1e-6f);
      }
    }
  }
  // Kind 14 restarts from aux 0 with its emission velocity.
  System g(1);
  g.s.addgroovyG(0, 0, 0, 1, 0, 0, 1, 1, 1, 1, 0, 0);
  g.at(0).life = 0.5f;
  g.at(0).aux = {4, 4, 4};
  g.step(1.0f);
  const float k = 0.035f;
  EXPECT_FLOAT_EQ(g.at(0).aux.x, 1.0f * k);
  EXPECT_FLOAT_EQ(g.at(0).aux.y, 0.0f);

  // The zone: a particle at x = 11 stays as it was.
  System z(2);
  z.s.addfire(11, 0, 0, 1, 1, 1, 0);
  z.s.addfire(5, 0, 0, 1, 1, 1, 0);
  ParticleZone zone;
  zone.zone = 10;
  z.step(1.0f, zone);
  EXPECT_FLOAT_EQ(z.at(0).life, 200.0f);
  EXPECT_FLOAT_EQ(z.at(0).prev.x, 11.0f);
  EXPECT_FLOAT_EQ(z.at(1).life, 199.0f);
}

TEST(ParticleSteps, DelAlphaZeroKeepsTheOthers) {
  System f(3);
  f.s.alphastart = 0.0f;
  f.s.addfire(0, 0, 0, 1, 1, 1, 0);
  f.s.alphastart = 0.5f;
  f.s.addfire(1, 0, 0, 1, 1, 1, 0);
  f.s.alphastart = 0.0f;
  f.s.addfire(2, 0, 0, 1, 1, 1, 0);
  f.s.delalphazero();
  ASSERT_EQ(f.s.nbparts, 1);
  EXPECT_FLOAT_EQ(f.at(0).pos.x, 1.0f);
}

// ---- the pool against one thread ----

void fill(particules& s, int kinds_from) {
  s.downlimit = 50.0f;
  for (int i = 0; i < 200; i++) emit(s, (kinds_from + i) % PARTICLE_KINDS, i);
}

TEST(ParticleJobs, PoolStepsEqualOneThreadSteps) {
  constexpr int SYSTEMS = 12;
  std::vector<std::unique_ptr<particules>> pooled, alone;
  for (int k = 0; k < SYSTEMS; k++) {
    pooled.push_back(std::make_unique<particules>(256, 1000u + uint32_t(k)));
    alone.push_back(std::make_unique<particules>(256, 1000u + uint32_t(k)));
    fill(*pooled.back(), k);
    fill(*alone.back(), k);
  }
  ParticleZone zone;
  for (int step = 0; step < 40; step++)
    for (int k = 0; k < SYSTEMS; k++) {
      ParticlesCalculate(pooled[size_t(k)].get(), 0.7f, zone);
      alone[size_t(k)]->anim(0.7f, zone, false);
    }
  for (int k = 0; k < SYSTEMS; k++) {
    particules& a = *pooled[size_t(k)];
    a.steps.wait();
    const particules& b = *alone[size_t(k)];
    ASSERT_EQ(a.nbparts, b.nbparts) << "system " << k;
    EXPECT_EQ(0, std::memcmp(a.parts.data(), b.parts.data(), sizeof(particule) * size_t(a.nbparts)))
        << "system " << k;
    EXPECT_EQ(a.random.state, b.random.state);
  }
}

// Emitting, reading (as the drawing does), stepping, switching banks and
// killing one system from the script's thread while its steps run on the
// pool: run under ThreadSanitizer in CI. The sums of two runs agree: what
// the script does comes after the steps it asked for.
double emit_draw_calculate_kill() {
  EXPECT_NE(ParticleSystemInit(3, 500), nullptr);
  double sum = 0;
  for (int round = 0; round < 60; round++) {
    particules* s = ParticleSystem(3);
    if (!s) return -1;
    for (int n = 0; n < 20; n++) {
      {
        ParticleHold hold(*s);
        s->addfire(float(n), 0, 0, 1, 1, 1, 0);
        s->addpart(0, float(n), 0, 0, 0.1f, 0, 1, 1, 1, 0);
      }
      ParticlesCalculate(s, 1.0f, ParticleZone{});
      {
        ParticleHold hold(*s);
        for (int i = 0; i < s->nbparts; i++) sum += s->parts[size_t(i)].pos.y;
      }
    }
    if (round % 10 == 9) {
      ParticleSystemKill(3);
      EXPECT_NE(ParticleSystemInit(3, 500), nullptr);
    }
    if (round % 15 == 14) {
      EXPECT_TRUE(ParticlesSwitchBank(1));
      EXPECT_TRUE(ParticlesSwitchBank(0));
    }
  }
  ParticleSystemKill(3);
  return sum;
}

TEST(ParticleJobs, EmitDrawCalculateKillWhileStepping) {
  ParticlesSeed = 5;
  const double first = emit_draw_calculate_kill();
  EXPECT_TRUE(std::isfinite(first));
  EXPECT_EQ(ParticleSystem(3), nullptr);
  EXPECT_EQ(emit_draw_calculate_kill(), first);
  ParticlesSeed = 0;
}

TEST(ParticleBanks, SwitchKeepsEachBanksSystems) {
  ASSERT_NE(ParticleSystemInit(5, 1000), nullptr);
  {
    std::lock_guard<std::mutex> hold(ParticleSystem(5)->lock);
    ParticleSystem(5)->addfire(0, 0, 0, 1, 1, 1, 0);
  }
  ASSERT_TRUE(ParticlesSwitchBank(3));
  EXPECT_EQ(particles_bank, 3);
  EXPECT_EQ(ParticleSystem(5), nullptr);
  ASSERT_TRUE(ParticlesSwitchBank(0));
  ASSERT_NE(ParticleSystem(5), nullptr);
  EXPECT_EQ(ParticleSystem(5)->nbparts, 1);
  // Bad numbers change nothing.
  for (int bad : {-1, 16, 1 << 30}) {
    EXPECT_FALSE(ParticlesSwitchBank(bad));
    EXPECT_EQ(particles_bank, 0);
  }
  for (int bad : {-1, 128}) {
    EXPECT_EQ(ParticleSystemInit(bad, 10), nullptr);
    EXPECT_EQ(ParticleSystem(bad), nullptr);
    ParticleSystemKill(bad);
  }
  // An occupied slot is released before the new system takes it.
  particules* again = ParticleSystemInit(5, 10);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->nbparts, 0);
  ParticlesFreeAll();
  EXPECT_EQ(ParticleSystem(5), nullptr);
}

TEST(ParticleDrawing, TheStaticBufferSortsByTextureGrassLast) {
  System f(3);
  f.s.addfire(0, 0, 0, 1, 1, 1, 3);
  f.s.addGrass(1, 0, 0, 1, 1, 1, 5);
  f.s.addfire(2, 0, 0, 1, 1, 1, 7);
  ParticlesBuildStatic(f.s);
  ASSERT_NE(f.s.vbstatic, nullptr);
  EXPECT_EQ(f.at(0).nt, 7);
  EXPECT_EQ(f.at(1).nt, 3);
  EXPECT_EQ(f.at(2).nt, 5);
  EXPECT_EQ(f.s.hasgrass, 1);
  int groups = 0;
  for (CElement<CIndicesSE*>* e = f.s.vbstatic->Groups.first; e; e = e->next) groups++;
  EXPECT_EQ(groups, 3);
  ParticlesUnsetStatic(f.s);
  EXPECT_EQ(f.s.vbstatic, nullptr);
}

TEST(ParticleDrawing, TheGridPlacesEachParticleInItsCell) {
  System f(3);
  f.s.addfixed(0, 0, 0, 1, 1, 1, 1, 0);
  f.s.addfixed(16, 0, 0, 1, 1, 1, 1, 0);
  f.s.addfixed(8, 0, 0, 1, 1, 1, 1, 0);
  f.s.activateOrtho();
  ASSERT_EQ(f.s.ortho, 1);
  // Every z is 0: the whole column is cell 0 on z.
  EXPECT_EQ(f.s.grid[0 * PARTICLE_GRID + 0], std::vector<int32_t>{0});
  EXPECT_EQ(f.s.grid[size_t(159 * PARTICLE_GRID + 0)], std::vector<int32_t>{1});
  EXPECT_EQ(f.s.grid[size_t(79 * PARTICLE_GRID + 0)], std::vector<int32_t>{2});
  EXPECT_FLOAT_EQ(f.s.cellradius, 16 * 0.00625f);
  f.s.clearortho();
  EXPECT_EQ(f.s.ortho, 0);
  for (const auto& cell : f.s.grid) EXPECT_TRUE(cell.empty());
}

TEST(ParticleBanks, SeedsRepeatRunToRun) {
  ParticlesSeed = 0;
  particules* a = ParticleSystemInit(1, 10);
  const uint32_t first = a->random.state;
  ParticleSystemKill(1);
  EXPECT_EQ(ParticleSystemInit(1, 10)->random.state, first);
  EXPECT_NE(ParticleSystemInit(2, 10)->random.state, first);
  ParticlesFreeAll();
}

}  // namespace
