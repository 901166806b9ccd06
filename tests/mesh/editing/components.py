"""Connected components of a face adjacency.

Reads a file of "count" then one line of three neighbour indices per face
(-1 for none) and prints the number of components, then each face's label.
"""
import sys

import numpy as np
from scipy.sparse import coo_matrix
from scipy.sparse.csgraph import connected_components

with open(sys.argv[1]) as f:
    n = int(f.readline())
    rows, cols = [], []
    for i in range(n):
        for j in map(int, f.readline().split()):
            if j >= 0:
                rows.append(i)
                cols.append(j)
graph = coo_matrix((np.ones(len(rows)), (rows, cols)), shape=(n, n))
count, labels = connected_components(graph, directed=False)
print(count)
print(" ".join(str(v) for v in labels))
