#!/usr/bin/env python3
"""Nearest vertex of each query point by scipy's cKDTree:
  closest_reference.py points.bin
points.bin: int32 nv, nq; nv x 3 float32 vertices; nq x 3 float32 queries.
Prints one line a query: the vertex (the lower one of equal distances) and
the two nearest distances."""
import sys

import numpy as np
from scipy.spatial import cKDTree

data = open(sys.argv[1], "rb").read()
nv, nq = np.frombuffer(data, dtype=np.int32, count=2)
pts = np.frombuffer(data, dtype=np.float32, count=nv * 3, offset=8).reshape(nv, 3).astype(np.float64)
qs = np.frombuffer(data, dtype=np.float32, count=nq * 3, offset=8 + nv * 12).reshape(nq, 3).astype(np.float64)
d, i = cKDTree(pts).query(qs, k=2)
out = []
for k in range(nq):
    best = i[k, 0]
    if d[k, 1] == d[k, 0]:
        best = min(i[k, 0], i[k, 1])
    out.append("%d %.9g %.9g" % (best, d[k, 0], d[k, 1]))
print("\n".join(out))
