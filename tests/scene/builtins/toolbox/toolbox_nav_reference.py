#!/usr/bin/env python3
"""Peers of the navigation toolbox tests.

  cells FILE   numpy over the cells a voxel tool made: prints the area of the
               cell faces no other made cell covers, and count x cx cy cz.
               FILE: "nx ny nz cx cy cz" then one "ix iy iz" per cell.
  bank FILE    a struct reader of the bank file layout: prints V F K state
               parameter drawing third T, the text, the first vertex, the
               faces' indices, textures and tags.
"""
import struct
import sys

import numpy as np


def cells(path):
    rows = [l.split() for l in open(path) if l.strip()]
    nx, ny, nz = map(int, rows[0][:3])
    c = np.array(list(map(float, rows[0][3:6])))
    grid = np.zeros((nx + 2, ny + 2, nz + 2), dtype=bool)
    for r in rows[1:]:
        ix, iy, iz = map(int, r)
        grid[ix + 1, iy + 1, iz + 1] = True
    face = [c[1] * c[2], c[0] * c[2], c[0] * c[1]]
    area = 0.0
    for axis in range(3):
        d = np.diff(grid.astype(np.int8), axis=axis)
        area += np.count_nonzero(d) * face[axis]
    print("%.9g %.9g" % (area, grid.sum() * c.prod()))


def bank(path):
    b = open(path, "rb").read()
    head = struct.unpack_from("<8i", b, 0)
    V, F, K, T = head[0], head[1], head[2], head[7]
    at = 32
    text = b[at:at + T]
    at += T
    verts = [struct.unpack_from("<5f", b, at + 20 * i) for i in range(V)]
    at += 20 * V + (12 * K * V if V > 0 else 0)
    faces = [struct.unpack_from("<8i", b, at + 32 * i) for i in range(F)]
    at += 32 * F
    assert at == len(b), (at, len(b))
    print(" ".join(map(str, head)))
    print(text.replace(b"\0", b"|").decode() or "-")
    print("%.6g %.6g %.6g %.6g %.6g" % verts[0] if verts else "-")
    print(" ".join("%d,%d,%d,%d,%d" % (f[0], f[1], f[2], f[3], f[6]) for f in faces))


{"cells": cells, "bank": bank}[sys.argv[1]](sys.argv[2])
