#!/usr/bin/env python3
"""The peers of bench_selection_tools on one core, best of three passes:
numpy unique of the sorted index triples of 1,000,000 faces with a tenth
doubled, and scipy cKDTree pairs of 200,000 points within the mirror
tolerance of their mirror images. Prints "unique seconds" and "kdtree
seconds"."""
import os
import time

os.environ.setdefault("OMP_NUM_THREADS", "1")
import numpy as np
from scipy.spatial import cKDTree

rng = np.random.default_rng(5)
tri = rng.integers(0, 300000, (900000, 3))
tri = np.vstack([tri, np.roll(tri[:100000], 1, axis=1)])
best = 1e9
for _ in range(3):
    t = time.perf_counter()
    np.unique(np.sort(tri, axis=1), axis=0, return_inverse=True)
    best = min(best, time.perf_counter() - t)
print("unique %.6f" % best)

half = rng.uniform(-5, 5, (100000, 3))
pts = np.vstack([half, half * np.array([-1, 1, 1])])
sel = np.zeros(len(pts), bool)
sel[:100000] = True
tol = 0.01 * 0.25 * np.sqrt((pts ** 2).sum(1)).max()
best = 1e9
for _ in range(3):
    t = time.perf_counter()
    tree = cKDTree(pts)
    m = pts[sel].copy()
    m[:, 0] *= -1
    tree.query_ball_point(m, tol)
    best = min(best, time.perf_counter() - t)
print("kdtree %.6f" % best)
