"""The fluid's neighbour passes by scipy's cKDTree and numpy, for the time
comparison of bench_physics: reads "h" and then lines "x y z mass vx vy vz"
from the file named on the command line, runs the density, gradient and
viscosity passes (the tree built each time, as the engine builds its grid)
`repeats` times and prints "fluid <seconds per run>"."""
import sys
import time

import numpy as np
from scipy.spatial import cKDTree

path, repeats = sys.argv[1], int(sys.argv[2])
with open(path) as f:
    h = float(f.readline())
    p = np.loadtxt(f, dtype=np.float64)
x, m, v = p[:, :3], p[:, 3], p[:, 4:7]
k = 7.639437 / h**4
start = time.perf_counter()
for _ in range(repeats):
    pairs = cKDTree(x).query_pairs(h, output_type="ndarray")
    i, j = np.concatenate([pairs[:, 0], pairs[:, 1]]), np.concatenate([pairs[:, 1], pairs[:, 0]])
    d = x[i] - x[j]
    r = np.sqrt((d * d).sum(axis=1))
    w = k * (h - r)
    density = np.bincount(i, weights=m[i] * w, minlength=len(x))
    ok = (density[j] > 0) & (r > 0)
    g = np.where(ok, m[i] / np.where(density[j] > 0, density[j], 1) * w / np.where(r > 0, r, 1), 0)[:, None] * d
    gradient = np.zeros_like(x)
    np.add.at(gradient, i, g)
    viscosity = np.zeros_like(x)
    np.add.at(viscosity, i, w[:, None] * (v[j] - v[i]))
print("fluid %.9g" % ((time.perf_counter() - start) / repeats))
