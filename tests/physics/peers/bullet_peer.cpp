// Runs the physics tests' scenes in Bullet and prints what they compare.
// Heights are above the floor (Bullet's y is up; the engine's y points down).
// Every scene steps at 1/60 s with 10 fixed sub-steps.
//
//   bullet_peer bounce <restitution> <radius> <height> <bounces>
//       a sphere dropped on a floor of restitution 1: each apex height
//   bullet_peer distance
//       pairs of shapes read from stdin, one pair a line: for each shape its
//       kind (0 box, 1 sphere, 2 cylinder along its z axis), centre, the
//       three rows of its rotation (the images of its axes) and its half
//       sizes (a sphere: its radius, then two unused numbers; a cylinder: its
//       radius twice, then its half length; kind 3 a triangle, its three
//       corners in place of the rotation's rows, the centre and the half
//       sizes unused); prints each pair's GJK distance (negative when they
//       overlap)
//   bullet_peer rest <restitution> <seconds>
//       spheres read from stdin as "x height z radius" lines, dropped on the
//       floor: each one's height at the end
//   bullet_peer tower <cubes> <settle seconds> <stand seconds>
//       unit cubes dropped into a stack on a triangle-mesh floor: after the
//       settling time, how far the top cube then moves while standing, and
//       every cube's height at the end
//   bullet_peer boxes <seconds>
//       boxes read from stdin as "x height z hx hy hz" lines (centre and
//       half sizes), dropped on a triangle-mesh floor (restitution 0.3,
//       friction 0.5): each one's height and speed at the end
//   bullet_peer slope <angle degrees> <friction>
//       a unit cube let go on a triangle-mesh slope: after 1 s, its travel
//       and its gain of speed down the slope over the next 2 s
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr float kStep = 1.0f / 60.0f;
constexpr int kSubSteps = 10;

struct World {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btDefaultMotionState>> states;
  std::vector<std::unique_ptr<btRigidBody>> bodies;

  World() {
    world.setGravity({0, -9.81f, 0});
    // Penetration is always undone by split impulses, so pushing bodies
    // apart adds no speed to a bounce.
    world.getSolverInfo().m_splitImpulse = 1;
    world.getSolverInfo().m_splitImpulsePenetrationThreshold = 0;
  }
  ~World() {
    for (auto& b : bodies) world.removeRigidBody(b.get());
  }
  btRigidBody* Add(btCollisionShape* shape, float mass, const btVector3& at, float restitution, float friction) {
    shapes.emplace_back(shape);
    btVector3 inertia(0, 0, 0);
    if (mass > 0) shape->calculateLocalInertia(mass, inertia);
    states.push_back(std::make_unique<btDefaultMotionState>(btTransform(btQuaternion::getIdentity(), at)));
    btRigidBody::btRigidBodyConstructionInfo info(mass, states.back().get(), shape, inertia);
    info.m_restitution = restitution;
    info.m_friction = friction;
    bodies.push_back(std::make_unique<btRigidBody>(info));
    bodies.back()->setActivationState(DISABLE_DEACTIVATION);
    // Only touching points are solved: a point found within the contact
    // threshold before the touch would take the gap out of the rebound.
    bodies.back()->setContactProcessingThreshold(0);
    world.addRigidBody(bodies.back().get());
    return bodies.back().get();
  }
  void Floor(float restitution, float friction) {
    Add(new btStaticPlaneShape({0, 1, 0}, 0), 0, {0, 0, 0}, restitution, friction);
  }
  void Step() { world.stepSimulation(kStep, kSubSteps, kStep / kSubSteps); }
};

int Bounce(float e, float r, float height, int bounces) {
  World w;
  w.Floor(1.0f, 0.0f);
  btRigidBody* b = w.Add(new btSphereShape(r), 1, {0, height + r, 0}, e, 0);
  float last = b->getCenterOfMassPosition().y();
  bool rising = false;
  int found = 0;
  for (int k = 0; k < 60 * 60 && found < bounces; k++) {
    w.Step();
    const float y = b->getCenterOfMassPosition().y();
    if (y > last) rising = true;
    if (rising && y < last) {
      std::printf("%.6f\n", last - r);
      rising = false;
      found++;
    }
    last = y;
  }
  return 0;
}

