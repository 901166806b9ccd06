"""A ball on a spring to a fixed point under gravity (the elastic pendulum),
integrated by scipy's DOP853 at tight tolerances. Reads
"px py pz  x y z  rest c g  frames interval" on stdin: the point, the
ball's start at rest, the spring's rest length, its stiffness per unit
mass (force c * m * stretch toward the point), gravity along +y, and the
frames to report. Prints per frame the ball's x y z and its energy per
unit mass (kinetic, gravity as -g y, spring c stretch^2 / 2)."""
import math
import sys

import numpy as np
from scipy.integrate import solve_ivp

v = [float(t) for t in sys.stdin.read().split()]
point, start = np.array(v[0:3]), np.array(v[3:6])
rest, c, g = v[6], v[7], v[8]
frames, interval = int(v[9]), v[10]


# The field in Python floats (the same float64 sums): the integrator calls
# it over a hundred thousand times for a stiff spring, and numpy's calls on
# arrays of three cost more than their arithmetic.
px, py, pz = v[0:3]


def field(_, s):
    x, y, z, vx, vy, vz = s.tolist()
    dx, dy, dz = x - px, y - py, z - pz
    length = math.sqrt(dx * dx + dy * dy + dz * dz)
    f = -c * (length - rest)
    return np.array((vx, vy, vz, f * dx / length, f * dy / length + g, f * dz / length))


times = interval * np.arange(1, frames + 1)
run = solve_ivp(field, (0, times[-1]), np.concatenate([start, np.zeros(3)]), method="DOP853", t_eval=times,
                rtol=1e-11, atol=1e-12)
for k in range(frames):
    p, u = run.y[:3, k], run.y[3:, k]
    stretch = np.linalg.norm(p - point) - rest
    e = 0.5 * u.dot(u) - g * p[1] + 0.5 * c * stretch * stretch
    print("%.9g %.9g %.9g %.9g" % (p[0], p[1], p[2], e))
