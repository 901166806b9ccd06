#!/usr/bin/env python3
"""Reference numbers for the object built-in tests, from numpy and scipy.

  eulers SEED N      N random rotations: the 3x3 block (rows) and scipy's
                     intrinsic XYZ angles in degrees
  basis SEED N       N random pairs ux, uz and the rows X, Y, Z' of their
                     orthonormal basis
  frustum FILE       reads a view-projection matrix (16 floats, rows, points
                     as row vectors), then boxes "lo hi" and spheres "c r"
                     and prints one 0/1 per query: reaches into the frustum
  closest FILE       reads a point and then positions, prints the index of
                     the nearest and its distance
"""
import sys

import numpy as np


def eulers(seed, n):
    from scipy.spatial.transform import Rotation

    rng = np.random.default_rng(seed)
    out = []
    while len(out) < n:
        a = rng.uniform(-170, 170, 3)
        a[1] = rng.uniform(-80, 80)
        r = Rotation.from_euler("XYZ", a, degrees=True)
        m = r.as_matrix()
        e = Rotation.from_matrix(m).as_euler("XYZ", degrees=True)
        out.append(" ".join("%.9g" % x for x in list(m.reshape(9)) + list(e)))
    print("\n".join(out))


def unit(v):
    n = np.linalg.norm(v)
    return v / n if n > 0 else v


def basis(seed, n):
    rng = np.random.default_rng(seed)
    for _ in range(n):
        ux = rng.uniform(-3, 3, 3)
        uz = rng.uniform(-3, 3, 3)
        X = unit(ux)
        Z = unit(uz)
        Y = unit(np.cross(Z, X))
        Zp = unit(np.cross(X, Y))
        print(" ".join("%.9g" % x for x in list(ux) + list(uz) + list(X) + list(Y) + list(Zp)))


def planes(vp):
    x, y, z, w = vp[:, 0], vp[:, 1], vp[:, 2], vp[:, 3]
    p = np.array([w + x, w - x, w + y, w - y, z, w - z])
    return p / np.linalg.norm(p[:, :3], axis=1)[:, None]


def frustum(path):
    rows = [list(map(float, l.split())) for l in open(path) if l.strip()]
    vp = np.array(rows[0], dtype=np.float64).reshape(4, 4)
    p = planes(vp)
    out = []
    for r in rows[1:]:
        if len(r) == 6:
            lo, hi = np.array(r[:3]), np.array(r[3:])
            far = np.where(p[:, :3] >= 0, hi, lo)
            inside = np.all(np.einsum("ij,ij->i", p[:, :3], far) + p[:, 3] >= 0)
        else:
            c, rad = np.array(r[:3]), r[3]
            inside = np.all(p[:, :3] @ c + p[:, 3] >= -rad)
        out.append("1" if inside else "0")
    print("".join(out))


def closest(path):
    rows = np.array([list(map(float, l.split())) for l in open(path) if l.strip()])
    p, pts = rows[0], rows[1:]
    d = np.linalg.norm(pts - p, axis=1)
    k = int(np.argmin(d))
    print(k, "%.9g" % d[k])


if __name__ == "__main__":
    cmd = sys.argv[1]
    if cmd == "eulers":
        eulers(int(sys.argv[2]), int(sys.argv[3]))
    elif cmd == "basis":
        basis(int(sys.argv[2]), int(sys.argv[3]))
    elif cmd == "frustum":
        frustum(sys.argv[2])
    elif cmd == "closest":
        closest(sys.argv[2])
