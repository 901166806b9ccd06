#!/usr/bin/env python3
"""Face and vertex normals of the 1000 x 1000 grid of bench_modelling (the
same heights) as vectorised float32 numpy passes: unit face normals,
summed into their corners with bincount and normalised. Prints "normals
seconds", the best of several runs."""
import time

import numpy as np

N = 1000
x, z = np.meshgrid(np.arange(N, dtype=np.float32), np.arange(N, dtype=np.float32))
y = (np.sin(x * np.float32(0.05)) * np.cos(z * np.float32(0.07))).astype(np.float32)
p = np.stack([x.ravel(), y.ravel(), z.ravel()], axis=1)
i = np.arange(N - 1)
a = (i[None, :] + N * i[:, None]).ravel()
f = np.concatenate([np.stack([a, a + N + 1, a + N], axis=1), np.stack([a, a + 1, a + N + 1], axis=1)])


def normals():
    fn = np.cross(p[f[:, 2]] - p[f[:, 0]], p[f[:, 1]] - p[f[:, 0]])
    fn /= np.linalg.norm(fn, axis=1, keepdims=True)
    idx = f.ravel()
    vn = np.stack([np.bincount(idx, np.repeat(fn[:, c], 3), minlength=len(p)) for c in range(3)], axis=1)
    vn /= np.linalg.norm(vn, axis=1, keepdims=True)
    return vn


best = float("inf")
for _ in range(5):
    t0 = time.perf_counter()
    normals()
    best = min(best, time.perf_counter() - t0)
print("normals %.6f" % best)
