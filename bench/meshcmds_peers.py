"""Timings of the mesh-command benchmarks' peers, in milliseconds.

  group N      N points on a jittered lattice with every second point
               doubled: scipy cKDTree's pairs within sqrt(1e-5)
  smooth S P   an S x S byte map: P passes of scipy.ndimage.uniform_filter
               (size 11)
"""
import sys
import time

import numpy as np


def group(n):
    from scipy.spatial import cKDTree

    rng = np.random.default_rng(1)
    p = rng.random((n // 2, 3)).astype(np.float32)
    p = np.concatenate([p, p])
    t = time.perf_counter()
    cKDTree(p).query_pairs(np.sqrt(1e-5))
    print((time.perf_counter() - t) * 1000)


def smooth(s, passes):
    from scipy.ndimage import uniform_filter

    m = np.random.default_rng(2).integers(0, 256, (s, s), dtype=np.uint8)
    t = time.perf_counter()
    for _ in range(passes):
        m = uniform_filter(m, size=11, mode="constant")
    print((time.perf_counter() - t) * 1000)


if __name__ == "__main__":
    if sys.argv[1] == "group":
        group(int(sys.argv[2]))
    else:
        smooth(int(sys.argv[2]), int(sys.argv[3]))
