#!/usr/bin/env python3
"""The object queries of bench_object_queries as one vectorised numpy pass
each over 8,192 objects: worldCloser (the first box holding a point),
addedCloser (the nearest shown object whose box holds it, y below the top)
and isBoxVisible over all the boxes against a view pyramid. Prints
"name seconds" per query, best of 200 passes."""
import time

import numpy as np

N = 8192
rng = np.random.default_rng(7)
centre = rng.uniform(-100, 100, (N, 3)).astype(np.float32)
half = rng.uniform(0.5, 8, (N, 3)).astype(np.float32)
lo, hi = centre - half, centre + half
point = np.array([1.5, 2.0, -3.0], dtype=np.float32)
F = np.array([[0, 0, -50], [-1, -1, -49], [1, -1, -49], [1, 1, -49], [-1, 1, -49]], dtype=np.float32)
eye = F[0]


def world_closer():
    inside = np.all((lo < point) & (point < hi), axis=1)
    k = np.flatnonzero(inside)
    return int(k[0]) if k.size else -1


def added_closer():
    inside = (lo[:, 0] < point[0]) & (point[0] < hi[:, 0]) & (lo[:, 2] < point[2]) & (point[2] < hi[:, 2]) & (point[1] < hi[:, 1])
    d = np.linalg.norm(centre - point, axis=1)
    d = np.where(inside, d, np.inf)
    k = int(np.argmin(d))
    return k if np.isfinite(d[k]) else -1


k8 = np.arange(8)
sel = np.stack([(k8 & 1) > 0, (k8 & 2) > 0, (k8 & 4) > 0], axis=1)
normals = []
for i in range(4):
    n = np.cross(F[i + 1] - F[0], F[(i + 1) % 4 + 1] - F[0])
    normals.append(n / np.linalg.norm(n))
normals = np.array(normals, dtype=np.float32)


def box_visible():
    corners = np.where(sel[None], hi[:, None, :], lo[:, None, :]) - F[0]
    outside = (corners @ normals.T <= 0).sum(axis=1)
    visible = np.all(outside < 8, axis=1)
    return visible | np.all((lo < eye) & (eye < hi), axis=1)


for name, f in (("worldCloser", world_closer), ("addedCloser", added_closer), ("isBoxVisible", box_visible)):
    best = 1e9
    for _ in range(200):
        t = time.perf_counter()
        f()
        best = min(best, time.perf_counter() - t)
    print(name, best)
