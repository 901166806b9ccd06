"""Neighbour sets of fluid particles by scipy's cKDTree: the first line of
stdin is the smoothing radius h, each further line "x y z" a particle. For
each particle prints one line: the count and indices of the other particles
within h (query_ball_point), then the count and indices of those whose
distance is within 1e-5 of h, where float32 and float64 may disagree."""
import sys

import numpy as np
from scipy.spatial import cKDTree

lines = sys.stdin.read().split("\n")
h = float(lines[0])
x = np.array([l.split() for l in lines[1:] if l.strip()], dtype=np.float64)
tree = cKDTree(x)
near = tree.query_ball_point(x, h)
outer = tree.query_ball_point(x, h + 1e-5)
inner = tree.query_ball_point(x, h - 1e-5)
for i in range(len(x)):
    mine = sorted(j for j in near[i] if j != i)
    border = sorted(set(outer[i]) - set(inner[i]) - {i})
    print(" ".join(str(v) for v in [len(mine)] + mine + [len(border)] + border))
