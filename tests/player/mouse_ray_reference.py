#!/usr/bin/env python3
"""Unprojects window pixels with numpy: the inverse of the view times the
projection (points as row vectors, depth 0 to 1) takes two depths of each
pixel back to the world, and their difference is the ray's direction.
  mouse_ray_reference.py 'view[16]' 'proj[16]' W H x0 y0 x1 y1 ...
Prints one line a pixel: the unit direction."""
import sys

import numpy as np

V = np.array([float(t) for t in sys.argv[1].split()], dtype=np.float64).reshape(4, 4)
P = np.array([float(t) for t in sys.argv[2].split()], dtype=np.float64).reshape(4, 4)
W, H = float(sys.argv[3]), float(sys.argv[4])
inv = np.linalg.inv(V @ P)
px = [float(t) for t in sys.argv[5:]]
for x, y in zip(px[0::2], px[1::2]):
    ndc = (2 * x / W - 1, 1 - 2 * y / H)
    ends = []
    for z in (0.2, 0.9):
        p = np.array([ndc[0], ndc[1], z, 1.0]) @ inv
        ends.append(p[:3] / p[3])
    d = ends[1] - ends[0]
    d /= np.linalg.norm(d)
    print("%.9g %.9g %.9g" % tuple(d))
