#!/usr/bin/python3
"""Compares image outline meshes with skimage's find_contours, a line of
figures per file named, in their order.

Input file: "w h", w*h red bytes (row by row), "nv nf", nv pixel
positions (x, z), nf triangles. Prints: the largest distance from the mesh's
border edges to the contours, the largest distance from the contours to the
border, the mesh area, the covered pixel count (red >= 128) and the contour
length; all in pixels.
"""
import sys

import numpy as np
from scipy.spatial import cKDTree
from skimage import measure


def dense(points, spacing=0.25):
    out = []
    for a, b in zip(points[:-1], points[1:]):
        n = max(1, int(np.ceil(np.linalg.norm(b - a) / spacing)))
        for t in np.linspace(0, 1, n, endpoint=False):
            out.append(a + t * (b - a))
    out.append(points[-1])
    return np.array(out)


def compare(path):
    with open(path) as fh:
        words = fh.read().split()
    w, h = int(words[0]), int(words[1])
    at = 2
    red = np.array(words[at:at + w * h], dtype=float).reshape(h, w)
    at += w * h
    nv, nf = int(words[at]), int(words[at + 1])
    at += 2
    v = np.array(words[at:at + 2 * nv], dtype=float).reshape(-1, 2)
    at += 2 * nv
    f = np.array(words[at:at + 3 * nf], dtype=int).reshape(-1, 3)
    # Border edges: used once, counted by positions. Crossings found at a
    # corner make triangles of no area; they cover nothing and are skipped.
    a, b, c = v[f[:, 0]], v[f[:, 1]], v[f[:, 2]]
    doubled = (b[:, 0] - a[:, 0]) * (c[:, 1] - a[:, 1]) - (b[:, 1] - a[:, 1]) * (c[:, 0] - a[:, 0])
    uses = {}
    for tri in f[doubled != 0]:
        for k in range(3):
            a, b = tuple(v[tri[k]]), tuple(v[tri[(k + 1) % 3]])
            key = (min(a, b), max(a, b))
            uses[key] = uses.get(key, 0) + 1
    border = [np.array(k) for k, n in uses.items() if n == 1]
    ours = np.vstack([dense(np.array(e)) for e in border])
    contours = measure.find_contours(red, 127.5)
    theirs = np.vstack([dense(c[:, ::-1]) for c in contours])  # (row, col) to (x, z)
    d1 = cKDTree(theirs).query(ours)[0].max()
    d2 = cKDTree(ours).query(theirs)[0].max()
    area = np.abs(doubled).sum() / 2
    length = sum(np.linalg.norm(np.diff(c, axis=0), axis=1).sum() for c in contours)
    print(d1, d2, area, int((red >= 128).sum()), length)


def main():
    for path in sys.argv[1:]:
        compare(path)


main()