int Rest(float e, float seconds) {
  World w;
  w.Floor(e, 0.3f);
  std::vector<btRigidBody*> spheres;
  float x, h, z, r;
  while (std::scanf("%f %f %f %f", &x, &h, &z, &r) == 4)
    spheres.push_back(w.Add(new btSphereShape(r), 1, {x, h, z}, e, 0.3f));
  for (int k = 0; k < (int)(seconds * 60); k++) w.Step();
  for (btRigidBody* b : spheres) std::printf("%.6f\n", b->getCenterOfMassPosition().y());
  return 0;
}

// A static mesh of the square of half size h spanned by the unit vectors
// u and v about the origin, two triangles.
btRigidBody* MeshSquare(World& w, const btVector3& u, const btVector3& v, float h, float friction) {
  static std::vector<std::unique_ptr<btTriangleMesh>> meshes;
  meshes.push_back(std::make_unique<btTriangleMesh>());
  btTriangleMesh* m = meshes.back().get();
  const btVector3 a = (-u - v) * h, b = (u - v) * h, c = (u + v) * h, d = (-u + v) * h;
  m->addTriangle(a, b, c);
  m->addTriangle(a, c, d);
  return w.Add(new btBvhTriangleMeshShape(m, true), 0, {0, 0, 0}, 0.3f, friction);
}

btBoxShape* UnitCube() {
  auto* box = new btBoxShape({0.5f, 0.5f, 0.5f});
  box->setMargin(0.01f);
  return box;
}

int Tower(int cubes, float settle, float stand) {
  World w;
  MeshSquare(w, {1, 0, 0}, {0, 0, 1}, 5, 0.5f);
  std::vector<btRigidBody*> tower;
  for (int k = 0; k < cubes; k++) tower.push_back(w.Add(UnitCube(), 1, {2.5f, 0.55f + 1.05f * (float)k, 0.5f}, 0.3f, 0.5f));
  for (int k = 0; k < (int)(settle * 60); k++) w.Step();
  const btVector3 top = tower.back()->getCenterOfMassPosition();
  for (int k = 0; k < (int)(stand * 60); k++) w.Step();
  std::printf("%.6f\n", (tower.back()->getCenterOfMassPosition() - top).length());
  for (btRigidBody* b : tower) std::printf("%.6f\n", b->getCenterOfMassPosition().y());
  return 0;
}

int Boxes(float seconds) {
  World w;
  MeshSquare(w, {1, 0, 0}, {0, 0, 1}, 40, 0.5f);
  std::vector<btRigidBody*> boxes;
  float x, h, z, hx, hy, hz;
  while (std::scanf("%f %f %f %f %f %f", &x, &h, &z, &hx, &hy, &hz) == 6) {
    auto* box = new btBoxShape({hx, hy, hz});
    box->setMargin(0.01f);
    boxes.push_back(w.Add(box, 1, {x, h, z}, 0.3f, 0.5f));
  }
  for (int k = 0; k < (int)(seconds * 60); k++) w.Step();
  for (btRigidBody* b : boxes)
    std::printf("%.6f %.6f\n", b->getCenterOfMassPosition().y(), b->getLinearVelocity().length());
  return 0;
}

int Slope(float degrees, float friction) {
  World w;
  const float t = degrees * 3.14159265f / 180;
  const btVector3 down(std::cos(t), -std::sin(t), 0), normal(std::sin(t), std::cos(t), 0);
  // Bullet multiplies the two bodies' frictions: the slope's is 1.
  MeshSquare(w, down, {0, 0, 1}, 40, 1.0f);
  btRigidBody* c = w.Add(UnitCube(), 1, normal * 0.51f, 0, friction);
  btTransform placed(btQuaternion({0, 0, 1}, -t), normal * 0.51f);
  c->setWorldTransform(placed);
  c->getMotionState()->setWorldTransform(placed);
  for (int k = 0; k < 60; k++) w.Step();
  const float s1 = c->getCenterOfMassPosition().dot(down), v1 = c->getLinearVelocity().dot(down);
  for (int k = 0; k < 120; k++) w.Step();
  std::printf("%.6f %.6f\n", c->getCenterOfMassPosition().dot(down) - s1, c->getLinearVelocity().dot(down) - v1);
  return 0;
}

