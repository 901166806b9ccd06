"""Closest points of triangles to ball centres by numpy, in float64: for each
line "cx cy cz  ax ay az  bx by bz  qx qy qz" of stdin (a centre and a
triangle's corners), prints "px py pz distance edge": the closest point of
the triangle, its distance to the centre, and the signed distance of the
centre's foot on the triangle's plane to the nearest edge line (positive
inside the triangle). All the lines are worked as arrays at once."""
import sys

import numpy as np


def dot(u, v):
    return (u * v).sum(axis=1)


def norm(u):
    return np.sqrt(dot(u, u))


rows = [w for w in (line.split() for line in sys.stdin) if len(w) == 12]
x = np.array(rows, dtype=np.float64).reshape(-1, 12)
p, a, b, c = x[:, 0:3], x[:, 3:6], x[:, 6:9], x[:, 9:12]
n = np.cross(b - a, c - a)
n = n / norm(n)[:, None]
foot = p - n * dot(p - a, n)[:, None]
sides = ((a, b), (b, c), (c, a))
edge = np.min([dot(np.cross(v - u, foot - u), n) / norm(v - u) for u, v in sides], axis=0)
# Outside: the nearest point is on one of the three edges, the first of
# them on a tie.
best = foot.copy()
best_d = np.full(len(x), np.inf)
for u, v in sides:
    t = np.clip(dot(p - u, v - u) / dot(v - u, v - u), 0.0, 1.0)
    q = u + t[:, None] * (v - u)
    d = norm(p - q)
    closer = (edge <= 0) & (d < best_d)
    best[closer] = q[closer]
    best_d[closer] = d[closer]
dist = norm(p - best)
for k in range(len(x)):
    print("%.9g %.9g %.9g %.9g %.9g" % (best[k, 0], best[k, 1], best[k, 2], dist[k], edge[k]))
