// The particle fluid: slots and constants, the grid of cell lists rebuilt at
// every step, the density, gradient and viscosity passes run by quarters on
// the engine's job pool, and the particle stage of each sub-step (motion,
// surfaces, contacts with planes, meshes and bodies).
#include <algorithm>
#include <cmath>
#include <new>

#include "foundation/jobs.h"
#include "physics/fluid_walk.h"
#include "physics/world.h"

namespace {

constexpr float kKernel = 7.639437f;

bool FiniteVector(const CVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The cell coordinate of x on an axis of n cells over [lo, hi], which holds
// every live particle: an index past either end is rounding (a far particle
// makes lo or hi huge beside the others' coordinates) and is the end cell.
int CellOf(float x, float lo, float hi, int n) {
  const double c = std::floor(((double)x - (double)lo) * n / ((double)hi - (double)lo));
  return c < 0 ? 0 : c >= n ? n - 1 : (int)c;
}

}  // namespace

int CPhysic::ParticlesInit(int n) {
  if (n < 0 || n > PARTICLE_MAX) return 0;
  CParticle* p = n > 0 ? new (std::nothrow) CParticle[(size_t)n] : nullptr;
  if (n > 0 && !p) return 0;
  delete[] particles;
  particles = p;
  particleCount = n;
  return 1;
}

void CPhysic::ParticlesFree() {
  if (particleCount <= 0) return;
  delete[] particles;
  particles = nullptr;
  particleCount = 0;
}

// The slot a new particle takes: the first one not active; on a full pool
// with `replace`, the oldest (the lowest slot among equal ages), none when
// no age is above 0. -1 when there is none.
static int FreeSlot(const CParticle* particles, int count, bool replace) {
  for (int i = 0; i < count; i++)
    if (!particles[i].active) return i;
  if (!replace) return -1;
  int slot = -1;
  float oldest = 0;
  for (int i = 0; i < count; i++)
    if (particles[i].age > oldest) {
      oldest = particles[i].age;
      slot = i;
    }
  return slot;
}

int CPhysic::ParticlesAdd(const CVector& position, const CVector& velocity, float mass, bool replace) {
  if (particleCount <= 0 || !particles) return 0;
  const int slot = FreeSlot(particles, particleCount, replace);
  if (slot < 0) return 0;
  CParticle& q = particles[slot];
  q.position = q.stagePosition = q.previousPosition = position;
  q.velocity = velocity;
  q.mass = mass;
  q.age = 0;
  q.active = 1;
  q.timeFactor = particleTimeFactor;
  return 1;
}

int CPhysic::ParticlesAdd(const CVector& position, const CVector& velocity, float mass, float viscosity,
                          bool replace) {
  if (particleCount <= 0 || !particles) return 0;
  const int slot = FreeSlot(particles, particleCount, replace);
  if (slot < 0) return 0;
  ParticlesAdd(position, velocity, mass, replace);
  particles[slot].viscosity = viscosity;
  return 1;
}

void CPhysic::SetConstantsSPH(float radius) {
  smoothingRadius = radius;
  smoothingRadius2 = radius * radius;
  kernelDensity = kernelForce = kKernel / (radius * radius * radius * radius);
}

namespace {

// The three passes of particle i over its neighbours, each(f) calling
// f(j, r) for every one of them in walk order, r the square root of the
// walk's r2: the grid's walk, or the pairs the density pass kept.
template <class Each>
void DensityOf(CPhysic& w, int i, Each each) {
  CParticle& p = w.particles[i];
  const float h = w.smoothingRadius, K = w.kernelDensity;
  float d = 0;
  each([&](int, float r) { d += p.mass * K * (h - r); });
  p.density = d;
}

template <class Each>
void GradientOf(CPhysic& w, int i, Each each) {
  CParticle& p = w.particles[i];
  const float h = w.smoothingRadius, K = w.kernelForce;
  CVector g{0, 0, 0};
  each([&](int j, float r) {
    const CParticle& q = w.particles[j];
    if (!(q.density > 0) || !(r > 0)) return;
    g += (p.position - q.position) * ((p.mass / q.density) * K * (h - r) / r);
  });
  p.pressureGradient = g;
}

template <class Each>
void ViscosityOf(CPhysic& w, int i, Each each) {
  CParticle& p = w.particles[i];
  const float h = w.smoothingRadius, K = w.kernelForce;
  CVector v{0, 0, 0};
  each([&](int j, float r) { v += (w.particles[j].velocity - p.velocity) * (K * (h - r)); });
  p.viscosityForce = v * p.viscosity;
}

// Equal coordinates give the walk the same distances (-0 and 0 alike).
bool SamePlace(const CVector& a, const CVector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// The grid's walk around particle i.
struct Walk {
  const CPhysic& w;
  int i;
  template <class F>
  void operator()(F f) const {
    ForNeighbours(w, i, [&](int j, float r2) { f(j, std::sqrt(r2)); });
  }
};

// Pairs a quarter keeps at most (32 MB) before its next particle: past
// them its particles walk the grid in every pass.
constexpr size_t kKeptPairs = size_t(1) << 22;

// The walk around particle i, its pairs kept in `pairs` and its run in run.
struct KeepingWalk {
  CPhysic& w;
  int i, quarter;
  std::vector<CPhysic::NeighbourPair>& pairs;
  template <class F>
  void operator()(F f) const {
    CPhysic::NeighbourRun& run = w.neighbourRuns[(size_t)i];
    if (pairs.size() >= kKeptPairs) {
      run.quarter = -1;
      Walk{w, i}(f);
      return;
    }
    run.quarter = quarter;
    run.first = (int32_t)pairs.size();
    run.at = w.particles[i].position;
    ForNeighbours(w, i, [&](int j, float r2) {
      const float r = std::sqrt(r2);
      pairs.push_back({j, r});
      f(j, r);
    });
    run.count = (int32_t)pairs.size() - run.first;
  }
};

// The pairs the density pass kept for particle i.
struct KeptPairs {
  const CPhysic::NeighbourPair* pairs;
  int32_t count;
  template <class F>
  void operator()(F f) const {
    for (int32_t k = 0; k < count; k++) f(pairs[k].j, pairs[k].r);
  }
};

}  // namespace

void CPhysic::CalculateDensityParticle(int i) { DensityOf(*this, i, Walk{*this, i}); }
void CPhysic::CalculateGradientParticle(int i) { GradientOf(*this, i, Walk{*this, i}); }
void CPhysic::CalculateViscosityParticle(int i) { ViscosityOf(*this, i, Walk{*this, i}); }

void CPhysic::ParticlesThreads() {
  const int n = particleCount;
  const int edge[PARTICLE_QUARTERS + 1] = {0, n / 4, n / 2, (3 * n) / 4, n};
  for (int k = 0; k < PARTICLE_QUARTERS; k++) particleThreads[k] = {this, edge[k], edge[k + 1], 0};
}

// The quarters run as jobs of the engine's pool; the wait runs on this
// thread any quarter no worker has taken, and returns when all four ended,
// so every pass sees the whole of the one before it. The density pass
// keeps each particle's neighbours; the other two read them back while the
// gather and the radius are the same and the particle has not moved, and
// walk the grid otherwise. Either way the same pairs come in the same
// order, so the sums are the same.
void CPhysic::ParticlesDO(int phase) {
  const bool keep = phase == 1;
  if (keep) {
    neighbourRuns.assign((size_t)std::max(particleCount, 0), NeighbourRun{-1, 0, 0, {0, 0, 0}});
    neighboursGather = gatherCount;
    neighboursRadius2 = smoothingRadius2;
  }
  const bool kept = !keep && neighboursGather == gatherCount && neighboursRadius2 == smoothingRadius2 &&
                    neighbourRuns.size() == (size_t)std::max(particleCount, 0) && !cellStart.empty();
  qor::JobGroup group;
  for (int k = 0; k < PARTICLE_QUARTERS; k++) {
    ParticleThreadArg& a = particleThreads[k];
    a.state = phase;
    if (a.first >= a.last) {
      a.state = 0;
      continue;
    }
    group.run([this, &a, k, keep, kept, phase] {
      if (keep) {
        // The pairs grow in a vector of this job's own: the four quarters'
        // vectors share a cache line of the world, which every pair added
        // would otherwise take from the other quarters' cores.
        std::vector<NeighbourPair> pairs;
        pairs.swap(neighbourPairs[k]);
        pairs.clear();
        for (int i = a.first; i < a.last; i++) DensityOf(*this, i, KeepingWalk{*this, i, k, pairs});
        pairs.swap(neighbourPairs[k]);
        a.state = 0;
        return 0;
      }
      for (int i = a.first; i < a.last; i++) {
        const NeighbourRun* run = kept ? &neighbourRuns[(size_t)i] : nullptr;
        if (run && (run->quarter < 0 || !SamePlace(run->at, particles[i].position))) run = nullptr;
        if (phase == 2) {
          if (run) GradientOf(*this, i, KeptPairs{neighbourPairs[run->quarter].data() + run->first, run->count});
          else CalculateGradientParticle(i);
        } else if (phase == 3) {
          if (run) ViscosityOf(*this, i, KeptPairs{neighbourPairs[run->quarter].data() + run->first, run->count});
          else CalculateViscosityParticle(i);
        }
      }
      a.state = 0;
      return 0;
    });
  }
  group.wait();
}

void CPhysic::ParticlesThreadsEnd() {
  for (ParticleThreadArg& a : particleThreads) a.state = 0;
}

void CPhysic::BuildParticleGrid() {
  gridMin = {10000, 10000, 10000};
  gridMax = {-10000, -10000, -10000};
  for (int i = 0; i < particleCount; i++) {
    CParticle& p = particles[i];
    if (!p.active) continue;
    // A particle that left the finite numbers would make the grid endless.
    if (!FiniteVector(p.position) || !FiniteVector(p.velocity)) {
      p.active = 0;
      continue;
    }
    gridMin = {std::fmin(gridMin.x, p.position.x), std::fmin(gridMin.y, p.position.y),
               std::fmin(gridMin.z, p.position.z)};
    gridMax = {std::fmax(gridMax.x, p.position.x), std::fmax(gridMax.y, p.position.y),
               std::fmax(gridMax.z, p.position.z)};
  }
  gridMin = gridMin - CVector{4, 4, 4};
  gridMax += CVector{4, 4, 4};
  // The resolution asked for, with its cells grown (halving the finest
  // axis) while there would be more than the cap of them.
  int64_t gx = std::max(gridX, 1), gy = std::max(gridY, 1), gz = std::max(gridZ, 1);
  while (gx * gy * gz > PARTICLE_MAX_CELLS) {
    int64_t& m = gx >= gy && gx >= gz ? gx : (gy >= gz ? gy : gz);
    m = (m + 1) / 2;
  }
  cellsX = (int)gx;
  cellsY = (int)gy;
  cellsZ = (int)gz;
  cellSizeX = (gridMax.x - gridMin.x) / (float)cellsX;
  cellSizeY = (gridMax.y - gridMin.y) / (float)cellsY;
  cellSizeZ = (gridMax.z - gridMin.z) / (float)cellsZ;
  // A particle near its cell's edge has neighbours within h up to h / size
  // cells away, so the reach is that rounded up (rounded down, a radius
  // that is not a whole number of cells loses neighbours).
  auto reach = [&](float size) {
    const double r = std::ceil((double)smoothingRadius / (double)size);
    return r > 0 ? (int)std::fmin(r, 1 << 20) : 0;
  };
  searchX = reach(cellSizeX);
  searchY = reach(cellSizeY);
  searchZ = reach(cellSizeZ);

  const size_t cells = (size_t)(gx * gy * gz);
  cellStart.assign(cells + 1, 0);
  cellItems.clear();
  std::vector<int32_t>& key = scratchCells;
  key.assign((size_t)particleCount, -1);
  for (int i = 0; i < particleCount; i++) {
    CParticle& p = particles[i];
    if (!p.active) continue;
    p.cellX = CellOf(p.position.x, gridMin.x, gridMax.x, cellsX);
    p.cellY = CellOf(p.position.y, gridMin.y, gridMax.y, cellsY);
    p.cellZ = CellOf(p.position.z, gridMin.z, gridMax.z, cellsZ);
    const int32_t k = (int32_t)(((int64_t)p.cellZ * cellsY + p.cellY) * cellsX + p.cellX);
    key[(size_t)i] = k;
    cellStart[(size_t)k + 1]++;
  }
  for (size_t k = 0; k < cells; k++) cellStart[k + 1] += cellStart[k];
  cellItems.resize((size_t)cellStart[cells]);
  std::vector<int32_t> fill(cellStart.begin(), cellStart.end() - 1);
  for (int i = 0; i < particleCount; i++)
    if (key[(size_t)i] >= 0) cellItems[(size_t)fill[(size_t)key[(size_t)i]]++] = i;
  GatherCellPositions();
}

void CPhysic::GatherCellPositions() {
  gatherCount++;
  const size_t n = cellItems.size();
  cellPX.resize(n);
  cellPY.resize(n);
  cellPZ.resize(n);
  for (size_t e = 0; e < n; e++) {
    const CVector& at = particles[cellItems[e]].position;
    cellPX[e] = at.x;
    cellPY[e] = at.y;
    cellPZ[e] = at.z;
  }
  BuildFineGrid();
}

// Fine cells at least the radius wide (a little more, so that rounding in
// a cell's number never hides a neighbour one cell further), grown while
// there would be more than a few per listed particle; entries whose
// coordinates are not finite are left out, as no walk can take them.
void CPhysic::BuildFineGrid() {
  FineGrid& g = fineGrid;
  g.on = false;
  g.radius2 = smoothingRadius2;
  const double h = std::sqrt((double)smoothingRadius2);
  if (!(smoothingRadius2 > 0) || !std::isfinite(h)) return;
  const size_t n = cellItems.size();
  double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
  auto finite = [&](size_t e) { return std::isfinite(cellPX[e]) && std::isfinite(cellPY[e]) && std::isfinite(cellPZ[e]); };
  for (size_t e = 0; e < n; e++) {
    if (!finite(e)) continue;
    const double at[3] = {cellPX[e], cellPY[e], cellPZ[e]};
    for (int a = 0; a < 3; a++) {
      lo[a] = std::fmin(lo[a], at[a]);
      hi[a] = std::fmax(hi[a], at[a]);
    }
  }
  if (!(lo[0] <= hi[0])) lo[0] = lo[1] = lo[2] = hi[0] = hi[1] = hi[2] = 0;
  const double cap = 2.0 * (double)n + 64;
  double size = h * 1.001;
  double dims[3];
  for (;;) {
    double cells = 1;
    for (int a = 0; a < 3; a++) {
      dims[a] = std::floor((hi[a] - lo[a]) / size) + 1;
      cells *= dims[a];
    }
    if (cells <= cap) break;
    size *= std::fmax(std::cbrt(cells / cap), 1.01);
  }
  g.loX = lo[0];
  g.loY = lo[1];
  g.loZ = lo[2];
  g.inverse = 1 / size;
  g.nx = (int32_t)dims[0];
  g.ny = (int32_t)dims[1];
  g.nz = (int32_t)dims[2];
  const size_t cells = (size_t)g.nx * (size_t)g.ny * (size_t)g.nz;
  std::vector<int32_t>& key = scratchCells;
  key.assign(n, -1);
  g.start.assign(cells + 1, 0);
  auto axis = [&](float at, double from, int32_t count) {
    const double c = std::floor(((double)at - from) * g.inverse);
    return c < 0 ? 0 : c >= count ? count - 1 : (int32_t)c;
  };
  for (size_t e = 0; e < n; e++) {
    if (!finite(e)) continue;
    const int32_t k = (axis(cellPZ[e], g.loZ, g.nz) * g.ny + axis(cellPY[e], g.loY, g.ny)) * g.nx +
                      axis(cellPX[e], g.loX, g.nx);
    key[e] = k;
    g.start[(size_t)k + 1]++;
  }
  for (size_t k = 0; k < cells; k++) g.start[k + 1] += g.start[k];
  const size_t listed = (size_t)g.start[cells];
  g.entries.resize(listed);
  // Three more coordinates past the end, never near anything, for the
  // walk's last four.
  g.x.assign(listed + 3, NAN);
  g.y.assign(listed + 3, NAN);
  g.z.assign(listed + 3, NAN);
  std::vector<int32_t> fill(g.start.begin(), g.start.end() - 1);
  for (size_t e = 0; e < n; e++) {
    if (key[e] < 0) continue;
    const size_t at = (size_t)fill[(size_t)key[e]]++;
    const int32_t item = cellItems[e];
    const CParticle& p = particles[item];
    g.entries[at] = {(int32_t)e, item, p.cellX, p.cellY, p.cellZ};
    g.x[at] = cellPX[e];
    g.y[at] = cellPY[e];
    g.z[at] = cellPZ[e];
  }
  g.on = true;
}

void CPhysic::ParticlePushes() {
  const float dt = subStepTime;
  for (int i = 0; i < particleCount; i++) {
    CParticle& p = particles[i];
    if (!p.active) continue;
    if (p.wind == 0) {
      p.force = p.push * (1.0f / dt);
      p.push = {0, 0, 0};
    } else {
      p.force += p.push * (1.0f / dt);
    }
  }
}

// Planes and static meshes met by the particle's segment of this sub-step,
// into list 0; with `count`, each mesh met records the hits and the
// segment's midpoint in its MeshParticleContact.
void CPhysic::ParticleSurfaces(const CParticle& p, bool count) {
  std::vector<ContactStruct>& list = contacts[0];
  for (int k = 0; k < planeCount; k++)
    if (planeResponse[k] >= 0) ParticleCollisionPlane(p.previousPosition, p.position, k, 1, 0);
  for (int m = 0; m < meshCount; m++) {
    if (!(meshes[m].mesh.response > 0)) continue;
    const size_t before = list.size();
    ParticleCollisionMesh(p.previousPosition, p.position, m, &meshes[m].mesh, 1, 0);
    if (!count || list.size() == before) continue;
    MeshParticleContact& c = meshParticleContacts[m];
    const CVector mid = (p.previousPosition + p.position) * 0.5f;
    c.hits += (int32_t)(list.size() - before);
    c.touched = 1;
    c.boxMin = {std::fmin(c.boxMin.x, mid.x), std::fmin(c.boxMin.y, mid.y), std::fmin(c.boxMin.z, mid.z)};
    c.boxMax = {std::fmax(c.boxMax.x, mid.x), std::fmax(c.boxMax.y, mid.y), std::fmax(c.boxMax.z, mid.z)};
  }
}

// The surface pass corrects only the fluid motion's part of a move and the
// contact pass only what its own segment meets, so a particle whose first
// integration crossed a wall could stay behind it: a resting particle
// skips the contact pass, and a contact with the floor alone put the
// particle back on its integrated position past the wall. Behind a wall
// the segment never crosses it again, so the particle was lost for good.
// This keeps the sub-step's end in front of every plane and mesh face its
// segment meets: the move from previousPosition loses its part into each
// surface the end lies behind, a few times over, and a move that still
// ends behind one is dropped.
void CPhysic::HoldParticle(CParticle& p) {
  std::vector<ContactStruct>& list = contacts[0];
  for (int round = 0; round <= 3; round++) {
    list.clear();
    ParticleSurfaces(p, false);
    CVector m = p.position - p.previousPosition;
    bool behind = false;
    for (const ContactStruct& c : list) {
      if (!(c.normal.dot(p.position - c.point) < 0)) continue;
      behind = true;
      const float dn = m.dot(c.normal);
      if (dn < 0) m = m - c.normal * dn;
    }
    list.clear();
    if (!behind) return;
    p.position = round < 3 ? p.previousPosition + m : p.previousPosition;
  }
}

void CPhysic::ParticleStage() {
  if (particleCount <= 0 || !particles || !(particleStep > 0) || particleSubSteps <= 0) return;
  const float dt = subStepTime, d = dt / (float)particleSubSteps;
  std::vector<ContactStruct>& list = contacts[0];
  for (int s = 0; s < particleSubSteps; s++) {
    for (int i = 0; i < particleCount; i++) {
      CParticle& p = particles[i];
      if (!p.active) continue;
      p.age += dt;
      p.force += p.push;
      p.push = {0, 0, 0};
      p.previousPosition = p.position;
      p.position += p.velocity * d;
      p.velocity += p.force * (d / p.mass);
      p.stagePosition = p.position;
      p.displacement = p.position - p.previousPosition;
      // A particle rests for as long as it is slow: one that moves again
      // (its neighbours push it, it falls) takes the contact pass again,
      // or it would fall through what holds it.
      if (p.velocity.NormeCarree() < CONSTANT_STATIC_VELOCITY_SQUARE) {
        p.velocity = {0, 0, 0};
        p.resting = 1;
      } else {
        p.resting = 0;
        if (!p.gravityOn)
          p.force = {0, 0, 0};
        else
          p.force = {0, gravity * p.mass, 0};
      }
    }
    // The grid lists the particles where the step began; the walk reads
    // where they are now.
    GatherCellPositions();
    ParticlesDO(1);
    ParticlesDO(2);
    ParticlesDO(3);
    for (int i = 0; i < particleCount; i++) {
      CParticle& p = particles[i];
      if (!p.active) continue;
      const float e = (p.density - restDensity) * pressureStiffness;
      p.velocity += (p.viscosityForce + p.pressureGradient * e) * d;
      p.position += p.velocity * d;
    }
    for (int i = 0; i < particleCount; i++) {
      CParticle& p = particles[i];
      if (!p.active) continue;
      list.clear();
      ParticleSurfaces(p, true);
      if (!list.empty()) {
        CVector m = p.position - p.stagePosition;
        for (const ContactStruct& c : list) {
          const float dn = m.dot(c.normal);
          if (dn < 0) m = m - c.normal * dn;
        }
        p.position = p.stagePosition + m;
        // A resting particle takes no contact pass to hold it.
        if (p.resting) HoldParticle(p);
      }
      list.clear();
    }
    for (int i = 0; i < particleCount; i++) {
      CParticle& p = particles[i];
      if (!p.active || p.resting) continue;
      list.clear();
      ParticleSurfaces(p, true);
      for (int b = 0; b < bodyCount; b++) {
        CPhysicBody& B = *bodies[b];
        if (ParticleCollisionBall(p.previousPosition, p.position, B.position, B.radius) &&
            ParticleCollisionProp(p.previousPosition, p.position, b, 1, 0)) {
          B.resting = 0;
          B.staticCountdown = staticDetermination;
        }
      }
      if (list.empty()) continue;
      const CVector v = p.velocity;
      const float T = p.timeFactor * dt;
      for (const ContactStruct& c : list) {
        const CVector n = c.normal;
        const float dn = p.displacement.dot(n);
        if (dn < 0) p.displacement = p.displacement - n * dn;
        if (c.kind != CONTACT_OBJECT) {
          float e, mu;
          if (c.kind == CONTACT_PLANE) {
            e = planeResponse[c.tag];
            mu = planeFriction[c.tag];
          } else {
            const CCollisionMesh& M = meshes[c.tag / MESH_TAG_STRIDE].mesh;
            e = M.response;
            mu = M.friction;
          }
          const float vn = v.dot(n);
          if (vn > -SMALLF && vn < 0) {
            p.force = {0, 0, 0};
          } else if (vn < -SMALLF) {
            CVector t = v - n * vn;
            if (t.NormeCarree() > 1) t.Normalise();
            CVector u = n - t * mu;
            u.Normalise();
            const float j = p.mass * vn * (-1 - e) / (n.dot(u) * T);
            p.force += u * j;
          }
        } else {
          CPhysicBody& B = *bodies[c.tag];
          const CVector r = c.point - B.position;
          const CVector w = v - (B.velocity + cross(B.angularVelocity, r));
          const float wn = w.dot(n);
          if (!(wn < -SMALLF)) continue;
          CVector t = w - n * wn;
          if (t.NormeCarree() > 1) t.Normalise();
          CVector u = n - t * B.friction;
          u.Normalise();
          const CVector a = cross(r, n) * B.inverseInertiaWorld;
          const float D = cross(a, r).dot(u) + n.dot(u) * B.inverseMass + n.dot(u) / p.mass;
          if (!(D != 0)) continue;
          const float j = (-1 - B.restitution) * wn / D;
          const CVector F = u * (j / T);
          p.force += F;
          B.force = B.force - F;
          B.torque = B.torque - cross(r, F);
        }
      }
      p.position = p.previousPosition + p.displacement;
      HoldParticle(p);
    }
  }
}
