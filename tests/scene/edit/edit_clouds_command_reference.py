#!/usr/bin/env python3
# Reference for the CLOUDS command: the height map filled by the midpoint
# displacement of edit_clouds_reference.py from the LCG source
# (x = x * 214013 + 2531011, output (x >> 16) & 0x7FFF) after `skip`
# discarded draws, mirrored and contrasted as the command does, then the
# kept cells as quads of four vertices, recentred on their box. Reads lines
# "w h lo hi skip mirror contrast" and prints, per case, the vertex count
# and then each vertex "x y z".
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from edit_clouds_reference import Source, clouds  # noqa: E402


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def command(w, h, lo, hi, skip, mirror, contrast):
    src = Source()
    for _ in range(max(skip, 0)):
        src.next()
    g = [0] * (w * h)
    clouds(g, w, src, 0, 0, w - 1, h - 1)
    if mirror and w >= 2:
        for x in range(w // 2):
            for y in range(h // 2):
                v = g[y * w + x]
                g[y * w + (w - 1 - x)] = v
                g[(h - 1 - y) * w + x] = v
                g[(h - 1 - y) * w + (w - 1 - x)] = v
    if contrast:
        mid = trunc_div(lo + hi, 2)
        out = []
        for v in g:
            r = 0
            if lo < v < hi:
                r = trunc_div((v - lo) * 255, mid - lo) if v < mid else 255 - trunc_div((v - mid) * 255, hi - mid)
            out.append(r & 0xFF)
        g = out
    at = lambda x, y: g[y * w + x]
    verts = []
    for x in range(w - 1):
        for y in range(h - 1):
            if not (at(x + 1, y + 1) or at(x, y + 1) or at(x, y)):
                continue
            for (i, j) in ((x, y), (x + 1, y), (x + 1, y + 1), (x, y + 1)):
                verts.append([float(i), -at(i, j) / 32.0, float(j)])
    if verts:
        lo_b = [min(v[k] for v in verts) for k in range(3)]
        hi_b = [max(v[k] for v in verts) for k in range(3)]
        c = [(lo_b[k] + hi_b[k]) / 2 for k in range(3)]
        verts = [[v[k] - c[k] for k in range(3)] for v in verts]
    return verts


for line in sys.stdin:
    n = [int(t) for t in line.split()]
    if not n:
        continue
    verts = command(*n)
    print(len(verts))
    for v in verts:
        print("%.9g %.9g %.9g" % tuple(v))
