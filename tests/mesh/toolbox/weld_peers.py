"""Reference answers for the welded-copy, clean-up and bone-group tests.

  chain FILE D       FILE: "n" then n lines "x y z rep" (rep -1 for a vertex
                     that stays, else the vertex it was merged into). Prints
                     the number of merged vertices with no vertex of their
                     own representative's class within D (0 when sound).
  thin FILE R        FILE: "n" then n lines "x y z nx ny nz". Prints, per
                     vertex, 1 when another vertex lies within R (strictly)
                     with a normal dot product below -0.9, else 0.
  bones FILE         FILE: "n" then n lines "b0 b1 b2 nf01 nf12 nf20": the
                     main bone of each face corner and the face's neighbours.
                     Prints per face the most used bone (numpy bincount
                     argmax, bones of 1024 and above left out) of its
                     connected component (scipy connected_components).
  edges FILE EPS     FILE: "n" then n lines of nine corner coordinates.
                     Prints the shortest edge longer than EPS (100000 when
                     there is none).
"""
import sys

import numpy as np
from scipy.sparse import coo_matrix
from scipy.sparse.csgraph import connected_components
from scipy.spatial import cKDTree


def rows(path):
    with open(path) as f:
        n = int(f.readline())
        return np.array([[float(x) for x in f.readline().split()] for _ in range(n)]).reshape(n, -1)


def chain(path, d):
    a = rows(path)
    pos, rep = a[:, :3], a[:, 3].astype(int)
    cls = np.where(rep < 0, np.arange(len(rep)), rep)
    tree = cKDTree(pos)
    bad = 0
    for j in np.nonzero(rep >= 0)[0]:
        near = [k for k in tree.query_ball_point(pos[j], d) if k != j and cls[k] == cls[j]
                and np.sum((pos[k] - pos[j]) ** 2) < d * d]
        bad += not near
    print(bad)


def thin(path, r):
    a = rows(path)
    pos, nor = a[:, :3], a[:, 3:6]
    tree = cKDTree(pos)
    out = []
    for i in range(len(pos)):
        hit = any(k != i and np.sum((pos[k] - pos[i]) ** 2) < r * r and nor[k] @ nor[i] < -0.9
                  for k in tree.query_ball_point(pos[i], r))
        out.append(1 if hit else 0)
    print(" ".join(map(str, out)))


def bones(path):
    a = rows(path).astype(int)
    n = len(a)
    r, c = [], []
    for i in range(n):
        for j in a[i, 3:6]:
            if j >= 0:
                r.append(i)
                c.append(j)
    graph = coo_matrix((np.ones(len(r)), (r, c)), shape=(n, n))
    _, labels = connected_components(graph, directed=False)
    best = {}
    for lab in set(labels):
        b = a[labels == lab, :3].ravel()
        b = b[b < 1024]
        best[lab] = int(np.bincount(b, minlength=1).argmax()) if len(b) else 0
    print(" ".join(str(best[lab]) for lab in labels))


def edges(path, eps):
    a = rows(path).reshape(-1, 3, 3)
    if len(a) == 0:
        print(100000.0)
        return
    e = np.concatenate([a[:, 1] - a[:, 0], a[:, 2] - a[:, 1], a[:, 0] - a[:, 2]])
    l = np.sqrt(np.sum(e.astype(np.float32) ** 2, axis=1))
    l = l[l > eps]
    print(repr(float(l.min())) if len(l) else 100000.0)


mode = sys.argv[1]
if mode == "chain":
    chain(sys.argv[2], float(sys.argv[3]))
elif mode == "thin":
    thin(sys.argv[2], float(sys.argv[3]))
elif mode == "bones":
    bones(sys.argv[2])
elif mode == "edges":
    edges(sys.argv[2], float(sys.argv[3]))
