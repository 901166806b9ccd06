"""Closest points of triangles to ball centres by numpy, in float64: for each
line "cx cy cz  ax ay az  bx by bz  qx qy qz" of stdin (a centre and a
triangle's corners), prints "px py pz distance edge": the closest point of
the triangle, its distance to the centre, and the signed distance of the
centre's foot on the triangle's plane to the nearest edge line (positive
inside the triangle)."""
import sys

import numpy as np


def closest(p, a, b, c):
    n = np.cross(b - a, c - a)
    n = n / np.linalg.norm(n)
    foot = p - n * np.dot(p - a, n)
    edge = min(np.dot(np.cross(v - u, foot - u), n) / np.linalg.norm(v - u) for u, v in ((a, b), (b, c), (c, a)))
    if edge > 0:
        return foot, edge
    # Outside: the nearest point is on one of the three edges.
    best = None
    for u, v in ((a, b), (b, c), (c, a)):
        t = np.clip(np.dot(p - u, v - u) / np.dot(v - u, v - u), 0.0, 1.0)
        q = u + t * (v - u)
        if best is None or np.linalg.norm(p - q) < np.linalg.norm(p - best):
            best = q
    return best, edge


for line in sys.stdin:
    x = np.array(line.split(), dtype=np.float64)
    if x.size != 12:
        continue
    q, edge = closest(x[0:3], x[3:6], x[6:9], x[9:12])
    print("%.9g %.9g %.9g %.9g %.9g" % (q[0], q[1], q[2], np.linalg.norm(x[0:3] - q), edge))
