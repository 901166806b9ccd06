#!/usr/bin/python3
"""Compares an iso-surface mesh with skimage's marching cubes on a field.

Input file: "n lo step level", n^3 field values (x outermost, then y, z),
"nv nf", nv positions, nf triangles. Argument 2 is the mesh's own cell size.
Prints: distinct-position ratio to skimage's vertex count, symmetric
Hausdorff distance in cell units of the mesh, and the volume ratio.
"""
import sys

import numpy as np
from scipy.spatial import cKDTree
from skimage import measure


def volume(v, f):
    a, b, c = v[f[:, 0]], v[f[:, 1]], v[f[:, 2]]
    return np.einsum("ij,ij->i", a, np.cross(b, c)).sum() / 6.0


def main():
    with open(sys.argv[1]) as fh:
        words = fh.read().split()
    n, lo, step, level = int(words[0]), float(words[1]), float(words[2]), float(words[3])
    at = 4
    field = np.array(words[at:at + n ** 3], dtype=float).reshape(n, n, n)
    at += n ** 3
    nv, nf = int(words[at]), int(words[at + 1])
    at += 2
    v = np.array(words[at:at + 3 * nv], dtype=float).reshape(-1, 3)
    at += 3 * nv
    f = np.array(words[at:at + 3 * nf], dtype=int).reshape(-1, 3)
    cell = float(sys.argv[2])
    sv, sf, _, _ = measure.marching_cubes(field, level)
    sv = sv * step + lo
    distinct = len(np.unique(v, axis=0))
    d1, _ = cKDTree(sv).query(v)
    d2, _ = cKDTree(v).query(sv)
    hausdorff = max(d1.max(), d2.max()) / cell
    # Both wind toward higher values or both away: compare magnitudes.
    ratio = abs(volume(v, f)) / abs(volume(sv, sf))
    print(distinct / len(sv), hausdorff, ratio)


main()
