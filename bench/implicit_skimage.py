#!/usr/bin/python3
"""The reference side of bench_implicit: numpy samples x*x + y*y + z*z on
the 65^3 points from -16 at step 0.5 and skimage's marching_cubes meshes
level 24.5. Best of 3; prints the seconds."""
import time

import numpy as np
from skimage import measure

best = 1e9
for _ in range(3):
    t = time.perf_counter()
    ax = (-16 + 0.5 * np.arange(65)).astype(np.float32)
    x, y, z = np.meshgrid(ax, ax, ax, indexing="ij")
    measure.marching_cubes(x * x + y * y + z * z, 24.5)
    best = min(best, time.perf_counter() - t)
print(best)
