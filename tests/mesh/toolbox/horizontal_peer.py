"""Reference tilt of face groups about their texture-top ends (numpy).

  horizontal_peer.py FILE

FILE: a first line "top_only", then "v x y z map_v" per vertex and
"f a b c selected" per face, in array order. The groups are the connected
sets of selected faces (faces joined across an edge whose ends coincide).
Each group's normal is the winding normal of its last face, right-handed on
(p2 - p0, p1 - p0); its low and top ends are the means of its vertices with
v below 0.06 and above 0.94 (the vertices of its selected faces, each vertex
in the group of the last selected face using it). Every such vertex (with
top_only, only the top ones) turns about the top end by -acos(D . N) / 2
about the unit D x N, D the unit direction from top end to low end, the
axis (1, 0, 0) when D . N exceeds 0.9 or D x N vanishes. Prints one line
"x y z" per vertex.
"""
import sys

import numpy as np


def rotation(axis, angle):
    # Rodrigues: a right-handed turn of column vectors.
    x, y, z = axis
    k, s = np.cos(angle), np.sin(angle)
    K = 1 - k
    return np.array([[k + x * x * K, x * y * K - z * s, x * z * K + y * s],
                     [x * y * K + z * s, k + y * y * K, y * z * K - x * s],
                     [x * z * K - y * s, y * z * K + x * s, k + z * z * K]])


def main(path):
    lines = open(path).read().split("\n")
    top_only = int(lines[0])
    p, v, faces = [], [], []
    for line in lines[1:]:
        w = line.split()
        if not w:
            continue
        if w[0] == "v":
            p.append([float(t) for t in w[1:4]])
            v.append(float(w[4]))
        else:
            faces.append([int(t) for t in w[1:5]])
    p = np.array(p, dtype=np.float64)
    v = np.array(v)
    # Union-find of the selected faces across edges with coincident ends.
    parent = list(range(len(faces)))

    def find(a):
        while parent[a] != a:
            parent[a] = parent[parent[a]]
            a = parent[a]
        return a

    edges = {}
    for i, f in enumerate(faces):
        if not f[3]:
            continue
        for k in range(3):
            a, b = tuple(p[f[k]]), tuple(p[f[(k + 1) % 3]])
            key = (min(a, b), max(a, b))
            if key in edges:
                parent[find(i)] = find(edges[key])
            else:
                edges[key] = i
    group_normal = {}
    mark = [-1] * len(p)
    for i, f in enumerate(faces):
        if not f[3]:
            continue
        g = find(i)
        a, b, c = p[f[0]], p[f[1]], p[f[2]]
        n = np.cross(c - a, b - a)
        group_normal[g] = n / np.linalg.norm(n)
        for k in range(3):
            mark[f[k]] = g
    low, top = {}, {}
    for i, g in enumerate(mark):
        if g < 0:
            continue
        if v[i] < 0.06:
            low.setdefault(g, []).append(p[i])
        if v[i] > 0.94:
            top.setdefault(g, []).append(p[i])
    out = p.copy()
    for i, g in enumerate(mark):
        if g < 0 or (top_only and not v[i] > 0.94):
            continue
        L = np.mean(low[g], axis=0) if g in low else np.zeros(3)
        T = np.mean(top[g], axis=0) if g in top else np.zeros(3)
        N = group_normal[g]
        D = L - T
        D = D / np.linalg.norm(D) if np.linalg.norm(D) > 1e-3 else np.array([0.0, 1.0, 0.0])
        c = float(D @ N)
        axis = np.cross(D, N)
        if c > 0.9 or np.linalg.norm(axis) <= 1e-5:
            axis = np.array([1.0, 0.0, 0.0])
        axis = axis / np.linalg.norm(axis)
        R = rotation(axis, -np.arccos(np.clip(c, -1, 1)) / 2)
        out[i] = T + R @ (p[i] - T)
    for q in out:
        print("%.9g %.9g %.9g" % tuple(q))


if __name__ == "__main__":
    main(sys.argv[1])
