#!/usr/bin/env python3
"""Reference values for the quaternion and matrix built-ins, from scipy's
Rotation and Slerp and numpy's inverse. Seeded; one case a line:
  mul   a(4) b(4) | product(4)              quaternions scalar first
  axis  axis(3) angle | q(4)
  slerp a(4) b(4) t | q(4)                  up to sign; a.b >= 0, where the
                                            engine's slerp has uniform speed
  euler degrees(3) | script matrix(16)      the matrix of the engine's angles
  quat  q(4) | script matrix(16)            rotation matrix of a unit q
  inv4  m(16) | inverse(16)
  inv3  m(16) | block inverse(16)           translation 0, element 15 is 1
The script matrix is the column-vector matrix, row by row."""
import numpy as np
from scipy.spatial.transform import Rotation, Slerp

rng = np.random.default_rng(107)
f32 = np.float32


def fmt(values):
    return " ".join("%.9g" % f32(x) for x in values)


def to_scalar_first(q):
    return [q[3], q[0], q[1], q[2]]


def unit_quat():
    q = rng.normal(size=4).astype(f32)
    return q / np.linalg.norm(q)


def padded(m3):
    m = np.eye(4)
    m[:3, :3] = m3
    return m


lines = []
for _ in range(40):
    a, b = unit_quat(), unit_quat()
    ra = Rotation.from_quat([a[1], a[2], a[3], a[0]])
    rb = Rotation.from_quat([b[1], b[2], b[3], b[0]])
    lines.append("mul " + fmt(a) + " " + fmt(b) + " | " + fmt(to_scalar_first((ra * rb).as_quat())))

    axis = rng.normal(size=3).astype(f32) * f32(rng.uniform(0.5, 3))
    angle = f32(rng.uniform(-3, 3))
    rot = Rotation.from_rotvec(axis.astype(np.float64) / np.linalg.norm(axis) * angle)
    q = to_scalar_first(rot.as_quat())
    if (q[0] < 0) != (np.cos(angle / 2) < 0):
        q = [-x for x in q]
    lines.append("axis " + fmt(axis) + " " + fmt([angle]) + " | " + fmt(q))

    t = f32(rng.uniform(0, 1))
    if np.dot(a, b) < 0:
        b = -b
    s = Slerp([0, 1], Rotation.concatenate([ra, rb]))([t])[0]
    lines.append("slerp " + fmt(a) + " " + fmt(b) + " " + fmt([t]) + " | " + fmt(to_scalar_first(s.as_quat())))

    e = rng.uniform(-170, 170, size=3).astype(f32)
    # Row vectors times X(x) Y(y) Z(z): as a column-vector matrix, Z(-z) Y(-y) X(-x).
    r = Rotation.from_euler("ZYX", [-e[2], -e[1], -e[0]], degrees=True)
    lines.append("euler " + fmt(e) + " | " + fmt(padded(r.as_matrix()).ravel()))

    q = unit_quat()
    lines.append("quat " + fmt(q) + " | " + fmt(padded(Rotation.from_quat([q[1], q[2], q[3], q[0]]).as_matrix()).ravel()))

    m = rng.uniform(-2, 2, size=(4, 4)).astype(f32) + np.eye(4, dtype=f32) * f32(3)
    lines.append("inv4 " + fmt(m.ravel()) + " | " + fmt(np.linalg.inv(m.astype(np.float64)).ravel()))

    m = rng.uniform(-2, 2, size=(4, 4)).astype(f32) + np.eye(4, dtype=f32) * f32(3)
    lines.append("inv3 " + fmt(m.ravel()) + " | " + fmt(padded(np.linalg.inv(m[:3, :3].astype(np.float64))).ravel()))

print("\n".join(lines))
