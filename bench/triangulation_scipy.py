# scipy's Delaunay (Qhull) on the points of bench_triangulation: the best
# seconds of one triangulation over a few repetitions, its triangle count
# and its triangles (corner numbers, smallest first), one a line.
# Input: int32 n, then n x 3 float32 (z is 0).
import struct
import sys
import time

import numpy as np
from scipy.spatial import Delaunay

data = open(sys.argv[1], "rb").read()
(n,) = struct.unpack_from("<i", data, 0)
pts = np.frombuffer(data, dtype="<f4", count=3 * n, offset=4).reshape(n, 3)[:, :2].astype(float)
best = float("inf")
for _ in range(int(sys.argv[2]) if len(sys.argv) > 2 else 20):
    t = time.perf_counter()
    d = Delaunay(pts)
    best = min(best, time.perf_counter() - t)
print("%.9f %d" % (best, len(d.simplices)))
for t in d.simplices:
    print(*sorted(int(v) for v in t))
