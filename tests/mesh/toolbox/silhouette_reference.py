"""Silhouette edges of a mesh for a light, with numpy.

Input file: "nv nf kind lx ly lz" (kind 1: a point light at l, 2: the
direction l), nv lines of a vertex position, nf lines of three corner
numbers and the face normal. Every undirected edge is taken once; its
faces are those holding it either way, the first one first. An edge is a
silhouette edge when the first face and the other (the reverse of the
first's normal where there is none) face the light differently: the
product of their dot products with the light direction (from the light to
the edge's midpoint, unit) is negative. Prints one line per silhouette edge,
its two end positions, starting from the lit face's side, and 1 (0 for
an edge within rounding of edge-on, which may go either way).
"""
import sys

import numpy as np

with open(sys.argv[1]) as f:
    head = f.readline().split()
    nv, nf, kind = int(head[0]), int(head[1]), int(head[2])
    light = np.array([float(t) for t in head[3:6]], dtype=np.float32)
    pos = np.array([[float(t) for t in f.readline().split()] for _ in range(nv)], dtype=np.float32)
    faces, normals = [], []
    for _ in range(nf):
        v = f.readline().split()
        faces.append([int(t) for t in v[0:3]])
        normals.append([float(t) for t in v[3:6]])
normals = np.array(normals, dtype=np.float32)

order, faces_of = [], {}
for i, (a, b, c) in enumerate(faces):
    for p, q in ((a, b), (b, c), (c, a)):
        key = (min(p, q), max(p, q))
        if key not in faces_of:
            faces_of[key] = [(p, q)]
            order.append(key)
        faces_of[key].append(i)

for key in order:
    (a, b), first, rest = faces_of[key][0], faces_of[key][1], faces_of[key][2:]
    n1 = normals[first]
    n2 = normals[rest[-1]] if rest else -n1
    if kind == 1:
        d = (pos[a] + pos[b]) * np.float32(0.5) - light
        d = d / np.linalg.norm(d)
    else:
        d = light
    d1, d2 = float(np.dot(n1, d)), float(np.dot(n2, d))
    # An edge within rounding of edge-on is printed with the mark 0: either
    # answer is right for it.
    borderline = abs(d1 * d2) < 1e-5
    if d1 * d2 < 0 or borderline:
        f, s = (a, b) if d1 >= 0 else (b, a)
        print(" ".join("%.7g" % x for x in list(pos[f]) + list(pos[s])), 0 if borderline else 1)
