#!/usr/bin/env python3
"""The colour-cube test of bench_colour_select in numpy: the same 2048 x
2048 texture and 300,000 faces, each face's 16 samples looked up at once
(floor-modulo wrap), their cells read in the same occupancy cube. Prints
"lookup seconds faces", best of three passes, on one core, and the faces
that pass. Optional arguments: the texture side and the grid's cells
along x and z (the benchmark's smoke run passes smaller ones)."""
import os
import sys
import time

os.environ.setdefault("OMP_NUM_THREADS", "1")
import numpy as np

W, NX, NZ = (int(a) for a in sys.argv[1:4]) if len(sys.argv) == 4 else (2048, 500, 300)
x = np.arange(W)
X, Y = np.meshgrid(x, x)
tex = np.stack([(X // 64 * 37) % 256, (Y // 64 * 59) % 256, ((X // 64 + Y // 64) * 23) % 256], axis=-1).astype(np.int32)

# Corners of the grid's faces: cell (i, j) gives (p00, p11, p01) and (p00, p10, p11).
i, j = np.meshgrid(np.arange(NX), np.arange(NZ))
i, j = i.reshape(-1), j.reshape(-1)
def uv(a, b):
    return np.stack([(a / NX).astype(np.float32), (b / NZ).astype(np.float32)], axis=-1)
p00, p10, p11, p01 = uv(i, j), uv(i + 1, j), uv(i + 1, j + 1), uv(i, j + 1)
c0 = np.stack([p00, p00], axis=1).reshape(-1, 2)
c1 = np.stack([p11, p10], axis=1).reshape(-1, 2)
c2 = np.stack([p01, p11], axis=1).reshape(-1, 2)

n = 24
cube = np.zeros(n * n * n, dtype=bool)
for r, g, b in [(0, 0, 0), (37, 59, 46), (74, 118, 92)]:
    cube[r * (n - 1) // 255 + n * (g * (n - 1) // 255 + n * (b * (n - 1) // 255))] = True

s = np.arange(4, dtype=np.float32) / np.float32(3)
A, B = np.meshgrid(s, s, indexing="ij")
A, B = A.reshape(-1), B.reshape(-1)

best = 1e9
for _ in range(3):
    t = time.perf_counter()
    u = c0[:, None, :] + A[None, :, None] * (c1 - c0)[:, None, :] + (A * B)[None, :, None] * (c2 - c1)[:, None, :]
    col = np.floor(u[..., 0].astype(np.float64) * W).astype(np.int64) % W
    row = np.floor(u[..., 1].astype(np.float64) * W).astype(np.int64) % W
    px = tex[row, col]
    cell = px[..., 0] * (n - 1) // 255 + n * (px[..., 1] * (n - 1) // 255 + n * (px[..., 2] * (n - 1) // 255))
    passes = cube[cell].any(axis=1)
    best = min(best, time.perf_counter() - t)
print("lookup %.6f %d" % (best, int(passes.sum())))
