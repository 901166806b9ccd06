#!/usr/bin/python3
"""The reference side of bench_exposure: numpy's mean luminance
0.3 r + 0.6 g + 0.1 b of a 1920 x 1080 RGBA frame already in memory. Best
of 5; prints the seconds."""
import time

import numpy as np

frame = np.random.default_rng(1).integers(0, 256, (1080, 1920, 4), dtype=np.uint8)
best = 1e9
for _ in range(5):
    t = time.perf_counter()
    f = frame.astype(np.float32)
    (0.3 * f[..., 0] + 0.6 * f[..., 1] + 0.1 * f[..., 2]).mean()
    best = min(best, time.perf_counter() - t)
print(best)
