"""Box fits by numpy: for each mesh read from stdin (a line "n" then n lines
"x y z", the corners of its faces three by three), the eigenvectors of the
corners' covariance (numpy.linalg.eigh) and the half ranges of the distinct
corners along them. Prints per mesh three lines "ax ay az half".
With the argument "weighted", each mesh is followed by one weight a face
(n / 3 lines), and the covariance weighs each face's corners by it."""
import sys

import numpy as np

data = sys.stdin.read().split()
pos = 0
while pos < len(data):
    n = int(data[pos])
    pos += 1
    c = np.array(data[pos:pos + 3 * n], dtype=np.float64).reshape(n, 3)
    pos += 3 * n
    g = c.mean(axis=0)
    d = c - g
    if "weighted" in sys.argv[1:]:
        w = np.repeat(np.array(data[pos:pos + n // 3], dtype=np.float64), 3)
        pos += n // 3
        cov = (d * w[:, None]).T @ d / (w.sum() / 3 * n)
    else:
        cov = d.T @ d / n
    w, v = np.linalg.eigh(cov)
    u = np.unique(c, axis=0) - g
    for k in range(3):
        p = u @ v[:, k]
        print("%.9g %.9g %.9g %.9g" % (v[0, k], v[1, k], v[2, k], (p.max() - p.min()) / 2))
