// The particle fluid: slots, constants, and the grid and its passes against
// a numpy brute force.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "physics/fluid_walk.h"
#include "tests/physics/fixture.h"

namespace {

using phys_test::Scene;

// The three passes over the grid of the present positions, as a step runs
// them.
void Passes(CPhysic& w) {
  w.BuildParticleGrid();
  w.ParticlesThreads();
  for (int phase = 1; phase <= 3; phase++) w.ParticlesDO(phase);
  w.ParticlesThreadsEnd();
}

TEST(FluidTests, ConstantsAndSmallCases) {
  Scene s;
  CPhysic& w = *s.world;
  EXPECT_EQ(w.smoothingRadius, 0);  // no neighbours before the constants are set
  w.SetConstantsSPH(2);
  EXPECT_FLOAT_EQ(w.smoothingRadius2, 4);
  EXPECT_FLOAT_EQ(w.kernelDensity, 0.47746482f);
  EXPECT_FLOAT_EQ(w.kernelForce, 0.47746482f);

  // Two particles of mass 1 half a radius apart: 7.639437 x 0.5 each, and
  // gradients pointing away from each other.
  w.SetConstantsSPH(1);
  ASSERT_EQ(w.ParticlesInit(3), 1);
  ASSERT_EQ(w.ParticlesAdd({0, 0, 0}, {0, 0, 0}, 1, false), 1);
  ASSERT_EQ(w.ParticlesAdd({0.5f, 0, 0}, {1, 0, 0}, 1, false), 1);
  Passes(w);
  for (int i = 0; i < 2; i++) EXPECT_NEAR(w.particles[i].density, 3.8197186f, 1e-6f);
  EXPECT_LT(w.particles[0].pressureGradient.x, 0);
  EXPECT_NEAR(w.particles[0].pressureGradient.x, -w.particles[1].pressureGradient.x, 1e-6f);
  // The viscosity pulls each toward the other's velocity: 0.2 x K x 0.5.
  EXPECT_NEAR(w.particles[0].viscosityForce.x, 0.2f * 3.8197186f, 1e-5f);
  EXPECT_NEAR(w.particles[1].viscosityForce.x, -0.2f * 3.8197186f, 1e-5f);

  // A lone particle: density 0, no gradient or viscosity term.
  Scene t;
  t.world->SetConstantsSPH(1);
  ASSERT_EQ(t.world->ParticlesInit(1), 1);
  t.world->ParticlesAdd({0, 0, 0}, {0, 0, 0}, 1, false);
  Passes(*t.world);
  EXPECT_EQ(t.world->particles[0].density, 0);
  EXPECT_EQ(t.world->particles[0].pressureGradient.Norme(), 0);
  EXPECT_EQ(t.world->particles[0].viscosityForce.Norme(), 0);
}

TEST(FluidTests, SlotsAndRefusals) {
  Scene s;
  CPhysic& w = *s.world;
  EXPECT_EQ(w.ParticlesAdd({0, 0, 0}, {0, 0, 0}, 1, true), 0);  // no slots
  EXPECT_EQ(w.ParticlesInit(-1), 0);
  EXPECT_EQ(w.ParticlesInit(PARTICLE_MAX + 1), 0);
  EXPECT_EQ(w.particleCount, 0);
  ASSERT_EQ(w.ParticlesInit(3), 1);
  for (int i = 0; i < 3; i++) ASSERT_EQ(w.ParticlesAdd({(float)i, 0, 0}, {0, 0, 0}, 1, false), 1);
  // Full: refused without replace, and with it while every age is 0.
  EXPECT_EQ(w.ParticlesAdd({9, 0, 0}, {0, 0, 0}, 1, false), 0);
  EXPECT_EQ(w.ParticlesAdd({9, 0, 0}, {0, 0, 0}, 1, true), 0);
  // The oldest goes; among equal ages the lowest slot.
  w.particles[0].age = 1;
  w.particles[1].age = 2;
  w.particles[2].age = 2;
  w.particleTimeFactor = 0.5f;
  EXPECT_EQ(w.ParticlesAdd({9, 0, 0}, {0, 0, 0}, 2, 0.7f, true), 1);
  EXPECT_EQ(w.particles[1].position.x, 9);
  EXPECT_EQ(w.particles[1].age, 0);
  EXPECT_EQ(w.particles[1].mass, 2);
  EXPECT_FLOAT_EQ(w.particles[1].viscosity, 0.7f);
  EXPECT_FLOAT_EQ(w.particles[1].timeFactor, 0.5f);
  EXPECT_EQ(w.particles[2].position.x, 2);
}

// Seeded particles in a 4-unit cube, with their masses.
void Seed(CPhysic& w, int n, unsigned seed) {
  ASSERT_EQ(w.ParticlesInit(n), 1);
  std::srand(seed);
  auto u = [] { return (float)std::rand() / (float)RAND_MAX; };
  for (int i = 0; i < n; i++) w.ParticlesAdd({4 * u(), 4 * u(), 4 * u()}, {0, 0, 0}, 0.5f + u(), false);
}

// Each active particle's density against numpy's brute force over the same
// positions.
void ExpectBruteForceDensities(CPhysic& w) {
  std::string input = std::to_string(w.smoothingRadius) + "\n";
  char line[160];
  for (int i = 0; i < w.particleCount; i++) {
    const CParticle& p = w.particles[i];
    if (!p.active) continue;
    std::snprintf(line, sizeof line, "%.9g %.9g %.9g %.9g\n", p.position.x, p.position.y, p.position.z, p.mass);
    input += line;
  }
  const std::vector<float> ref = phys_test::Numbers(phys_test::NumpyPeer("fluid_density.py", input));
  int k = 0, pairs = 0;
  for (int i = 0; i < w.particleCount; i++) {
    const CParticle& p = w.particles[i];
    if (!p.active) continue;
    ASSERT_LT((size_t)(2 * k + 1), ref.size()) << "numpy gave too few lines";
    const float want = ref[(size_t)(2 * k)];
    EXPECT_NEAR(p.density, want, 1e-5f * std::fmax(want, 1.0f)) << "particle " << i;
    pairs += (int)ref[(size_t)(2 * k + 1)];
    k++;
  }
  EXPECT_EQ((size_t)(2 * k), ref.size());
  EXPECT_GT(pairs, 500);  // the cases do meet neighbours
}

TEST(FluidTests, DensitiesMatchBruteForce) {
  Scene s;
  CPhysic& w = *s.world;
  w.SetConstantsSPH(0.6f);
  Seed(w, 500, 7);
  Passes(w);
  ExpectBruteForceDensities(w);

  // A finer grid on the next step, and then a coarser one: the cells are
  // laid out again each time.
  for (int g : {47, 3}) {
    SCOPED_TRACE(g);
    w.gridX = g;
    w.gridY = g + 1;
    Passes(w);
    ExpectBruteForceDensities(w);
  }

  // A particle that left the finite numbers is put out and a far one only
  // widens the cells; the others keep their densities.
  SCOPED_TRACE("a particle not finite, one far");
  w.gridX = w.gridY = 20;
  w.particles[3].position.x = std::numeric_limits<float>::quiet_NaN();
  w.particles[4].position = {1e30f, -1e30f, 0};
  Passes(w);
  EXPECT_EQ(w.particles[3].active, 0);
  EXPECT_EQ(w.particles[4].density, 0);
  ExpectBruteForceDensities(w);

  // More cells than the cap: the grid keeps to it.
  SCOPED_TRACE("past the cap");
  w.particles[4].position = {1, 1, 1};
  w.gridX = w.gridY = w.gridZ = 1 << 12;
  Passes(w);
  EXPECT_LE((int64_t)w.cellsX * w.cellsY * w.cellsZ, PARTICLE_MAX_CELLS);
  ExpectBruteForceDensities(w);
}

// Each active particle's neighbour set from the grid walk against scipy's
// cKDTree.query_ball_point at radius h over the same positions. A pair
// within 1e-5 of h may fall either way between float32 and float64; such
// pairs are counted apart, and must stay few.
void ExpectTreeNeighbours(CPhysic& w) {
  std::vector<int> slot;  // the peer's numbering: active particles in slot order
  std::string input = std::to_string(w.smoothingRadius) + "\n";
  char line[120];
  for (int i = 0; i < w.particleCount; i++) {
    const CParticle& p = w.particles[i];
    if (!p.active) continue;
    std::snprintf(line, sizeof line, "%.9g %.9g %.9g\n", p.position.x, p.position.y, p.position.z);
    input += line;
    slot.push_back(i);
  }
  const std::vector<float> ref = phys_test::Numbers(phys_test::NumpyPeer("fluid_neighbours.py", input));
  size_t at = 0;
  int pairs = 0, border = 0;
  auto take = [&](std::set<int>& into) {
    ASSERT_LT(at, ref.size()) << "cKDTree gave too little";
    const int n = (int)ref[at++];
    for (int k = 0; k < n; k++) {
      ASSERT_LT(at, ref.size());
      into.insert(slot[(size_t)ref[at++]]);
    }
  };
  for (int i : slot) {
    std::set<int> tree, edge, walk;
    take(tree);
    take(edge);
    ForNeighbours(w, i, [&](int j, float) { walk.insert(j); });
    std::vector<int> apart;
    std::set_symmetric_difference(walk.begin(), walk.end(), tree.begin(), tree.end(), std::back_inserter(apart));
    for (int j : apart) {
      EXPECT_TRUE(edge.count(j)) << "particle " << i << " and " << j << ": the walk and the tree disagree";
      border++;
    }
    pairs += (int)tree.size();
  }
  EXPECT_EQ(at, ref.size());
  EXPECT_GT(pairs, 200);  // the cases do meet neighbours
  EXPECT_LE(border, pairs / 1000 + 2);
}

// The grid walk finds the tree's neighbours: on the default grid, on grids
// finer and coarser than the radius, with a radius of several cells, and
// with one far particle stretching the cells.
TEST(FluidTests, NeighbourSetsMatchCKDTree) {
  Scene s;
  CPhysic& w = *s.world;
  w.SetConstantsSPH(0.6f);
  Seed(w, 500, 5);
  struct Case {
    int grid;
    float radius;
  } cases[] = {{20, 0.6f}, {47, 0.6f}, {3, 0.6f}, {40, 1.3f}, {7, 0.25f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.grid);
    SCOPED_TRACE(c.radius);
    w.gridX = w.gridZ = c.grid;
    w.gridY = c.grid + 1;
    w.SetConstantsSPH(c.radius);
    w.BuildParticleGrid();
    ExpectTreeNeighbours(w);
  }
  SCOPED_TRACE("a far particle");
  w.gridX = w.gridY = w.gridZ = 20;
  w.SetConstantsSPH(0.6f);
  w.particles[9].position = {300, -200, 50};
  w.BuildParticleGrid();
  ExpectTreeNeighbours(w);
}

// The fine grid's walk against the walk over the coarse cells' reach: the
// same neighbours with the same r2, bit for bit, in the same order, over
// seeded scenes of spread and clustered particles, particles that moved
// since the grid was built (gathered again or not), slots put out, a
// particle far out, one not finite, a cluster denser than the walk's
// buffer, and the radius changed after the gather.
TEST(FluidTests, FineWalkEqualsTheCoarseWalk) {
  struct Case {
    const char* what;
    int count;
    float spread, radius;
    bool cluster, move, gather, far, notFinite, newRadius;
  } cases[] = {
      {"spread", 3000, 6, 0.4f, false, false, false, false, false, false},
      {"clustered, a wide radius", 2000, 3, 0.9f, true, false, false, false, false, false},
      {"moved, not gathered", 2500, 5, 0.5f, false, true, false, false, false, false},
      {"moved and gathered", 2500, 5, 0.5f, false, true, true, false, false, false},
      {"one far out", 1500, 4, 0.35f, false, false, false, true, false, false},
      {"one not finite after the build", 1500, 4, 0.35f, false, true, true, false, true, false},
      {"denser than the buffer", 900, 0.3f, 0.5f, true, false, false, false, false, false},
      {"the radius changed after the gather", 2000, 4, 0.3f, false, false, false, false, false, true},
  };
  std::srand(41);
  auto u = [] { return (float)std::rand() / (float)RAND_MAX; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene s;
    CPhysic& w = *s.world;
    w.SetConstantsSPH(c.radius);
    ASSERT_EQ(w.ParticlesInit(c.count), 1);
    for (int i = 0; i < c.count; i++) {
      CVector at{c.spread * u(), c.spread * u(), c.spread * u()};
      if (c.cluster && i % 3 == 0) at = CVector{1, 1, 1} + at * 0.05f;
      w.ParticlesAdd(at, {0, 0, 0}, 1, false);
      if (i % 89 == 7) w.particles[i].active = 0;
    }
    if (c.far) w.particles[5].position = {4000.5f, -3000, 0.25f};
    w.BuildParticleGrid();
    if (c.move) {
      for (int i = 0; i < c.count; i += 3) w.particles[i].position += CVector{u() - 0.5f, u() - 0.5f, u() - 0.5f};
      if (c.notFinite) w.particles[11].position.y = std::numeric_limits<float>::quiet_NaN();
      if (c.gather) w.GatherCellPositions();
    }
    if (c.newRadius) w.SetConstantsSPH(0.45f);
    ASSERT_TRUE(w.fineGrid.on);
    long pairs = 0;
    for (int i = 0; i < c.count; i++) {
      std::vector<std::pair<int, uint32_t>> fine, coarse;
      auto keep = [](std::vector<std::pair<int, uint32_t>>& into) {
        return [&into](int j, float r2) {
          uint32_t bits;
          std::memcpy(&bits, &r2, 4);
          into.push_back({j, bits});
        };
      };
      ForNeighbours(w, i, keep(fine));
      ForNeighboursByCells(w, i, keep(coarse));
      ASSERT_EQ(fine, coarse) << "particle " << i;
      pairs += (long)fine.size();
    }
    EXPECT_GT(pairs, c.count);  // the cases do meet neighbours
  }
}

// The three passes by quarters on the job pool against the same passes run
// particle by particle on this thread: equal bit for bit, for a count that
// four does not divide and with slots put out here and there. The
// quartered passes keep the density pass's neighbours for the other two:
// a particle moved in between, or a gather of the new places, must not
// reuse them.
TEST(FluidThreads, FourQuartersEqualOneThread) {
  Scene s;
  CPhysic& w = *s.world;
  w.SetConstantsSPH(0.45f);
  Seed(w, 2003, 13);
  std::srand(17);
  for (int i = 0; i < w.particleCount; i++) {
    CParticle& p = w.particles[i];
    p.velocity = {(float)std::rand() / (float)RAND_MAX - 0.5f, (float)std::rand() / (float)RAND_MAX, 0.25f};
    p.viscosity = 0.1f + (float)(i % 7) * 0.05f;
    if (i % 97 == 5) p.active = 0;
  }
  const struct {
    const char* what;
    bool move, gather;
  } cases[] = {{"as a step runs them", false, false},
               {"particles moved after the density pass", true, false},
               {"moved and gathered again", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    w.BuildParticleGrid();
    const std::vector<CParticle> start(w.particles, w.particles + w.particleCount);
    // Between the density pass and the others.
    auto between = [&] {
      if (c.move)
        for (int i = 3; i < w.particleCount; i += 101) w.particles[i].position += CVector{0.2f, -0.1f, 0.05f};
      if (c.gather) w.GatherCellPositions();
    };
    w.ParticlesThreads();
    w.ParticlesDO(1);
    between();
    w.ParticlesDO(2);
    w.ParticlesDO(3);
    w.ParticlesThreadsEnd();
    const std::vector<CParticle> quarters(w.particles, w.particles + w.particleCount);

    std::copy(start.begin(), start.end(), w.particles);
    if (c.gather) w.GatherCellPositions();  // the start's places, as the grid was built
    for (int i = 0; i < w.particleCount; i++) w.CalculateDensityParticle(i);
    between();
    for (int i = 0; i < w.particleCount; i++) w.CalculateGradientParticle(i);
    for (int i = 0; i < w.particleCount; i++) w.CalculateViscosityParticle(i);
    int moved = 0;
    for (int i = 0; i < w.particleCount; i++) {
      const CParticle &a = quarters[(size_t)i], &b = w.particles[i];
      EXPECT_EQ(std::memcmp(&a.density, &b.density, sizeof a.density), 0) << i;
      EXPECT_EQ(std::memcmp(&a.pressureGradient, &b.pressureGradient, sizeof a.pressureGradient), 0) << i;
      EXPECT_EQ(std::memcmp(&a.viscosityForce, &b.viscosityForce, sizeof a.viscosityForce), 0) << i;
      moved += a.viscosityForce.Norme() > 0;
    }
    EXPECT_GT(moved, 1500);  // the passes did reach the particles
    std::copy(start.begin(), start.end(), w.particles);
  }
}

// A box of four wall planes over a two-face mesh floor at y = 0 (the
// world's y points down: the fluid falls toward +y onto it): 125 particles
// dropped into a box of half-width 0.5, as deep a pile as 2,000 in one of
// half-width 2, for 60 steps. A particle that reaches the floor or a wall
// and rests there is pushed on by the pile from then on, so a hold that
// fails shows in the first look: without the hold of resting particles, or
// with a particle stopped on a wall plane let through it, particles are out
// by step 15, in the small box as in the large one and over a long run as a
// short one.
constexpr int BOX_ROUNDS = 4;
constexpr int BOX_STEPS = 15;
constexpr int BOX_PARTICLES = 125;
constexpr float BOX_HALF = 0.5f;
TEST(FluidTests, ParticlesStayInABoxOverAMeshFloor) {
  Scene s;
  CPhysic& w = *s.world;
  CObject3D floor;
  phys_test::MakeFloor(floor, 0, 10);
  w.AddMesh(&floor, 0.2f, 0.3f, 2);
  // Walls at x = +-BOX_HALF and z = +-BOX_HALF, their normals inward.
  const float b = BOX_HALF;
  w.AddPlan(1, 0, 0, b, 0.2f, 0.3f);
  w.AddPlan(-1, 0, 0, b, 0.2f, 0.3f);
  w.AddPlan(0, 0, 1, b, 0.2f, 0.3f);
  w.AddPlan(0, 0, -1, b, 0.2f, 0.3f);
  w.SetConstantsSPH(0.3f);
  w.particleStep = 1;
  const int n = BOX_PARTICLES;
  ASSERT_EQ(w.ParticlesInit(n), 1);
  std::srand(11);
  auto u = [] { return (float)std::rand() / (float)RAND_MAX; };
  const float span = 2 * b - 0.2f;  // starts 0.1 inside the walls
  for (int i = 0; i < n; i++)
    w.ParticlesAdd({span * u() - span / 2, -0.2f - 3 * u(), span * u() - span / 2}, {u() - 0.5f, 1, u() - 0.5f}, 1,
                   false);
  // None is lost, and none goes through the floor or a wall: particles
  // that slowed down once and are pushed on again by the others are still
  // held, and so are those that rest against a wall. Looked at every
  // BOX_STEPS steps.
  for (int k = 1; k <= BOX_ROUNDS; k++) {
    SCOPED_TRACE(BOX_STEPS * k);
    s.Steps(BOX_STEPS);
    int failures = 0;
    for (int i = 0; i < n && failures < 10; i++) {
      const CParticle& p = w.particles[i];
      const bool held = p.active == 1 && p.position.y <= 1e-5f && std::fabs(p.position.x) <= b &&
                        std::fabs(p.position.z) <= b;
      EXPECT_TRUE(held) << "particle " << i << " lost or out at (" << p.position.x << ", " << p.position.y << ", "
                        << p.position.z << ")";
      failures += !held;
    }
    if (failures > 0) break;  // the rest would say the same
    if (k == 1) {
      EXPECT_EQ(w.meshParticleContacts[0].touched, 1);  // they reached the floor
    }
  }
  s.world.reset();
  floor.Free();
}

// A particle slow enough to rest at once, a hair in front of a wall and
// moving into it: its first integration crosses the wall, and a resting
// particle takes no contact pass, so only the surface pass can hold it.
TEST(FluidTests, ARestingParticleStaysInFrontOfAWall) {
  Scene s;
  CPhysic& w = *s.world;
  w.AddPlan(1, 0, 0, 2, 0.2f, 0.3f);  // x = -2, facing +x
  w.SetConstantsSPH(0.3f);
  w.particleStep = 1;
  ASSERT_EQ(w.ParticlesInit(1), 1);
  w.ParticlesAdd({-2 + 4e-6f, -1, 0}, {-0.02f, 0, 0}, 1, false);
  w.particles[0].gravityOn = 0;
  s.Steps(3);
  EXPECT_EQ(w.particles[0].resting, 1);
  EXPECT_GE(w.particles[0].position.x, -2);
}

TEST(FluidTests, NoMotionWithoutAParticleStep) {
  Scene s;
  CPhysic& w = *s.world;
  w.SetConstantsSPH(1);
  ASSERT_EQ(w.ParticlesInit(2), 1);
  w.ParticlesAdd({0, -5, 0}, {1, 0, 0}, 1, false);
  w.ParticlesAdd({0.5f, -5, 0}, {0, 0, 0}, 1, false);
  s.Steps(3);  // particleStep is -1
  EXPECT_EQ(w.particles[0].position.x, 0);
  EXPECT_EQ(w.particles[0].position.y, -5);
  EXPECT_EQ(w.particles[0].density, 1);  // the passes run inside the stage only
}

TEST(FluidTests, AParticleFallsOntoAFloor) {
  // With a particle step the stage moves the particle: let go downward
  // (one let go at rest stays at rest), it falls under gravity (each step's
  // first particle sub-step carries only the pushes, none here, so 39 of
  // every 40 have gravity) and stops at the floor.
  Scene s;
  CPhysic& w = *s.world;
  phys_test::AddFloor(w, 0.2f, 0.3f);
  w.SetConstantsSPH(0.3f);
  w.particleStep = 1;
  ASSERT_EQ(w.ParticlesInit(1), 1);
  w.ParticlesAdd({0, -3, 0}, {0, 1, 0}, 1, false);
  s.Steps(15);
  EXPECT_NEAR(w.particles[0].velocity.y, 1 + 0.25f * 9.81f * 39 / 40, 0.01f);
  for (int k = 0; k < 90; k++) {
    s.Steps(1);
    ASSERT_LE(w.particles[0].position.y, 1e-5f) << "through the floor at step " << k;
  }
  EXPECT_GT(w.particles[0].position.y, -0.01f);  // on the floor
  EXPECT_EQ(w.particles[0].velocity.Norme(), 0);
}

}  // namespace
