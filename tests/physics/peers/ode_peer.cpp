// Runs the joint tests' scenes in ODE with dWorldStep at 1/600 s (the
// engine's 1/60 s step of 10 sub-steps). ODE's y is up.
//
//   ode_peer pendulum <degrees> <periods>
//       a small ball (radius 0.05, mass 1) hung by a ball joint 1 under its
//       point and let go at the angle: the period (twice the time between
//       the first and the third crossing of the vertical) and the
//       amplitude of the last half swing, in radians
#include <ode/ode.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && !std::strcmp(argv[1], "pendulum")) return Pendulum(std::atof(argv[2]), std::atoi(argv[3]));
  std::fprintf(stderr, "usage: ode_peer pendulum degrees periods\n");
  return 2;
}
