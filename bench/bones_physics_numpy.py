#!/usr/bin/python3
"""The reference side of bench_bones_physics: numpy's (LAPACK) dense solve
of a bone-tree step system. Reads "N nnz", nnz lines "row column value" and
a line of N numbers (b) from the file named; best of 5 solves; prints the
seconds, then the solution on one line."""
import sys
import time

import numpy as np

with open(sys.argv[1]) as f:
    lines = f.read().split("\n")
n, nnz = (int(v) for v in lines[0].split())
A = np.zeros((n, n))
for k in range(nnz):
    r, c, v = lines[1 + k].split()
    A[int(r), int(c)] = float(v)
b = np.array([float(v) for v in lines[1 + nnz].split()])
best = 1e9
for _ in range(5):
    t = time.perf_counter()
    x = np.linalg.solve(A, b)
    best = min(best, time.perf_counter() - t)
print(best)
print(" ".join(repr(float(v)) for v in x))
