#!/usr/bin/env python3
"""The peers of bench_cleaning on one core, best of three passes:
  flatten: the nearest border vertex within R of every inner vertex of the
           300 x 300 grid (scipy cKDTree, k = 1 with an upper bound);
  groups:  connected components over shared corners of the 20,000 boxes.
Prints "flatten seconds" and "groups seconds"."""
import os
import time

os.environ.setdefault("OMP_NUM_THREADS", "1")
import numpy as np
from scipy.sparse import coo_matrix
from scipy.sparse.csgraph import connected_components
from scipy.spatial import cKDTree


def best(f):
    b = 1e9
    for _ in range(3):
        t = time.perf_counter()
        f()
        b = min(b, time.perf_counter() - t)
    return b


n = 300
i, j = np.meshgrid(np.arange(n + 1), np.arange(n + 1))
pts = np.stack([i.ravel(), j.ravel()], axis=1).astype(np.float32)
edge = (i.ravel() == 0) | (i.ravel() == n) | (j.ravel() == 0) | (j.ravel() == n)
border, inner = pts[edge], pts[~edge]
R = 2.0 * 0.075 * np.sqrt(2.0 * n * n)


def flatten():
    tree = cKDTree(border)
    tree.query(inner, k=1, distance_upper_bound=R)


print("flatten %.6f" % best(flatten))

boxes = 20000
faces = np.array([[0, 2, 3], [0, 3, 1], [4, 5, 7], [4, 7, 6], [0, 4, 6], [0, 6, 2],
                  [1, 3, 7], [1, 7, 5], [0, 1, 5], [0, 5, 4], [2, 6, 7], [2, 7, 3]])
all_faces = (faces[None, :, :] + 8 * np.arange(boxes)[:, None, None]).reshape(-1, 3)


def groups():
    nf = len(all_faces)
    rows = np.repeat(np.arange(nf), 3)
    cols = all_faces.ravel() + nf
    g = coo_matrix((np.ones(len(rows)), (rows, cols)), shape=(nf + 8 * boxes, nf + 8 * boxes))
    connected_components(g, directed=False)


print("groups %.6f" % best(groups))
