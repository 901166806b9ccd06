// Runs the joint tests' scenes in ODE with dWorldStep at 1/600 s (the
// engine's 1/60 s step of 10 sub-steps). ODE's y is up.
//
//   ode_peer pendulum <degrees> <periods>
//       a small ball (radius 0.05, mass 1) hung by a ball joint 1 under its
//       point and let go at the angle: the period (twice the time between
//       the first and the third crossing of the vertical) and the
//       amplitude of the last half swing, in radians
//
//   ode_peer chain <n> <spacing> <radius> <mass> <height> <frames> <gravity>
//       n balls (radius, mass) in a row along x, spacing apart, their
//       centres at the height, joined by ball joints at 0.7 of the way
//       from each ball to the next, dropped on the plane y = 0 (friction
//       0.9, no bounce): per 1/60 s frame the centre of mass height; last
//       the largest distance between the two ends of a joint
#include <ode/ode.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr double kStep = 1.0 / 600;

int Pendulum(double degrees, int periods) {
  dInitODE2(0);
  dWorldID world = dWorldCreate();
  dWorldSetGravity(world, 0, -9.81, 0);
  const double t0 = degrees * M_PI / 180;
  dBodyID bob = dBodyCreate(world);
  dMass m;
  dMassSetSphereTotal(&m, 1, 0.05);
  dBodySetMass(bob, &m);
  dBodySetPosition(bob, std::sin(t0), 1 - std::cos(t0), 0);
  dJointID pin = dJointCreateBall(world, nullptr);
  dJointAttach(pin, bob, nullptr);
  dJointSetBallAnchor(pin, 0, 1, 0);
  double last = dBodyGetPosition(bob)[0], t = 0, first = -1, third = -1, amplitude = 0, half = 0;
  int crossings = 0;
  for (int k = 0; k < 600 * 60 && crossings < 2 * periods + 1; k++) {
    dWorldStep(world, kStep);
    t += kStep;
    const dReal* p = dBodyGetPosition(bob);
    if ((last > 0) != (p[0] > 0)) {
      const double when = t - kStep * p[0] / (p[0] - last);
      crossings++;
      if (crossings == 1) first = when;
      if (crossings == 3) third = when;
      half = amplitude;
      amplitude = 0;
    }
    amplitude = std::fmax(amplitude, std::atan2(std::fabs(p[0]), 1 - p[1]));
    last = p[0];
  }
  std::printf("%.6f %.6f\n", third - first, half);
  dWorldDestroy(world);
  dCloseODE();
  return 0;
}

struct ChainScene {
  dWorldID world;
  dJointGroupID contacts;
};

void Touch(void* data, dGeomID a, dGeomID b) {
  ChainScene& s = *static_cast<ChainScene*>(data);
  dContact c[4];
  const int n = dCollide(a, b, 4, &c[0].geom, sizeof(dContact));
  for (int i = 0; i < n; i++) {
    c[i].surface.mode = dContactApprox1;
    c[i].surface.mu = 0.9;
    dJointID j = dJointCreateContact(s.world, s.contacts, &c[i]);
    dJointAttach(j, dGeomGetBody(a), dGeomGetBody(b));
  }
}

int Chain(int n, double spacing, double radius, double mass, double height, int frames, double gravity) {
  dInitODE2(0);
  ChainScene s{dWorldCreate(), dJointGroupCreate(0)};
  dWorldSetGravity(s.world, 0, -gravity, 0);
  dSpaceID space = dSimpleSpaceCreate(nullptr);
  dCreatePlane(space, 0, 1, 0, 0);
  std::vector<dBodyID> balls;
  for (int i = 0; i < n; i++) {
    dBodyID b = dBodyCreate(s.world);
    dMass m;
    dMassSetSphereTotal(&m, mass, radius);
    dBodySetMass(b, &m);
    dBodySetPosition(b, spacing * i, height, 0);
    dGeomID g = dCreateSphere(space, radius);
    dGeomSetBody(g, b);
    balls.push_back(b);
  }
  // Joined balls do not collide: their spheres overlap at the joints.
  std::vector<dJointID> joints;
  for (int i = 0; i + 1 < n; i++) {
    dJointID j = dJointCreateBall(s.world, nullptr);
    dJointAttach(j, balls[i], balls[i + 1]);
    dJointSetBallAnchor(j, spacing * (i + 0.3), height, 0);
    joints.push_back(j);
  }
  double worst = 0;
  for (int f = 0; f < frames; f++) {
    for (int k = 0; k < 10; k++) {
      dSpaceCollide2(reinterpret_cast<dGeomID>(space), reinterpret_cast<dGeomID>(space), &s, Touch);
      dWorldStep(s.world, kStep);
      dJointGroupEmpty(s.contacts);
    }
    double y = 0;
    for (dBodyID b : balls) y += dBodyGetPosition(b)[1];
    std::printf("%.6f\n", y / n);
    for (dJointID j : joints) {
      dVector3 a, b;
      dJointGetBallAnchor(j, a);
      dJointGetBallAnchor2(j, b);
      worst = std::fmax(worst, std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                                         (a[2] - b[2]) * (a[2] - b[2])));
    }
  }
  std::printf("maxsep %.6f\n", worst);
  dJointGroupDestroy(s.contacts);
  dSpaceDestroy(space);
  dWorldDestroy(s.world);
  dCloseODE();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && !std::strcmp(argv[1], "pendulum")) return Pendulum(std::atof(argv[2]), std::atoi(argv[3]));
  if (argc == 9 && !std::strcmp(argv[1], "chain"))
    return Chain(std::atoi(argv[2]), std::atof(argv[3]), std::atof(argv[4]), std::atof(argv[5]), std::atof(argv[6]),
                 std::atoi(argv[7]), std::atof(argv[8]));
  std::fprintf(stderr, "usage: ode_peer pendulum degrees periods | chain n spacing radius mass height frames gravity\n");
  return 2;
}
