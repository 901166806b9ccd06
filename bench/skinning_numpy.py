#!/usr/bin/env python3
"""The skinning loop of bench_skinning in numpy: for N vertices with four
bones each out of 64, blend the bone matrices by their weights (einsum) and
transform positions and normals. Prints "N seconds" per size, best of 5."""
import sys
import time

import numpy as np

rng = np.random.default_rng(1)
for n in map(int, sys.argv[1:]):
    pos = rng.standard_normal((n, 3), dtype=np.float32)
    nor = rng.standard_normal((n, 3), dtype=np.float32)
    bones = rng.integers(0, 64, (n, 4))
    w = rng.random((n, 4), dtype=np.float32)
    w /= w.sum(axis=1, keepdims=True)
    pal = rng.standard_normal((64, 4, 3), dtype=np.float32)  # rows 0-2 rotation, row 3 translation
    best = 1e9
    for _ in range(5):
        t = time.perf_counter()
        blended = np.einsum("vk,vkij->vij", w, pal[bones])
        out_p = np.einsum("vi,vij->vj", pos, blended[:, :3]) + blended[:, 3]
        out_n = np.einsum("vi,vij->vj", nor, blended[:, :3])
        best = min(best, time.perf_counter() - t)
    print(n, best)
