#!/usr/bin/env python3
"""Reference numbers for the object built-in tests, from numpy and scipy.

  eulers SEED N      N random rotations: the 3x3 block (rows) and scipy's
                     intrinsic XYZ angles in degrees
  basis SEED N       N random pairs ux, uz and the rows X, Y, Z' of their
                     orthonormal basis
  pyramid FILE       reads the view pyramid (eye and four corners at unit
                     depth, 15 floats) and the camera, then boxes "lo hi";
                     prints one 0/1 per box: not wholly outside one side
  closest FILE       reads positions, a blank line, then query points;
                     prints the index of the nearest position per point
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


def pyramid(path):
    rows = [list(map(float, l.split())) for l in open(path) if l.strip()]
    F = np.array(rows[0][:15]).reshape(5, 3)
    eye = np.array(rows[0][15:18])
    boxes = np.array(rows[1:])
    lo, hi = boxes[:, :3], boxes[:, 3:]
    k = np.arange(8)
    corners = np.stack([np.where((k & 1)[:, None] > 0, hi[:, None, 0:1], lo[:, None, 0:1])[..., 0],
                        np.where((k & 2)[:, None] > 0, hi[:, None, 1:2], lo[:, None, 1:2])[..., 0],
                        np.where((k & 4)[:, None] > 0, hi[:, None, 2:3], lo[:, None, 2:3])[..., 0]], axis=-1)
    visible = np.ones(len(boxes), dtype=bool)
    for i in range(4):
        a, b = F[i + 1], F[(i + 1) % 4 + 1]
        n = np.cross(a - F[0], b - F[0])
        n = n / np.linalg.norm(n)
        outside = ((corners - F[0]) @ n <= 0).sum(axis=1)
        visible &= outside < 8
    inside = np.all((lo < eye) & (eye < hi), axis=1)
    print("".join("1" if v else "0" for v in (visible | inside)))


def closest(path):
    text = open(path).read().split("\n\n")
    pts = np.array([list(map(float, l.split())) for l in text[0].splitlines() if l.strip()])
    queries = np.array([list(map(float, l.split())) for l in text[1].splitlines() if l.strip()])
    out = []
    for q in queries:
        d = np.linalg.norm(pts - q, axis=1)
        out.append(str(int(np.argmin(d))) if d.min() < 1000000 else "-1")
    print(" ".join(out))


if __name__ == "__main__":
    cmd = sys.argv[1]
    if cmd == "eulers":
        eulers(int(sys.argv[2]), int(sys.argv[3]))
    elif cmd == "basis":
        basis(int(sys.argv[2]), int(sys.argv[3]))
    elif cmd == "pyramid":
        pyramid(sys.argv[2])
    elif cmd == "closest":
        closest(sys.argv[2])
