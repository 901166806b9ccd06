#!/usr/bin/env python3
"""Wind pose keys in numpy: two 4x4 row-vector matrices, then the rest
positions; prints w (P M) + (1 - w) P per key and vertex, w the squared
height ramp (ymin - y) / (ymax - ymin) + 1 clamped to [0, 1]."""
import sys

import numpy as np

lines = [l.split() for l in open(sys.argv[1]) if l.strip()]
mats = [np.array(list(map(float, l)), dtype=np.float64).reshape(4, 4) for l in lines[:2]]
P = np.array([list(map(float, l)) for l in lines[2:]], dtype=np.float64)
ymin, ymax = P[:, 1].min(), P[:, 1].max()
w = np.clip((ymin - P[:, 1]) / (ymax - ymin) + 1.0, 0.0, 1.0) ** 2
H = np.hstack([P, np.ones((len(P), 1))])
for M in mats:
    moved = (H @ M)[:, :3]
    key = w[:, None] * moved + (1.0 - w[:, None]) * P
    for row in key:
        print("%.9g %.9g %.9g" % tuple(row))
