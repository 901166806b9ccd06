#!/usr/bin/env python3
"""numpy's dense solve of bone-tree step systems.

Input file: blocks of "system N nnz", then nnz lines "row column value"
(the nonzero entries of A), then one line of N numbers (b). Output: "x" and the N numbers of numpy.linalg.solve
per system, in order.
"""
import sys

import numpy as np


def main(path):
    with open(path) as f:
        lines = f.read().split("\n")
    i = 0
    out = []
    while i < len(lines):
        line = lines[i].strip()
        i += 1
        if not line.startswith("system"):
            continue
        n, nnz = int(line.split()[1]), int(line.split()[2])
        A = np.zeros((n, n))
        for k in range(nnz):
            r, c, v = lines[i + k].split()
            A[int(r), int(c)] = float(v)
        b = np.array([float(v) for v in lines[i + nnz].split()])
        i += nnz + 1
        x = np.linalg.solve(A, b)
        out.append("x " + " ".join(repr(float(v)) for v in x))
    print("\n".join(out))


if __name__ == "__main__":
    main(sys.argv[1])
