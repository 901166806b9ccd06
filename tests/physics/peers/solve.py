"""numpy.linalg.solve of one system: reads N, then the N x N matrix row by
row and the N entries of the right-hand side; prints the solution."""
import sys

import numpy as np

data = sys.stdin.read().split()
n = int(data[0])
a = np.array(data[1:1 + n * n], dtype=np.float64).reshape(n, n)
b = np.array(data[1 + n * n:1 + n * n + n], dtype=np.float64)
for v in np.linalg.solve(a, b):
    print("%.9g" % v)
