#!/usr/bin/env python3
"""The border smoothing of bench_depth_raster in scipy: a 512 x 512 grid
correlated with the 49 x 49 squared cone, wrapped edges, on one core.
Prints "smooth seconds", best of three passes. Given a file of float32
cells and its side, smooths that grid instead and writes the averages
(the correlation over the weights' sum) to the second file named."""
import os
import sys
import time

os.environ.setdefault("OMP_NUM_THREADS", "1")
import numpy as np
from scipy import ndimage

rng = np.random.default_rng(3)
if len(sys.argv) == 4:
    side = int(sys.argv[2])
    grid = np.fromfile(sys.argv[1], dtype=np.float32).reshape(side, side)
else:
    grid = rng.uniform(0, 10, (512, 512)).astype(np.float32)
k = np.arange(-24, 25, dtype=np.float64) / 24
w = 1.0 - 0.70710677 * np.sqrt(k[None, :] ** 2 + k[:, None] ** 2)
w = (8 * w * w).astype(np.float32)
best = 1e9
for _ in range(3):
    t = time.perf_counter()
    out = ndimage.correlate(grid, w, mode="wrap")
    best = min(best, time.perf_counter() - t)
if len(sys.argv) == 4:
    (out.astype(np.float64) / float(w.astype(np.float64).sum())).astype(np.float32).tofile(sys.argv[3])
print("smooth %.6f" % best)
