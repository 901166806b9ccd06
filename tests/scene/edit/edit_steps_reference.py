#!/usr/bin/env python3
# Reference for the step words in vertex mode, with the transforms of
# edit_transforms_reference.py (float64 numpy, row vectors p' = p M).
# Reads lines "code fast rx ry rz n x y z tag ..." (code 0..11 for TPOSX ..
# RNEGZ, fast 1 for "++") and prints the vertices after the step, one per
# line. Moves: v = axis x (-sign, or -0.05 sign), taken into the object's
# frame through the inverse of its rotation, a quarter of it added to each
# tagged vertex. Turns: the tagged vertices about their mean by 10 or 1
# degrees x sign about the axis.
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from edit_transforms_reference import axis_angle, euler  # noqa: E402

DEG = 0.017453294

for line in sys.stdin:
    v = line.split()
    if not v:
        continue
    code, fast = int(v[0]), int(v[1])
    rot = [float(x) for x in v[2:5]]
    n = int(v[5])
    rows = np.array([float(x) for x in v[6:6 + 4 * n]]).reshape(n, 4)
    p, tagged = rows[:, :3].copy(), rows[:, 3] != 0
    k = code % 6
    axis = np.eye(3)[k // 2]
    sign = 1.0 if k % 2 == 0 else -1.0
    if code < 6:
        step = axis * (-sign if fast else -0.05 * sign)
        local = step @ np.linalg.inv(euler(*rot))
        p[tagged] += local / 4.0
    else:
        deg = 10.0 if fast else 1.0
        m = p[tagged].mean(axis=0)
        p[tagged] = (p[tagged] - m) @ axis_angle(axis, deg * sign * DEG) + m
    for q in p:
        print("%.9g %.9g %.9g" % tuple(q))
