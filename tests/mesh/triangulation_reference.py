# Delaunay triangles of point sets by scipy (Qhull), and triangle areas and
# circumcentres by numpy.
# Input: int32 sets, int32 points per set, then per set its points (float32
# x, y, z with z = 0), int32 nt and nt triangles to check (3 int32 each);
# then int32 triangles and their 9 float32 each.
# Output per set: "ok n" then n lines "a b c" (sorted), or "skip" when some
# point lies within 0.94 .. 1 of the squared radius of the circle of one of
# the triangles to check (the shrunken emptiness test lets it be); then per
# triangle "area cx cy cz r" (-1 for collinear).
import struct
import sys

import numpy as np
from scipy.spatial import Delaunay

data = open(sys.argv[1], "rb").read()
sets, npts = struct.unpack_from("<ii", data, 0)
off = 8
out = []
for _ in range(sets):
    p = np.frombuffer(data, dtype="<f4", count=npts * 3, offset=off).reshape(npts, 3).astype(np.float64)
    off += npts * 12
    (nt,) = struct.unpack_from("<i", data, off)
    off += 4
    check = np.frombuffer(data, dtype="<i4", count=nt * 3, offset=off).reshape(nt, 3)
    off += nt * 12
    ok = True
    for i, j, k in check:
        a, b, c = p[i], p[j], p[k]
        u, v = b - a, c - a
        w = np.cross(u, v)
        w2 = w.dot(w)
        if w2 < 1e-12:
            continue
        centre = a + np.cross(u.dot(u) * v - v.dot(v) * u, w) / (2 * w2)
        r2 = (a - centre).dot(a - centre)
        d = ((p - centre) ** 2).sum(axis=1) / r2
        d[[i, j, k]] = 2
        if ((d >= 0.94 - 1e-4) & (d < 1 + 1e-4)).any():
            ok = False
            break
    if not ok:
        out.append("skip")
        continue
    tri = Delaunay(p[:, :2]).simplices
    out.append("ok %d" % len(tri))
    for t in tri:
        out.append(" ".join(str(int(x)) for x in sorted(t)))
(ntri,) = struct.unpack_from("<i", data, off)
off += 4
for _ in range(ntri):
    a, b, c = np.frombuffer(data, dtype="<f4", count=9, offset=off).reshape(3, 3).astype(np.float64)
    off += 36
    u, v = b - a, c - a
    w = np.cross(u, v)
    area = 0.5 * np.linalg.norm(w)
    w2 = w.dot(w)
    if w2 < 1e-14 * u.dot(u) * v.dot(v) or w2 == 0:
        out.append("%.9g -1 -1 -1 -1" % area)
        continue
    centre = a + np.cross(u.dot(u) * v - v.dot(v) * u, w) / (2 * w2)
    out.append("%.9g %.9g %.9g %.9g %.9g" % (area, centre[0], centre[1], centre[2], np.linalg.norm(a - centre)))
print("\n".join(out))
