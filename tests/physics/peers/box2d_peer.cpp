// Runs the 2D tests' scenes in Box2D, stepping 1/600 s (the engine's 1/60 s
// step of 10 sub-steps) with 8 velocity and 3 position iterations. y is up
// in both.
//
//   box2d_peer pendulum <degrees> <inertia>
//       a ball (radius 0.05, mass 0.1, the given moment of inertia about its
//       centre) on a revolute joint 1 under the ground point (0, 0), let go
//       at the angle: the period (twice the time between the first and the
//       third crossing of the vertical)
//   box2d_peer stack <seconds>
//       five unit boxes (mass 0.1, friction 0.2) stacked on a ground box
//       whose top is y = 0: the top box's x and y after 1 s and at the end,
//       y less the skins Box2D keeps at each of the five contacts (both
//       polygons' radius less the allowed overlap)
//   box2d_peer balls <count> <frames>
//       balls of radius 0.2 dropped in rows into a box; the seconds the
//       frames took
#include <box2d/box2d.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr float kStep = 1.0f / 600;

void Step(b2World& world) { world.Step(kStep, 8, 3); }

b2Body* Ground(b2World& world, float halfWidth) {
  b2BodyDef def;
  def.position.Set(0, -1);
  b2Body* ground = world.CreateBody(&def);
  b2PolygonShape box;
  box.SetAsBox(halfWidth, 1);
  b2FixtureDef fix;
  fix.shape = &box;
  fix.friction = 0.2f;
  ground->CreateFixture(&fix);
  return ground;
}

// A dynamic body at (x, y) of the one shape, friction 0.2.
b2Body* Dynamic(b2World& world, float x, float y, const b2Shape& shape, float density) {
  b2BodyDef def;
  def.type = b2_dynamicBody;
  def.position.Set(x, y);
  b2Body* b = world.CreateBody(&def);
  b2FixtureDef fix;
  fix.shape = &shape;
  fix.density = density;
  fix.friction = 0.2f;
  b->CreateFixture(&fix);
  return b;
}

b2CircleShape Circle(float r) {
  b2CircleShape circle;
  circle.m_radius = r;
  return circle;
}

int Pendulum(float degrees, float inertia) {
  b2World world(b2Vec2(0, -9.81f));
  b2BodyDef anchorDef;
  b2Body* anchor = world.CreateBody(&anchorDef);
  const float t0 = degrees * static_cast<float>(M_PI) / 180;
  b2Body* bob = Dynamic(world, std::sin(t0), -std::cos(t0), Circle(0.05f), 1);
  b2MassData mass{0.1f, b2Vec2(0, 0), inertia};
  bob->SetMassData(&mass);
  b2RevoluteJointDef pin;
  pin.Initialize(anchor, bob, b2Vec2(0, 0));
  world.CreateJoint(&pin);
  double last = bob->GetPosition().x, t = 0, first = -1, third = -1;
  int crossings = 0;
  for (int k = 0; k < 600 * 60 && crossings < 3; k++) {
    Step(world);
    t += kStep;
    const double x = bob->GetPosition().x;
    if ((last > 0) != (x > 0)) {
      const double when = t - kStep * x / (x - last);
      if (++crossings == 1) first = when;
      if (crossings == 3) third = when;
    }
    last = x;
  }
  std::printf("%.6f\n", third - first);
  return 0;
}

int Stack(float seconds) {
  b2World world(b2Vec2(0, -9.81f));
  Ground(world, 5);
  b2PolygonShape box;
  box.SetAsBox(0.5f, 0.5f);
  b2Body* top = nullptr;
  for (int k = 0; k < 5; k++) top = Dynamic(world, 0, 0.5f + static_cast<float>(k), box, 0.1f);
  const float skins = 5 * (2 * b2_polygonRadius - b2_linearSlop);
  const int steps = static_cast<int>(seconds * 600);
  for (int k = 0; k < steps; k++) {
    Step(world);
    if (k == 599) std::printf("%.6f %.6f ", top->GetPosition().x, top->GetPosition().y - skins);
  }
  std::printf("%.6f %.6f\n", top->GetPosition().x, top->GetPosition().y - skins);
  return 0;
}

int Balls(int count, int frames) {
  b2World world(b2Vec2(0, -9.81f));
  Ground(world, 20);
  for (int k = 0; k < count; k++)
    Dynamic(world, -10 + 0.5f * static_cast<float>(k % 40), 0.5f + 0.5f * static_cast<float>(k / 40), Circle(0.2f), 1);
  const auto start = std::chrono::steady_clock::now();
  for (int f = 0; f < frames; f++)
    for (int s = 0; s < 10; s++) Step(world);
  std::printf("%.6f\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && !std::strcmp(argv[1], "pendulum")) return Pendulum(std::atof(argv[2]), std::atof(argv[3]));
  if (argc == 3 && !std::strcmp(argv[1], "stack")) return Stack(std::atof(argv[2]));
  if (argc == 4 && !std::strcmp(argv[1], "balls")) return Balls(std::atoi(argv[2]), std::atoi(argv[3]));
  std::fprintf(stderr, "usage: box2d_peer pendulum degrees inertia | stack seconds | balls count frames\n");
  return 2;
}
