"""Reference answers for the plane, displacement and piece tests.

  lstsq FILE   "x y z" per line: numpy's least-squares (a, b, c) of
               z = a x + b y + c
  pairs FILE R "x y z" per line: scipy cKDTree's point pairs closer than R,
               "i j" per line with i < j
"""
import sys

import numpy as np


def lstsq(path):
    p = np.loadtxt(path, ndmin=2, dtype=np.float64)
    A = np.column_stack([p[:, 0], p[:, 1], np.ones(len(p))])
    u, *_ = np.linalg.lstsq(A, p[:, 2], rcond=None)
    print(" ".join(repr(float(x)) for x in u))


def pairs(path, r):
    from scipy.spatial import cKDTree

    p = np.loadtxt(path, ndmin=2, dtype=np.float64)
    for i, j in sorted(cKDTree(p).query_pairs(float(r))):
        print(i, j)


if __name__ == "__main__":
    if sys.argv[1] == "lstsq":
        lstsq(sys.argv[2])
    else:
        pairs(sys.argv[2], sys.argv[3])
