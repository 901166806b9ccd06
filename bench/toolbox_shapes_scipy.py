#!/usr/bin/env python3
"""The twist of bench_toolbox_shapes in scipy: 1,000,000 points turned by
two rotations about one unit axis (Rotation.apply) and blended linearly
along the axis, on one core. Prints "twist seconds", best of three."""
import os
import time

os.environ.setdefault("OMP_NUM_THREADS", "1")
import numpy as np
from scipy.spatial.transform import Rotation

rng = np.random.default_rng(3)
p = rng.uniform(-1, 1, (1000000, 3)).astype(np.float32)
axis = np.array([0.0, 1.0, 0.0])
best = 1e9
for _ in range(3):
    t = time.perf_counter()
    h = p @ axis
    lo, hi = h.min(), h.max()
    s = ((h - lo) / (hi - lo))[:, None]
    a = Rotation.from_rotvec(axis * np.radians(90)).apply(p)
    b = Rotation.from_rotvec(axis * np.radians(10)).apply(p)
    q = b + s * (a - b)
    best = min(best, time.perf_counter() - t)
print("twist %.6f" % best)
