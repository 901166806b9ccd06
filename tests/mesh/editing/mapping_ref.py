"""numpy reference of the projection mappings and the chart check.

"project <mode> <file>": the file holds one line "x y z cx cy cz" per vertex
(stored and calculated positions), three vertices per face in order (a
triangle soup), and a last line "mini maxi" of six numbers for the box
mode. Prints "u v" per vertex for mode sphere, cylinder, cylortho or box.

"affine <file>": blocks "group <n>" then lines "x0 y0 z0 x1 y1 z1 x2 y2 z2 u0
v0 u1 v1 u2 v2"; prints per group the largest relative spread of the ratio
of mapped area to 3D area.
"""
import sys

import numpy as np


def lon(a, b):
    return np.mod(np.arctan2(a, b), 2 * np.pi) / (2 * np.pi)


def seam(u):
    u = u.reshape(-1, 3).copy()
    hi = (u > 0.85).any(axis=1)
    for f in range(u.shape[0]):
        if hi[f]:
            u[f][u[f] < 0.15] += 1
    return u.reshape(-1)


def project(mode, path):
    rows = [list(map(float, l.split())) for l in open(path) if l.strip()]
    box = np.array(rows[-1])
    a = np.array(rows[:-1])
    p, c = a[:, :3], a[:, 3:]
    x, y, z = p[:, 0], p[:, 1], p[:, 2]
    if mode == "sphere":
        r = np.linalg.norm(p, axis=1)
        u, v = seam(lon(x, z)), np.arcsin(np.clip(y / r, -1, 1)) / np.pi + 0.5
    elif mode == "cylinder":
        u, v = seam(lon(x, z)), (y - y.min()) / (y.max() - y.min())
    elif mode == "cylortho":
        ext = p.max(axis=0) - p.min(axis=0)
        k = 2 if ext[2] > ext[0] and ext[2] > ext[1] else (1 if ext[1] > ext[0] and ext[1] > ext[2] else 0)
        u = seam(lon(p[:, (k + 2) % 3], p[:, (k + 1) % 3]))
        v = (p[:, k] - p[:, k].min()) / (p[:, k].max() - p[:, k].min())
    else:
        mini, maxi = box[:3], box[3:]
        d = maxi - mini
        q = (c - mini) / d
        ad = np.abs(d)
        if ad[0] < ad[1] and ad[0] < ad[2]:
            u, v = q[:, 2], q[:, 1]
        elif ad[1] < ad[0] and ad[1] < ad[2]:
            u, v = q[:, 0], 1 - q[:, 2]
        elif ad[2] < ad[0] and ad[2] < ad[1]:
            u, v = q[:, 0], q[:, 1]
        else:
            u, v = q[:, 0], q[:, 2]
    for i in range(len(u)):
        print("%.9g %.9g" % (u[i], v[i]))


def affine(path):
    groups = {}
    cur = None
    for l in open(path):
        w = l.split()
        if not w:
            continue
        if w[0] == "group":
            cur = groups.setdefault(w[1], [])
        else:
            cur.append(list(map(float, w)))
    for n, rows in groups.items():
        t = np.array(rows)
        p0, p1, p2 = t[:, 0:3], t[:, 3:6], t[:, 6:9]
        a3 = 0.5 * np.linalg.norm(np.cross(p1 - p0, p2 - p0), axis=1)
        m0, m1, m2 = t[:, 9:11], t[:, 11:13], t[:, 13:15]
        e1, e2 = m1 - m0, m2 - m0
        a2 = 0.5 * (e1[:, 0] * e2[:, 1] - e1[:, 1] * e2[:, 0])
        ratio = a2 / a3
        print(n, (ratio.max() - ratio.min()) / max(abs(ratio).max(), 1e-30))


if sys.argv[1] == "project":
    project(sys.argv[2], sys.argv[3])
else:
    affine(sys.argv[2])
