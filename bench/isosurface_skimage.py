#!/usr/bin/python3
"""The reference side of bench_isosurface, best of 3 each:
metaballs: numpy sampling of the ball field on the grid plus skimage's
marching_cubes; volume: marching_cubes alone on the byte volume.
smooth: scipy.ndimage.convolve of a random byte volume of the given side
with the volume rows' 7x7x7 window, divided and truncated; nurbs: numpy
sampling of x^2 + y^2 + z^2 on the 129^3 points -6.4 .. 6.4 plus
marching_cubes at 16.1.
Arguments: balls file ("x y z s" lines), level, step, box min, cells per
axis, byte volume file, its side, level, smoothing side. Prints
"metaballs s", "volume s", "smooth s" and "nurbs s".

With "--volume file side level" it times the volume alone, as one turn of
bench_isosurface's volume row: "volume_first s", the first call of the
process (its code loaded beforehand on a tiny volume, so the figure is the
calculation's), and "volume s", the best of 3 calls, the first included.
"""
import sys
import time

import numpy as np
from skimage import measure

if len(sys.argv) == 5 and sys.argv[1] == "--volume":
    side, vol_level = int(sys.argv[3]), float(sys.argv[4])
    vol = np.fromfile(sys.argv[2], dtype=np.uint8).reshape(side, side, side)
    tiny = np.zeros((3, 3, 3), dtype=np.uint8)
    tiny[1, 1, 1] = 255
    measure.marching_cubes(tiny, 100.0)
    times = []
    for _ in range(3):
        t = time.perf_counter()
        measure.marching_cubes(vol, vol_level)
        times.append(time.perf_counter() - t)
    print("volume_first", times[0])
    print("volume", min(times))
    sys.exit(0)

balls = np.loadtxt(sys.argv[1]).reshape(-1, 4)
level, step, lo, n = float(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4]), int(sys.argv[5])
vol_path, side, vol_level = sys.argv[6], int(sys.argv[7]), float(sys.argv[8])
smooth_side = int(sys.argv[9])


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
    verts, faces, _, _ = measure.marching_cubes(vol, vol_level)
    best = min(best, time.perf_counter() - t)
print("volume", best)
print("volume_area", measure.mesh_surface_area(verts, faces))

from scipy import ndimage

r = np.arange(-3, 4, dtype=np.float32)
dz, dy, dx = np.meshgrid(r, r, r, indexing="ij")
w = np.sqrt(np.maximum(np.float32(0), np.float32(1) - np.sqrt(dx * dx + dy * dy + dz * dz) / np.float32(3)))
w[3, 3, 3] = 5
w = w.astype(np.float64)
src = np.random.default_rng(7).integers(0, 256, size=(smooth_side,) * 3, dtype=np.uint8)
best = 1e9
for _ in range(3):
    t = time.perf_counter()
    out = np.floor(ndimage.convolve(src.astype(np.float64), w, mode="constant") * (1.0 / w.sum())).astype(np.uint8)
    best = min(best, time.perf_counter() - t)
print("smooth", best)

best = 1e9
for _ in range(3):
    t = time.perf_counter()
    ax = (np.arange(-64, 65) * np.float32(0.1)).astype(np.float32)
    x, y, z = np.meshgrid(ax, ax, ax, indexing="ij")
    measure.marching_cubes(x * x + y * y + z * z, 16.1)
    best = min(best, time.perf_counter() - t)
print("nurbs", best)
