"""Graph references for the face group and ring tests (scipy's csgraph).

groups_peers.py components FILE  -> labels of connected components
groups_peers.py distances FILE   -> unweighted distance from the start set
                                    (-1 when unreachable)
FILE: "n" then "start indices" (may be empty) then one line per edge "a b".
"""
import sys

import numpy as np
from scipy.sparse import coo_matrix
from scipy.sparse.csgraph import connected_components, shortest_path

mode, path = sys.argv[1], sys.argv[2]
with open(path) as f:
    n = int(f.readline())
    start = [int(v) for v in f.readline().split()]
    rows, cols = [], []
    for line in f:
        a, b = map(int, line.split())
        rows.append(a)
        cols.append(b)
graph = coo_matrix((np.ones(len(rows)), (rows, cols)), shape=(n, n)).tocsr()
if mode == "components":
    _, labels = connected_components(graph, directed=False)
    print(" ".join(str(v) for v in labels))
else:
    d = shortest_path(graph, directed=False, unweighted=True, indices=start)
    d = np.min(np.atleast_2d(d), axis=0)
    print(" ".join(str(int(v)) if np.isfinite(v) else "-1" for v in d))
