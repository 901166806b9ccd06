# Distances between sprite outlines and skimage.measure.find_contours at
# level 16.5 over the same alpha bytes.
# Input: int32 count, then per picture int32 w, h, n, the w x h alpha bytes
# (rows top to bottom) and n segments of four float32 (x1, y1, x2, y2) in
# pixel units, x along a row and y down the rows, samples at integer
# coordinates.
# Output: one line per picture, "outline_to_contour contour_to_outline
# contours": the largest distance from an outline vertex to the nearest
# contour and from a contour vertex to the nearest outline segment.
import struct
import sys

import numpy as np
from skimage import measure


def point_segment_distances(points, a, b):
    # points (P, 2), segments a, b (S, 2): (P,) smallest distance to any segment
    d = b - a
    len2 = np.maximum((d * d).sum(axis=1), 1e-30)
    best = np.full(len(points), np.inf)
    for start in range(0, len(points), 256):
        p = points[start:start + 256, None, :]
        t = np.clip(((p - a[None]) * d[None]).sum(axis=2) / len2[None], 0.0, 1.0)
        q = a[None] + t[..., None] * d[None]
        best[start:start + 256] = np.sqrt(((p - q) ** 2).sum(axis=2)).min(axis=1)
    return best


data = open(sys.argv[1], "rb").read()
(count,) = struct.unpack_from("<i", data, 0)
off = 4
out = []
for _ in range(count):
    w, h, n = struct.unpack_from("<3i", data, off)
    off += 12
    alpha = np.frombuffer(data, dtype=np.uint8, count=w * h, offset=off).reshape(h, w).astype(float)
    off += w * h
    seg = np.frombuffer(data, dtype=np.float32, count=4 * n, offset=off).reshape(n, 4).astype(float)
    off += 16 * n
    contours = measure.find_contours(alpha, 16.5)
    # find_contours answers (row, column): turn into (x, y)
    ca = np.concatenate([c[:-1, ::-1] for c in contours])
    cb = np.concatenate([c[1:, ::-1] for c in contours])
    cv = np.concatenate([c[:, ::-1] for c in contours])
    # The cells make their own crossing vertices, so the seams between cells
    # come back as pairs of opposite segments, and some cases as segments of
    # no length: the net outline keeps neither.
    keys = {}
    for s in seg:
        keys.setdefault((round(s[0], 4), round(s[1], 4), round(s[2], 4), round(s[3], 4)), []).append(s)
    net = [s for (a, b, c, d), ss in keys.items() for s in ss
           if (a, b) != (c, d) and (c, d, a, b) not in keys]
    seg = np.array(net).reshape(-1, 4)
    oa, ob = seg[:, 0:2], seg[:, 2:4]
    ov = np.concatenate([oa, ob])
    out.append("%.6f %.6f %d" % (point_segment_distances(ov, ca, cb).max(),
                                 point_segment_distances(cv, oa, ob).max(), len(contours)))
print("\n".join(out))
