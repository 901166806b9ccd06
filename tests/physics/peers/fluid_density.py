"""Densities of fluid particles by numpy brute force, in float64: the first
line of stdin is the smoothing radius h, each further line "x y z mass" a
particle. For each particle prints "density neighbours": the sum of
mass * 7.639437 / h^4 * (h - r) over the other particles closer than h, and
how many they are."""
import sys

import numpy as np

lines = sys.stdin.read().split("\n")
h = float(lines[0])
p = np.array([l.split() for l in lines[1:] if l.strip()], dtype=np.float64)
x, m = p[:, :3], p[:, 3]
r = np.sqrt(((x[:, None, :] - x[None, :, :]) ** 2).sum(axis=2))
near = (r < h) & ~np.eye(len(x), dtype=bool)
k = 7.639437 / h**4
density = (np.where(near, k * (h - r), 0.0)).sum(axis=1) * m
for d, c in zip(density, near.sum(axis=1)):
    print("%.9g %d" % (d, c))
