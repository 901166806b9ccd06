#!/usr/bin/env python3
"""Heights of the quarter grid in float32, from the bands and the warp:
  quarter_reference.py points.txt
points.txt: the sixteen heights (rows 0..3, columns x y z w), mini.x,
mini.z, bound.x, bound.z on the first line, then one "x z keof" line a
point. Prints one line a point: the plain height and the warped height.
The warp uses the fast parabola sine: t = x / pi in half periods, the
parabola over the fraction of t, its sign turned on odd half periods."""
import sys

import numpy as np

f32 = np.float32
lines = open(sys.argv[1]).read().split("\n")
head = [f32(v) for v in lines[0].split()]
rows = np.array(head[:16], dtype=np.float32).reshape(4, 4)
mini_x, mini_z, bound_x, bound_z = head[16:20]
pts = np.array([[float(v) for v in l.split()] for l in lines[1:] if l.strip()], dtype=np.float32)
x, z, keof = pts[:, 0], pts[:, 1], pts[:, 2]


def band(u):
    i = np.where(u < f32(0.333), 0, np.where(u < f32(0.666), 1, 2))
    s = np.minimum(np.maximum(f32(3.003003) * u - i.astype(np.float32), f32(0)), f32(1))
    return i, s.astype(np.float32)


def fast_sine(a):
    t = (a * f32(0.31830987)).astype(np.float32)
    n = np.trunc(t).astype(np.int64)
    fr = (t - np.trunc(t)).astype(np.float32)
    b = (fr * f32(3.1415927)).astype(np.float32)
    y = ((np.abs(b) * f32(-0.4052847) + f32(1.2732395)) * b).astype(np.float32)
    return np.where(n & 1, -y, y).astype(np.float32)


def height(u, w, k=None):
    i, s = band(u)
    j, r = band(w)
    if k is not None:
        r = (r - k * fast_sine(f32(6.2831855) * r)).astype(np.float32)
        s = (s - k * fast_sine(f32(6.2831855) * s)).astype(np.float32)
    A, B = rows[j], rows[j + 1]
    idx = np.arange(len(u))
    left = A[idx, i] + (B[idx, i] - A[idx, i]) * r
    right = A[idx, i + 1] + (B[idx, i + 1] - A[idx, i + 1]) * r
    return (left + (right - left) * s).astype(np.float32)


u = ((x - mini_x) / bound_x).astype(np.float32)
w = ((z - mini_z) / bound_z).astype(np.float32)
plain, warped = height(u, w), height(u, w, keof)
sys.stdout.write("".join("%.9g %.9g\n" % (a, b) for a, b in zip(plain, warped)))
