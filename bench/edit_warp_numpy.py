#!/usr/bin/env python3
"""The peer of bench_edit_warp in numpy on one core: N points (float32)
warped along a closed curve of 37 points with the parameter from y, all
vectorised: the range, the parameter, the segment search over the running
sums (searchsorted), the per-point frame and the rebuild. Prints "warp
seconds", best of 5. With "check IN OUT" it warps the points of IN instead
(float32 x y z each) and writes them to OUT, for the benchmark to compare
with its own warp."""
import os
import sys
import time

for var in ("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ.setdefault(var, "1")
import numpy as np

check = len(sys.argv) == 4 and sys.argv[1] == "check"
if check:
    pts = np.fromfile(sys.argv[2], dtype=np.float32).reshape(-1, 3)
else:
    n = int(sys.argv[1])
    rng = np.random.default_rng(3)
    pts = rng.uniform(-1, 1, (n, 3)).astype(np.float32)
a = np.arange(37, dtype=np.float32) * np.float32(np.pi / 18)
curve = np.stack([8 * np.cos(a), np.zeros_like(a), 8 * np.sin(a)], axis=1).astype(np.float32)


def base(d):
    u = np.stack([d[:, 0] * d[:, 1], d[:, 1] * d[:, 1] - 1, d[:, 2] * d[:, 1]], axis=1)
    ul = np.linalg.norm(u, axis=1, keepdims=True)
    u = np.where(ul > 0, u / np.where(ul > 0, ul, 1), u)
    flat = np.abs(d[:, 1]) > 1 - 1e-5
    u[flat] = np.stack([np.where(d[flat, 1] >= 0, -1.0, 1.0), np.zeros(flat.sum()), np.zeros(flat.sum())], axis=1)
    w = np.cross(d, u)
    wl = np.linalg.norm(w, axis=1, keepdims=True)
    return u, np.where(wl > 0, w / np.where(wl > 0, wl, 1), w)


def warp():
    nxt = np.roll(curve, -1, axis=0)
    sums = np.concatenate([[0], np.cumsum(np.linalg.norm(nxt - curve, axis=1))]).astype(np.float32)
    y = pts[:, 1]
    lo, hi = y.min() - np.float32(0.01), y.max() + np.float32(0.01)
    t = (y - lo) / (hi - lo)
    i = np.searchsorted(sums[1:], sums[-1] * t, side="right")
    none = i >= len(curve)
    i = np.minimum(i, len(curve) - 1)
    M = np.where(none[:, None], 0, curve[i])
    N = np.where(none[:, None], 0, nxt[i])
    d = N - M
    dl = np.linalg.norm(d, axis=1, keepdims=True)
    d = np.where(dl > 0, d / np.where(dl > 0, dl, 1), d)
    e0, e1 = base(d)
    s = np.where(none, 0, sums[i] / sums[-1]) * (hi - lo) + lo
    g = curve.mean(axis=0)
    return (M - g) + pts[:, 0:1] * e0 + (pts[:, 1:2] - s[:, None]) * e1 + pts[:, 2:3] * d


if check:
    warp().astype(np.float32).tofile(sys.argv[3])
    sys.exit(0)
b = 1e9
for _ in range(5):
    s0 = time.perf_counter()
    warp()
    b = min(b, time.perf_counter() - s0)
print("warp", b)
