"""Reference boxes and axes for the group-box and unsetting tests (numpy).

  cornerbox FILE  one corner set per line: "n x0 y0 z0 ... " (n corners):
                  numpy's eigh of the corner covariance, its eigenvalues
                  (3), eigenvectors as rows (9) and the half range of the
                  corners' projections on each eigenvector (3)
  polygon FILE    one integer triangle per line "x0 y0 x1 y1 x2 y2": the
                  number of pixels of skimage's draw.polygon_perimeter on a
                  256 x 256 grid, then the flat indices (y * 256 + x) that
                  draw.polygon covers
  nearest FILE    lines "s n x y z ..." then "t m x y z ..." then "f k x y z
                  ...": the mean distance from each s point, and from each f
                  point, to its nearest t point (scipy's cKDTree), then that
                  mean after one point-to-point iteration (nearest pairs,
                  Kabsch turn and shift) from s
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


def nearest(path):
    from scipy.spatial import cKDTree

    sets = {}
    for line in open(path):
        v = line.split()
        sets[v[0]] = np.array([float(x) for x in v[2:]], dtype=np.float64).reshape(int(v[1]), 3)
    tree = cKDTree(sets["t"])
    before = tree.query(sets["s"])[0].mean()
    fitted = tree.query(sets["f"])[0].mean()
    s = sets["s"]
    idx = tree.query(s)[1]
    q = sets["t"][idx]
    ms, mq = s.mean(axis=0), q.mean(axis=0)
    u, _, vt = np.linalg.svd((s - ms).T @ (q - mq))
    d = np.sign(np.linalg.det(u @ vt))
    r = u @ np.diag([1, 1, d]) @ vt
    moved = (s - ms) @ r + mq
    print(repr(float(before)), repr(float(fitted)), repr(float(tree.query(moved)[0].mean())))


if __name__ == "__main__":
    {"cornerbox": cornerbox, "polygon": polygon, "nearest": nearest}[sys.argv[1]](sys.argv[2])