struct ShapeLine {
  int kind;
  float p[3], r[9], h[3];
};

bool ReadShape(ShapeLine& s) {
  if (std::scanf("%d", &s.kind) != 1) return false;
  for (float* v : {s.p, s.r, s.h})
    for (int k = 0; k < (v == s.r ? 9 : 3); k++)
      if (std::scanf("%f", &v[k]) != 1) return false;
  return true;
}

std::unique_ptr<btConvexShape> MakeShape(const ShapeLine& s) {
  if (s.kind == 1) return std::make_unique<btSphereShape>(s.h[0]);
  if (s.kind == 3) {
    auto triangle = std::make_unique<btTriangleShape>(btVector3(s.r[0], s.r[1], s.r[2]), btVector3(s.r[3], s.r[4], s.r[5]),
                                                      btVector3(s.r[6], s.r[7], s.r[8]));
    triangle->setMargin(0);
    return triangle;
  }
  if (s.kind == 2) {
    auto cylinder = std::make_unique<btCylinderShapeZ>(btVector3(s.h[0], s.h[1], s.h[2]));
    cylinder->setMargin(0);
    return cylinder;
  }
  auto box = std::make_unique<btBoxShape>(btVector3(s.h[0], s.h[1], s.h[2]));
  // Sharp corners: with its default margin a box's edges are rounded.
  box->setMargin(0);
  return box;
}

btTransform Place(const ShapeLine& s) {
  if (s.kind == 3) return btTransform::getIdentity();  // its corners are in the world
  // Row k of the engine's rotation is the image of axis k: column k here.
  btMatrix3x3 basis(s.r[0], s.r[3], s.r[6], s.r[1], s.r[4], s.r[7], s.r[2], s.r[5], s.r[8]);
  return btTransform(basis, btVector3(s.p[0], s.p[1], s.p[2]));
}

int Distance() {
  ShapeLine a, b;
  btVoronoiSimplexSolver simplex;
  btGjkEpaPenetrationDepthSolver epa;
  while (ReadShape(a) && ReadShape(b)) {
    auto sa = MakeShape(a), sb = MakeShape(b);
    btGjkPairDetector gjk(sa.get(), sb.get(), &simplex, &epa);
    btDiscreteCollisionDetectorInterface::ClosestPointInput in;
    in.m_transformA = Place(a);
    in.m_transformB = Place(b);
    btPointCollector out;
    gjk.getClosestPoints(in, out, nullptr);
    std::printf("%.7f\n", out.m_hasResult ? out.m_distance : 1e9f);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && !std::strcmp(argv[1], "bounce"))
    return Bounce(std::atof(argv[2]), std::atof(argv[3]), std::atof(argv[4]), std::atoi(argv[5]));
  if (argc == 2 && !std::strcmp(argv[1], "distance")) return Distance();
  if (argc == 4 && !std::strcmp(argv[1], "rest")) return Rest(std::atof(argv[2]), std::atof(argv[3]));
  if (argc == 5 && !std::strcmp(argv[1], "tower"))
    return Tower(std::atoi(argv[2]), std::atof(argv[3]), std::atof(argv[4]));
  if (argc == 3 && !std::strcmp(argv[1], "boxes")) return Boxes(std::atof(argv[2]));
  if (argc == 4 && !std::strcmp(argv[1], "slope")) return Slope(std::atof(argv[2]), std::atof(argv[3]));
  std::fprintf(stderr,
               "usage: bullet_peer bounce e r height bounces | distance | rest e seconds | tower cubes settle stand"
               " | boxes seconds | slope degrees friction\n");
  return 2;
}
