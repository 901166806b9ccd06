#!/usr/bin/env python3
"""The peers of bench_edit_transforms in numpy on one core: N points (float32)
scaled about a centre (one vectorised product, as the multi-object scaling
does) and turned in bake mode (placed by their rotation and position, then
turned about the group centre: two products). Prints "scale seconds" and
"rotate seconds", best of 5."""
import os
import sys
import time

for var in ("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ.setdefault(var, "1")
import numpy as np

n = int(sys.argv[1])
rng = np.random.default_rng(1)
pts = rng.standard_normal((n, 3), dtype=np.float32)
f = np.array([1.001, 1.0, 0.999], dtype=np.float32)
r = np.linalg.qr(rng.standard_normal((3, 3)))[0].astype(np.float32)
t = np.array([1, 2, 3], dtype=np.float32)
m = np.linalg.qr(rng.standard_normal((3, 3)))[0].astype(np.float32)
c = np.array([0.5, 0.5, 0.5], dtype=np.float32)


def best(fn):
    b = 1e9
    for _ in range(5):
        s = time.perf_counter()
        fn()
        b = min(b, time.perf_counter() - s)
    return b


s3 = np.diag(f)
print("scale", best(lambda: pts @ s3 + c))
print("rotate", best(lambda: ((pts @ r + t) - c) @ m + c - t))
