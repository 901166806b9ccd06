#!/usr/bin/env python3
"""Checks the steps of navigation walks against scipy's csgraph of the
faces (two faces are neighbours when they share an edge, by corner number):
  walk_reference.py walk.bin
walk.bin: int32 nf; nf x 3 int32 corners; nf int32 avoid flags; int32 ns;
ns x 3 int32 steps (from face, to face, 1 when the walk avoids). Prints one
line a step: the number of face-graph edges between the two faces (0 for
the same face, -1 when unreachable), then 1 when the step lands on a face
the walk avoids, else 0."""
import sys

import numpy as np
from scipy.sparse import coo_matrix
from scipy.sparse.csgraph import shortest_path

data = open(sys.argv[1], "rb").read()
nf = int(np.frombuffer(data, dtype=np.int32, count=1)[0])
off = 4
idx = np.frombuffer(data, dtype=np.int32, count=nf * 3, offset=off).reshape(nf, 3)
off += nf * 12
avoid = np.frombuffer(data, dtype=np.int32, count=nf, offset=off)
off += nf * 4
ns = int(np.frombuffer(data, dtype=np.int32, count=1, offset=off)[0])
steps = np.frombuffer(data, dtype=np.int32, count=ns * 3, offset=off + 4).reshape(ns, 3)

# Every edge of every face, its corners sorted; faces on one edge are joined.
edges = np.sort(np.stack([idx[:, [0, 1]], idx[:, [1, 2]], idx[:, [2, 0]]], axis=1).reshape(-1, 2), axis=1)
owner = np.repeat(np.arange(nf), 3)
order = np.lexsort((edges[:, 1], edges[:, 0]))
e, o = edges[order], owner[order]
rows, cols = [], []
start = 0
for k in range(1, len(e) + 1):
    if k == len(e) or (e[k] != e[start]).any():
        group = o[start:k]
        for a in group:
            for b in group:
                if a != b:
                    rows.append(a)
                    cols.append(b)
        start = k
graph = coo_matrix((np.ones(len(rows)), (rows, cols)), shape=(nf, nf)).tocsr()
froms = np.unique(steps[:, 0])
dist = shortest_path(graph, unweighted=True, indices=froms)
row = {f: k for k, f in enumerate(froms)}
out = []
for a, b, avoiding in steps:
    d = dist[row[a], b]
    out.append("%d %d" % (int(d) if np.isfinite(d) else -1, 1 if avoiding and avoid[b] else 0))
print("\n".join(out))
