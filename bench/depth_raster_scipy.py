#!/usr/bin/env python3
"""The border smoothing of bench_depth_raster in scipy: a 512 x 512 grid
correlated with the 49 x 49 squared cone, wrapped edges, on one core.
Prints "smooth seconds", best of three passes."""
import os
import time

os.environ.setdefault("OMP_NUM_THREADS", "1")
import numpy as np
from scipy import ndimage

rng = np.random.default_rng(3)
grid = rng.uniform(0, 10, (512, 512)).astype(np.float32)
k = np.arange(-24, 25, dtype=np.float64) / 24
w = 1.0 - 0.70710677 * np.sqrt(k[None, :] ** 2 + k[:, None] ** 2)
w = (8 * w * w).astype(np.float32)
best = 1e9
for _ in range(3):
    t = time.perf_counter()
    ndimage.correlate(grid, w, mode="wrap")
    best = min(best, time.perf_counter() - t)
print("smooth %.6f" % best)
