# scipy's connected components on the face graph of bench_proximity_tags:
# the best seconds of one labelling over a few repetitions (the graph is
# built once, outside the timing).
# Input: int32 n, then n x 3 int32 neighbour numbers (-1 none). Prints the
# seconds, then the number of faces in face 0's component.
import sys
import time

import numpy as np
from scipy.sparse import csr_matrix
from scipy.sparse.csgraph import connected_components

data = open(sys.argv[1], "rb").read()
n = int(np.frombuffer(data, dtype="<i4", count=1)[0])
links = np.frombuffer(data, dtype="<i4", count=3 * n, offset=4).reshape(n, 3)
rows = np.repeat(np.arange(n, dtype=np.int32), 3)
cols = links.reshape(-1)
keep = cols >= 0
graph = csr_matrix((np.ones(int(keep.sum()), dtype=np.int8), (rows[keep], cols[keep])), shape=(n, n))
best = float("inf")
for _ in range(int(sys.argv[2]) if len(sys.argv) > 2 else 5):
    t = time.perf_counter()
    count, labels = connected_components(graph, directed=False)
    best = min(best, time.perf_counter() - t)
print("%.9f" % best)
print(int((labels == labels[0]).sum()))
