#!/usr/bin/env python3
"""The work of bench_potential_grid in numpy: one field-grid step of 64
centres over a 128^3 grid as broadcast sums over points and centres (in
blocks of points, so the point x centre arrays fit in memory), and the
stable argsort of 65,536 view depths. Prints "name seconds", best of a few
passes. With "check IN OUT" it steps the points of IN instead (a file of
float32s: side, S, dt, A, B, the centre count, centres and weights, then
the points) and writes the stepped points to OUT, for the benchmark to
compare with its own step."""
import sys
import time

import numpy as np

BLOCK = 1 << 15
if len(sys.argv) == 4 and sys.argv[1] == "check":
    raw = np.fromfile(sys.argv[2], dtype=np.float32)
    side, S, dt = int(raw[0]), raw[1], raw[2]
    A, B, count = raw[3:6], raw[6:9], int(raw[9])
    cen = raw[10:10 + 3 * count].reshape(count, 3)
    w = raw[10 + 3 * count:10 + 4 * count]
    pts = raw[10 + 4 * count:].reshape(-1, 3)
    odd = (np.arange(len(pts)) % side) % 2 == 1
else:
    rng = np.random.default_rng(3)
    S = np.float32(300.0)
    pts = rng.uniform(-300, 300, (128 ** 3, 3)).astype(np.float32)
    cen = rng.uniform(-300, 300, (64, 3)).astype(np.float32)
    w = rng.uniform(-50, 150, 64).astype(np.float32)
    A = np.array([3, -4, 8], dtype=np.float32)
    B = np.array([-6, 1, 7], dtype=np.float32)
    odd = (np.arange(128 ** 3) % 128) % 2 == 1
    dt = np.float32(0.25)


def step(p):
    out = np.empty_like(p)
    for s in range(0, len(p), BLOCK):
        q = p[s:s + BLOCK]
        d = q[:, None, :] - cen[None, :, :]
        l2 = (d * d).sum(axis=2)
        pot = (w / np.sqrt(l2)).sum(axis=1)
        g = ((2 * w / (l2 * l2))[:, :, None] * d).sum(axis=1)
        n = g / np.linalg.norm(g, axis=1)[:, None]
        a = np.where(odd[s:s + BLOCK, None], A, B)
        v = np.cross(a, n)
        N = 100 / np.linalg.norm(q, axis=1)
        D = 10 * pot
        x, y, z = q[:, 0], q[:, 1], q[:, 2]
        m = np.stack([x + dt * (D * v[:, 0] - N * y), y + 10 + dt * (D * v[:, 1] + N * x),
                      z + dt * (D * v[:, 2] - N * z)], axis=1)
        out[s:s + BLOCK] = np.where(m > S, m - 2 * S, np.where(m < -S, m + 2 * S, m))
    return out


def best(f, passes):
    t = 1e9
    for _ in range(passes):
        a = time.perf_counter()
        f()
        t = min(t, time.perf_counter() - a)
    return t


if len(sys.argv) == 4:
    step(pts).astype(np.float32).tofile(sys.argv[3])
    sys.exit(0)
print("iblissCalc", best(lambda: step(pts), 2))
depths = rng.uniform(0.1, 500, 65536).astype(np.float32)
print("quickballSort", best(lambda: np.argsort(depths, kind="stable"), 50))
