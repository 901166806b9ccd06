#!/usr/bin/env python3
"""Reference numbers for the selection-box, duplicate-face, mirror and tone
tests: numpy and scipy over a file of numbers the test writes.

  poly FILE     lines "a3 a2 a1 a0 value": numpy polyval with the t^4 term,
                clamped, back to 0..255
  wrap FILE     lines "v lo hi": numpy fmod formula of the vertical wrap
  mirror FILE   first line "axis tolerance", then "x y z selected": the
                unselected points within the tolerance of a mirrored
                selected point (cKDTree), sorted
  unique FILE   lines "i j k": the number of faces and of distinct sorted
                index triples
  lstsq FILE    lines "x y z": the normal (a, b, -1) normalised of the
                least-squares plane z = a x + b y + c
  bounds FILE   lines "x y z": the minimum and the maximum of each
                coordinate, then their middle
"""
import sys

import numpy as np


def rows(path):
    with open(path) as f:
        return [list(map(float, line.split())) for line in f if line.strip()]


def main():
    mode, path = sys.argv[1], sys.argv[2]
    if mode == "poly":
        out = []
        for a3, a2, a1, a0, v in rows(path):
            t = np.float32(v) * np.float32(0.003921569)
            f = np.polyval(np.array([1, a3, a2, a1, a0], dtype=np.float32), t)
            f = max(float(f), 0.0)
            out.append(255 if f > 1 else int(np.trunc(np.float32(f) * np.float32(255))))
        print(" ".join(map(str, out)))
    elif mode == "wrap":
        out = []
        for v, lo, hi in rows(path):
            v, lo, hi = np.float32(v), np.float32(lo), np.float32(hi)
            w = (np.maximum(np.fmod(v * hi, hi), lo) - lo) * (np.float32(1) / (hi - lo))
            out.append(repr(float(w)))
        print(" ".join(out))
    elif mode == "mirror":
        from scipy.spatial import cKDTree
        data = rows(path)
        axis, tol = int(data[0][0]), data[0][1]
        pts = np.array([r[:3] for r in data[1:]])
        sel = np.array([r[3] != 0 for r in data[1:]])
        mirrored = pts[sel].copy()
        mirrored[:, axis] *= -1
        tree = cKDTree(pts)
        found = set()
        for hits in tree.query_ball_point(mirrored, tol * (1 - 1e-6)):
            found.update(h for h in hits if not sel[h])
        print(" ".join(map(str, sorted(found))))
    elif mode == "unique":
        tri = np.array(rows(path), dtype=np.int64).reshape(-1, 3)
        print(len(tri), len(np.unique(np.sort(tri, axis=1), axis=0)))
    elif mode == "lstsq":
        p = np.array(rows(path))
        A = np.c_[p[:, 0], p[:, 1], np.ones(len(p))]
        (a, b, _), *_ = np.linalg.lstsq(A, p[:, 2], rcond=None)
        n = np.array([a, b, -1.0])
        print(" ".join(repr(x) for x in n / np.linalg.norm(n)))
    elif mode == "bounds":
        p = np.array(rows(path), dtype=np.float32).reshape(-1, 3)
        lo, hi = p.min(axis=0), p.max(axis=0)
        mid = (lo + hi) * np.float32(0.5)
        print(" ".join(repr(float(x)) for x in np.concatenate([lo, hi, mid])))


if __name__ == "__main__":
    main()
