#!/usr/bin/env python3
"""Reference numbers for the depth-grid tests.

depth_peers.py correlate IN OUT KIND RADIUS  -- IN holds "w h" then w*h
    floats row by row; OUT gets the w*h averages: KIND "wrap" is the squared
    cone with wrapped edges, "clip" the linear cone divided by the in-grid
    weights.
depth_peers.py correlate32 IN OUT KIND RADIUS  -- the same in binary: IN
    holds w and h as int32 then w*h float32, OUT gets w*h float64 (large
    grids, where reading and writing text took longer than the averages).
depth_peers.py sphere IN AXIS  -- IN holds x y z per line; prints u v per line
    from arcsin and arctan2.
"""
import sys

import numpy as np


def cone(radius, squared):
    k = np.arange(-radius, radius + 1, dtype=np.float64) / radius
    d = np.sqrt(k[None, :] ** 2 + k[:, None] ** 2)
    w = 1.0 - 0.70710677 * d
    return 8.0 * w * w if squared else w


def read_text(src):
    vals = np.array(open(src).read().split(), dtype=np.float64)
    w, h = int(vals[0]), int(vals[1])
    return vals[2:].reshape(h, w)


def read_binary(src):
    raw = open(src, "rb").read()
    w, h = (int(v) for v in np.frombuffer(raw[:8], dtype=np.int32))
    return np.frombuffer(raw[8:], dtype=np.float32).astype(np.float64).reshape(h, w)


def correlate(grid, kind, radius):
    from scipy import ndimage

    if kind == "wrap":
        k = cone(radius, True)
        out = ndimage.correlate(grid, k, mode="wrap") / k.sum()
    else:
        k = cone(radius, False)
        num = ndimage.correlate(grid, k, mode="constant", cval=0.0)
        den = ndimage.correlate(np.ones_like(grid), k, mode="constant", cval=0.0)
        out = num / den
    return out


def sphere(src, axis):
    p = np.loadtxt(src, dtype=np.float64).reshape(-1, 3)
    order = {0: (2, 1, 0), 1: (0, 2, 1), 2: (1, 0, 2)}[axis]
    P, Q, R = p[:, order[0]], p[:, order[1]], p[:, order[2]]
    n = np.sqrt((p * p).sum(axis=1))
    u = np.arcsin(Q / n) / np.pi + 0.5
    lam = np.mod(np.arctan2(P, R), 2 * np.pi)
    for a, b in zip(u, lam / (2 * np.pi)):
        print("%.9g %.9g" % (a, b))


if __name__ == "__main__":
    if sys.argv[1] == "correlate":
        out = correlate(read_text(sys.argv[2]), sys.argv[4], int(sys.argv[5]))
        np.savetxt(sys.argv[3], out.ravel(), fmt="%.9g")
    elif sys.argv[1] == "correlate32":
        out = correlate(read_binary(sys.argv[2]), sys.argv[4], int(sys.argv[5]))
        out.astype(np.float64).tofile(sys.argv[3])
    elif sys.argv[1] == "sphere":
        sphere(sys.argv[2], int(sys.argv[3]))
