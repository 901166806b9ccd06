#!/usr/bin/env python3
"""Reference numbers for the depth-grid tests.

depth_peers.py correlate IN OUT KIND RADIUS  -- IN holds "w h" then w*h
    floats row by row; OUT gets the w*h averages: KIND "wrap" is the squared
    cone with wrapped edges, "clip" the linear cone divided by the in-grid
    weights.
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


def correlate(src, dst, kind, radius):
    from scipy import ndimage

    vals = np.array(open(src).read().split(), dtype=np.float64)
    w, h = int(vals[0]), int(vals[1])
    grid = vals[2:].reshape(h, w)
    if kind == "wrap":
        k = cone(radius, True)
        out = ndimage.correlate(grid, k, mode="wrap") / k.sum()
    else:
        k = cone(radius, False)
        num = ndimage.correlate(grid, k, mode="constant", cval=0.0)
        den = ndimage.correlate(np.ones_like(grid), k, mode="constant", cval=0.0)
        out = num / den
    np.savetxt(dst, out.ravel(), fmt="%.9g")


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
        correlate(sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5]))
    elif sys.argv[1] == "sphere":
        sphere(sys.argv[2], int(sys.argv[3]))
