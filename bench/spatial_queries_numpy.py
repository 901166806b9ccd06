#!/usr/bin/env python3
"""The peers of bench_spatial_queries on data of the same sizes and spread
(not the same draws): scipy's cKDTree over 1,000,000 points queried with
100,000 points in one batch (build timed apart), and a brute-force
Moller-Trumbore pass in numpy over a terrain of 199,712 faces, timed on
the first 64 of 100,000 rays in batches of 16 and given per ray. Prints
"name seconds" lines; the query times are per query, best of three."""
import time

import numpy as np
from scipy.spatial import cKDTree

rng = np.random.default_rng(7)


def best(f, n=3):
    t = np.inf
    for _ in range(n):
        s = time.perf_counter()
        f()
        t = min(t, time.perf_counter() - s)
    return t


pts = rng.uniform(-100, 100, (1000000, 3)).astype(np.float32)
qs = rng.uniform(-100, 100, (100000, 3)).astype(np.float32)
tree = None


def build():
    global tree
    tree = cKDTree(pts)


print("kdtree_build %.9g" % best(build))
print("kdtree_query %.9g" % (best(lambda: tree.query(qs, k=1)) / len(qs)))

N = 316
x, z = np.meshgrid(np.arange(N + 1, dtype=np.float32), np.arange(N + 1, dtype=np.float32), indexing="ij")
y = np.sin(x * 0.05) * np.cos(z * 0.07) * 4
pos = np.stack([x.ravel(), y.ravel(), z.ravel()], axis=1).astype(np.float64)
i, j = np.meshgrid(np.arange(N), np.arange(N), indexing="ij")
a = (i * (N + 1) + j).ravel()
b = a + N + 1
idx = np.concatenate([np.stack([a, b, b + 1], 1), np.stack([a, b + 1, a + 1], 1)])
V0, V1, V2 = pos[idx[:, 0]], pos[idx[:, 1]], pos[idx[:, 2]]
E1, E2 = V1 - V0, V2 - V0
starts = np.stack([rng.uniform(0, N, 64), np.full(64, 30.0), rng.uniform(0, N, 64)], 1)
ends = np.stack([rng.uniform(0, N, 64), np.full(64, -10.0), rng.uniform(0, N, 64)], 1)


def rays():
    for c in range(0, 64, 16):
        A = starts[c:c + 16, None, :]
        d = ends[c:c + 16] - starts[c:c + 16]
        D = (d / np.linalg.norm(d, axis=1)[:, None])[:, None, :]
        P = np.cross(D, E2[None])
        det = np.sum(E1[None] * P, axis=2)
        ok = np.abs(det) >= 1e-5
        det = np.where(ok, det, 1.0)
        S = A - V0[None]
        u = np.sum(S * P, axis=2) / det
        Q = np.cross(S, E1[None])
        v = np.sum(D * Q, axis=2) / det
        t = np.sum(E2[None] * Q, axis=2) / det
        hit = ok & (u >= 0) & (u <= 1) & (v >= 0) & (u + v <= 1) & (t >= 0)
        np.argmin(np.where(hit, t, np.inf), axis=1)


print("faces %d" % len(idx))
print("ray_brute %.9g" % (best(rays, 2) / 64))
