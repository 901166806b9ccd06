"""Reference answers for the plane, displacement and piece tests.

  lstsq FILE   "x y z" per line: numpy's least-squares (a, b, c) of
               z = a x + b y + c
  smooth RAW W H
               a w x h byte map: the 11 x 11 window sums of scipy's
               convolve2d (boundary fill) divided in integers by the
               window counts, as hex; more RAW W H triples may follow, a
               line each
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


def smooth(path, w, h):
    from scipy.signal import convolve2d

    m = np.fromfile(path, dtype=np.uint8).reshape(h, w).astype(np.int64)
    ones = np.ones((11, 11), dtype=np.int64)
    sums = convolve2d(m, ones, mode="same", boundary="fill")
    counts = convolve2d(np.ones_like(m), ones, mode="same", boundary="fill")
    print((sums // counts).astype(np.uint8).tobytes().hex())


if __name__ == "__main__":
    if sys.argv[1] == "lstsq":
        lstsq(sys.argv[2])
    elif sys.argv[1] == "smooth":
        args = sys.argv[2:]
        if not args or len(args) % 3:
            sys.exit("smooth needs RAW W H triples")
        for k in range(0, len(args), 3):
            smooth(args[k], int(args[k + 1]), int(args[k + 2]))
    else:
        pairs(sys.argv[2], sys.argv[3])
