# Areas of thick strokes by shapely: for each stroke, the area of the union
# of its triangles and that of LineString.buffer(R) (round caps).
# Input: int32 count, then per stroke float32 x1, y1, x2, y2, R, an int32
# triangle count n and n x 6 float32 corner coordinates.
# Output: one line per stroke, "union_area buffer_area".
import struct
import sys

from shapely.geometry import LineString, Polygon
from shapely.ops import unary_union

data = open(sys.argv[1], "rb").read()
(count,) = struct.unpack_from("<i", data, 0)
off = 4
out = []
for _ in range(count):
    x1, y1, x2, y2, r = struct.unpack_from("<5f", data, off)
    off += 20
    (n,) = struct.unpack_from("<i", data, off)
    off += 4
    tris = []
    for _ in range(n):
        c = struct.unpack_from("<6f", data, off)
        off += 24
        t = Polygon([(c[0], c[1]), (c[2], c[3]), (c[4], c[5])])
        if t.area > 0:
            tris.append(t.buffer(0))
    union = unary_union(tris)
    out.append("%.6f %.6f" % (union.area, LineString([(x1, y1), (x2, y2)]).buffer(r).area))
print("\n".join(out))
