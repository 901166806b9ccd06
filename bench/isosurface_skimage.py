#!/usr/bin/python3
"""The reference side of bench_isosurface, best of 3 each:
metaballs: numpy sampling of the ball field on the grid plus skimage's
marching_cubes; volume: marching_cubes alone on the byte volume.
Arguments: balls file ("x y z s" lines), level, step, box min, cells per
axis, byte volume file, its side, level. Prints "metaballs s" and "volume s".
"""
import sys
import time

import numpy as np
from skimage import measure

balls = np.loadtxt(sys.argv[1]).reshape(-1, 4)
level, step, lo, n = float(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4]), int(sys.argv[5])
vol_path, side, vol_level = sys.argv[6], int(sys.argv[7]), float(sys.argv[8])


def field():
    ax = (lo + step * np.arange(n + 1)).astype(np.float32)
    x, y, z = np.meshgrid(ax, ax, ax, indexing="ij")
    f = np.zeros_like(x)
    for bx, by, bz, s in balls:
        f += s / np.maximum((x - bx) ** 2 + (y - by) ** 2 + (z - bz) ** 2, 1e-6)
    return f


best = 1e9
for _ in range(3):
    t = time.perf_counter()
    measure.marching_cubes(field(), level)
    best = min(best, time.perf_counter() - t)
print("metaballs", best)

vol = np.fromfile(vol_path, dtype=np.uint8).reshape(side, side, side)
best = 1e9
for _ in range(3):
    t = time.perf_counter()
    measure.marching_cubes(vol, vol_level)
    best = min(best, time.perf_counter() - t)
print("volume", best)
