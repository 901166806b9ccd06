"""Reference boxes and axes for the group-box and unsetting tests (numpy).

  cornerbox FILE  one corner set per line: "n x0 y0 z0 ... " (n corners):
                  numpy's eigh of the corner covariance, its eigenvalues
                  (3), eigenvectors as rows (9) and the half range of the
                  corners' projections on each eigenvector (3)
  polygon FILE    one integer triangle per line "x0 y0 x1 y1 x2 y2": the
                  number of pixels of skimage's draw.polygon_perimeter on a
                  256 x 256 grid, then the flat indices (y * 256 + x) that
                  draw.polygon covers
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


def polygon(path):
    from skimage import draw

    for line in open(path):
        x0, y0, x1, y1, x2, y2 = (int(v) for v in line.split())
        rr, cc = draw.polygon([y0, y1, y2], [x0, x1, x2], shape=(256, 256))
        pr, pc = draw.polygon_perimeter([y0, y1, y2], [x0, x1, x2], shape=(256, 256))
        print(len(set(zip(pr.tolist(), pc.tolist()))), " ".join(str(int(r) * 256 + int(c)) for r, c in zip(rr, cc)))


if __name__ == "__main__":
    {"cornerbox": cornerbox, "polygon": polygon}[sys.argv[1]](sys.argv[2])
