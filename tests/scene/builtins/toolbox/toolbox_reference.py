"""Reference positions for the generator tests.

  grid OX OY OZ SX SY SZ NX NY NZ
      numpy's meshgrid of O + (i, j, k) x s for i in -NX..NX (outermost),
      j in -NY..NY, k in -NZ..NZ (innermost), one point per line
  lattice N L FILE
      FILE holds points relative to the origin, one per line: prints 1 when
      each is (i - N/2, j - N/2, k - N/2) x L for integers 0 <= i, j, k < N
      (within 1e-4 L) and no two are the same cell, else 0; more N L FILE
      triples may follow, a line each
  shaped K FILE
      FILE holds a path of x z pairs, one per line: shapely's
      LineString.interpolate at i L / K for i in 0..K-1, "x z" per line
"""
import sys

import numpy as np


def grid(ox, oy, oz, sx, sy, sz, nx, ny, nz):
    i, j, k = np.meshgrid(np.arange(-nx, nx + 1), np.arange(-ny, ny + 1), np.arange(-nz, nz + 1), indexing="ij")
    pts = np.stack([ox + i * sx, oy + j * sy, oz + k * sz], axis=-1).reshape(-1, 3)
    for p in pts:
        print("%.6f %.6f %.6f" % tuple(p))


def lattice(n, l, path):
    pts = np.loadtxt(path, ndmin=2)
    cells = pts / l + n / 2.0
    ok = np.all(np.abs(cells - np.round(cells)) < 1e-4)
    idx = np.round(cells).astype(int)
    ok = ok and np.all((idx >= 0) & (idx < n))
    ok = ok and len({tuple(c) for c in idx}) == len(idx)
    print(1 if ok else 0)


def shaped(k, path):
    from shapely.geometry import LineString
    line = LineString([tuple(p) for p in np.loadtxt(path, ndmin=2)])
    for i in range(k):
        p = line.interpolate(i * line.length / k)
        print("%.7f %.7f" % (p.x, p.y))


if __name__ == "__main__":
    mode, args = sys.argv[1], sys.argv[2:]
    if mode == "grid":
        grid(*[float(a) for a in args[:6]], *[int(a) for a in args[6:]])
    elif mode == "lattice":
        if not args or len(args) % 3:
            sys.exit("lattice needs N L FILE triples")
        for k in range(0, len(args), 3):
            lattice(int(args[k]), float(args[k + 1]), args[k + 2])
    else:
        shaped(int(args[0]), args[1])
