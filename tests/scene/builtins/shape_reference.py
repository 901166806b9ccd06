#!/usr/bin/python3
"""Reference numbers for the volume, form, surface and outline rows.

  smooth IN N OUT        the N^3 bytes of IN filtered by the 7x7x7 window
                         (scipy.ndimage.convolve, zero outside, divided by
                         the full weight, truncated) written to OUT; more
                         IN N OUT triples may follow
  blend A B N T POWER OUT  the blend of two N^3 byte volumes at T with the
                         table of the given power (numpy), written to OUT;
                         T may be a comma-separated list, the blends then
                         written one after another in its order
  iso FILE CELL          skimage's marching cubes on the field of FILE
                         ("n lo step level", n^3 values x outermost, "nv nf",
                         positions, triangles): prints the mesh's area and
                         volume over skimage's, and the Hausdorff distance
                         in cells; more FILE CELL pairs may follow, a
                         line each
  area OP A B            shapely's union or difference of two polygons
                         given as "x,y;x,y;..."; prints its area
  serve                  iso requests read a line each from stdin
                         ("iso FILE CELL ..."), each answered as iso
                         answers it, then a line "end"
"""
import sys

import numpy as np


def kernel():
    r = np.arange(-3, 4, dtype=np.float32)
    dz, dy, dx = np.meshgrid(r, r, r, indexing="ij")
    d = np.sqrt(dx * dx + dy * dy + dz * dz, dtype=np.float32) / np.float32(3)
    w = np.sqrt(np.maximum(np.float32(0), np.float32(1) - d), dtype=np.float32)
    w[3, 3, 3] = 5
    return w.astype(np.float64)


def smooth(src, n, dst):
    from scipy import ndimage
    v = np.fromfile(src, dtype=np.uint8).reshape(n, n, n).astype(np.float64)
    w = kernel()
    total = float(w.sum())
    out = ndimage.convolve(v, w, mode="constant", cval=0.0) * (1.0 / total)
    np.floor(out).astype(np.uint8).tofile(dst)


def blend(a, b, n, ts, power, dst):
    A = np.fromfile(a, dtype=np.uint8).astype(np.int64)
    B = np.fromfile(b, dtype=np.uint8).astype(np.int64)
    c = np.float32(1) / np.float32(255)
    i = np.arange(256, dtype=np.float32)[:, None] * c
    j = np.arange(256, dtype=np.float32)[None, :]
    table = (j * i ** np.float32(power)).astype(np.float32).astype(np.int64)
    with open(dst, "wb") as fh:
        for t in ts:
            row = np.where(B > A, t, 255 - t)
            out = np.where(A == B, A, np.minimum(A, B) + table[row, np.abs(A - B)])
            fh.write(out.astype(np.uint8).tobytes())


def volume(v, f):
    a, b, c = v[f[:, 0]], v[f[:, 1]], v[f[:, 2]]
    return np.einsum("ij,ij->i", a, np.cross(b, c)).sum() / 6.0


def area(v, f):
    a, b, c = v[f[:, 0]], v[f[:, 1]], v[f[:, 2]]
    return np.linalg.norm(np.cross(b - a, c - a), axis=1).sum() / 2.0


def iso(path, cell):
    from scipy.spatial import cKDTree
    from skimage import measure
    words = open(path).read().split()
    n, lo, step, level = int(words[0]), float(words[1]), float(words[2]), float(words[3])
    at = 4
    field = np.array(words[at:at + n ** 3], dtype=float).reshape(n, n, n)
    at += n ** 3
    nv, nf = int(words[at]), int(words[at + 1])
    at += 2
    v = np.array(words[at:at + 3 * nv], dtype=float).reshape(-1, 3)
    at += 3 * nv
    f = np.array(words[at:at + 3 * nf], dtype=int).reshape(-1, 3)
    sv, sf, _, _ = measure.marching_cubes(field, level)
    sv = sv * step + lo
    d1, _ = cKDTree(sv).query(v)
    d2, _ = cKDTree(v).query(sv)
    print(area(v, f) / area(sv, sf), abs(volume(v, f)) / abs(volume(sv, sf)), max(d1.max(), d2.max()) / cell)


def polygon(text):
    from shapely.geometry import Polygon
    return Polygon([tuple(float(c) for c in p.split(",")) for p in text.split(";")])


def shapely_area(op, a, b):
    A, B = polygon(a), polygon(b)
    print(repr((A.union(B) if op == "union" else A.difference(B)).area))


def main():
    cmd = sys.argv[1]
    if cmd == "smooth":
        args = sys.argv[2:]
        if not args or len(args) % 3:
            sys.exit("smooth needs IN N OUT triples")
        for k in range(0, len(args), 3):
            smooth(args[k], int(args[k + 1]), args[k + 2])
    elif cmd == "blend":
        ts = [int(t) for t in sys.argv[5].split(",")]
        blend(sys.argv[2], sys.argv[3], int(sys.argv[4]), ts, int(sys.argv[6]), sys.argv[7])
    elif cmd == "iso":
        args = sys.argv[2:]
        if not args or len(args) % 2:
            sys.exit("iso needs FILE CELL pairs")
        for k in range(0, len(args), 2):
            iso(args[k], float(args[k + 1]))
    elif cmd == "area":
        shapely_area(sys.argv[2], sys.argv[3], sys.argv[4])
    elif cmd == "serve":
        # Requests a line each on stdin, "iso FILE CELL ...", each answered
        # as the iso command answers it and then a line "end".
        for line in sys.stdin:
            args = line.split()[1:]
            if line.split()[:1] != ["iso"] or not args or len(args) % 2:
                sys.exit("serve reads iso FILE CELL ... lines")
            for k in range(0, len(args), 2):
                iso(args[k], float(args[k + 1]))
            print("end", flush=True)


main()
