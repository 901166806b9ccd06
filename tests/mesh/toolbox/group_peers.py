"""Reference boxes and axes for the group-box and unsetting tests (numpy).

  cornerbox FILE  one corner set per line: "n x0 y0 z0 ... " (n corners):
                  numpy's eigh of the corner covariance, its eigenvalues
                  (3), eigenvectors as rows (9) and the half range of the
                  corners' projections on each eigenvector (3)
"""
import sys

import numpy as np


def cornerbox(path):
    for line in open(path):
        v = [float(x) for x in line.split()]
        n = int(v[0])
        p = np.array(v[1:1 + 3 * n], dtype=np.float64).reshape(n, 3)
        d = p - p.mean(axis=0)
        w, vec = np.linalg.eigh(d.T @ d / n)
        proj = d @ vec
        half = (proj.max(axis=0) - proj.min(axis=0)) / 2
        print(" ".join(repr(float(x)) for x in list(w) + list(vec.T.reshape(-1)) + list(half)))


if __name__ == "__main__":
    {"cornerbox": cornerbox}[sys.argv[1]](sys.argv[2])
