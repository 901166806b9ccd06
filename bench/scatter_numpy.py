"""numpy's vectorised grass placement, the peer of the scatter benchmark.

  scatter_numpy.py FILE   the file holds "F B", then F lines of a ground
                          triangle (9 numbers), then B lines of a box
                          (min x, max x, min z, max z); the factors of the
                          running count on the first line after them.
Prints the best time in seconds of five runs of: the face areas, the
running count, the under-box test of the face centroids (every face
against every box, in chunks), the blade places and normals, and the 16
corners of each blade's two double-sided quads.
"""
import sys
import time

import numpy as np


def place(tri, boxes, factor, seed):
    v0, v1, v2 = tri[:, 0:3], tri[:, 3:6], tri[:, 6:9]
    e1, e2 = v1 - v0, v2 - v0
    area = np.linalg.norm(np.cross(e1, e2), axis=1) * factor
    running = np.cumsum(area, dtype=np.float32)
    k = np.diff(np.concatenate(([0], np.floor(running).astype(np.int64))))
    centroid = (v0 + v1 + v2) / 3
    under = np.zeros(len(tri), dtype=bool)
    for s in range(0, len(tri), 4096):
        c = centroid[s:s + 4096]
        inside = ((boxes[:, 0][None, :] < c[:, 0:1]) & (c[:, 0:1] < boxes[:, 1][None, :]) &
                  (boxes[:, 2][None, :] < c[:, 2:3]) & (c[:, 2:3] < boxes[:, 3][None, :]))
        under[s:s + 4096] = inside.any(axis=1)
    face = np.repeat(np.arange(len(tri)), k)
    rng = np.random.default_rng(seed)
    r = rng.integers(0, 32768, size=(len(face), 3))
    keep = ~under[face] | (r[:, 2] % 1000 > 500)
    face, r = face[keep], r[keep]
    u = (r[:, 0] % 10000) * 0.0001
    v = (1 - u) * (r[:, 1] % 10000) * 0.0001
    p = v0[face] + u[:, None] * e1[face] + v[:, None] * e2[face]
    n = np.cross(e1[face], e2[face])
    n /= np.linalg.norm(n, axis=1)[:, None]
    t1 = np.cross(n, np.array([1.0, 0, 0]))
    t1 /= np.linalg.norm(t1, axis=1)[:, None]
    t2 = np.cross(n, t1)
    top = n * 0.5
    corners = []
    for t in (t1, t2):
        for w in (0.05, 0.06):
            corners += [p + w * t, p - w * t, p - w * t + top, p + w * t + top]
    return np.stack(corners, axis=1)


def main():
    with open(sys.argv[1]) as f:
        nf, nb = map(int, f.readline().split())
        data = np.loadtxt(f, dtype=np.float32, max_rows=nf)
    boxes = np.loadtxt(sys.argv[1], dtype=np.float32, skiprows=1 + nf, max_rows=nb)
    factor = np.float32(float(open(sys.argv[1]).read().split()[-1]))
    best = 1e9
    for run in range(5):
        t = time.perf_counter()
        place(data, boxes, factor, run)
        best = min(best, time.perf_counter() - t)
    print(best)


main()
