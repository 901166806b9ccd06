#!/usr/bin/env python3
# Reference for the warp along a closed curve. Reads lines
#   axis npoints x y z ... nvertices x y z ...
# and prints, per case, the warped positions, one vertex per line. The
# parametrisation (range, parameter, running sums, segment search) runs in
# float32 with the sums accumulated one segment at a time, as the engine's
# walk does, so that a vertex lands on the same segment; the frame and the
# rebuild are float64.
import sys

import numpy as np

f32 = np.float32
SMALLF = 0.00001
SMALLF3 = f32(0.01)


def base(n, k):
    # The engine's base vectors of a direction: u from the direction's y,
    # w = n x u; each normalised (a zero vector stays zero).
    length = np.linalg.norm(n)
    if length > 0:
        n = n / length
    if abs(n[1]) > 1.0 - SMALLF:
        u = np.array([-1.0 if n[1] >= 0 else 1.0, 0.0, 0.0])
    else:
        u = np.array([n[0] * n[1], n[1] * n[1] - 1.0, n[2] * n[1]])
        ul = np.linalg.norm(u)
        if ul > 0:
            u = u / ul
    if k == 0:
        return u
    w = np.cross(n, u)
    wl = np.linalg.norm(w)
    return w / wl if wl > 0 else w


def warp(axis, points, verts):
    count = len(points)
    nxt = np.roll(points, -1, axis=0)
    seg = np.sqrt(np.sum((nxt - points).astype(f32) ** 2, axis=1, dtype=f32)).astype(f32)
    sums = np.concatenate([[f32(0)], np.cumsum(seg, dtype=f32)]).astype(f32)
    length = sums[-1]
    coord = verts[:, axis].astype(f32)
    lo = f32(coord.min() - SMALLF3)
    hi = f32(coord.max() + SMALLF3)
    rng = f32(hi - lo)
    centre = points.astype(np.float64).mean(axis=0)
    out = []
    for v, c in zip(verts, coord):
        t = f32((c - lo) / rng)
        target = f32(length * t)
        idx = np.nonzero(sums[1:] > target)[0]
        if len(idx) == 0:
            M = N = np.zeros(3)
            weight = 0.0
        else:
            i = int(idx[0])
            M = points[i].astype(np.float64)
            N = points[(i + 1) % count].astype(np.float64)
            weight = float(sums[i]) / float(length)
        d = N - M
        dl = np.linalg.norm(d)
        if dl > 0:
            d = d / dl
        e0, e1 = base(d, 0), base(d, 1)
        s = weight * float(rng) + float(lo)
        p = v.astype(np.float64)
        out.append((M - centre) + p[0] * e0 + (p[1] - s) * e1 + p[2] * d)
    return out


for line in sys.stdin:
    vals = line.split()
    if not vals:
        continue
    axis, n = int(vals[0]), int(vals[1])
    pts = np.array([float(x) for x in vals[2:2 + 3 * n]], dtype=f32).reshape(n, 3)
    rest = vals[2 + 3 * n:]
    m = int(rest[0])
    verts = np.array([float(x) for x in rest[1:1 + 3 * m]], dtype=f32).reshape(m, 3)
    for p in warp(axis, pts, verts):
        print("%.9g %.9g %.9g" % (p[0], p[1], p[2]))
