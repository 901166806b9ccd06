#!/usr/bin/env python3
"""Area check of the alpha cutting with shapely.

usage: alpha_cut_reference.py alpha.raw W H kept.txt
kept.txt: the kept faces' texture triangles, u0 v0 u1 v1 u2 v2 per line.
The opaque polygons are the union of the texels whose alpha is 16 or more,
in unit texture space. Prints the kept area, the opaque area and the
tolerance: one texel's area for every border texel (an opaque texel next
to a transparent one or to the image's edge)."""
import sys
import numpy as np
from shapely.geometry import Polygon, box
from shapely.ops import unary_union

W, H = int(sys.argv[2]), int(sys.argv[3])
alpha = np.fromfile(sys.argv[1], dtype=np.uint8).reshape(H, W)
opaque = alpha >= 16
cells = [box(x / W, y / H, (x + 1) / W, (y + 1) / H) for y in range(H) for x in range(W) if opaque[y, x]]
area = unary_union(cells).area if cells else 0.0
padded = np.pad(opaque, 1, constant_values=False)
inner = padded[:-2, 1:-1] & padded[2:, 1:-1] & padded[1:-1, :-2] & padded[1:-1, 2:]
border = int((opaque & ~inner).sum())
tris = []
for line in open(sys.argv[4]):
    a = list(map(float, line.split()))
    if len(a) == 6:
        tris.append(Polygon([(a[0], a[1]), (a[2], a[3]), (a[4], a[5])]))
kept = unary_union(tris).area if tris else 0.0
print("%.9f %.9f %.9f" % (kept, area, border / (W * H)))
