"""The pixels a shadow covers, by shapely.

Reads "<width> <height>" and then one line of six numbers per triangle (its
corners in pixels, rows from the top) and prints, for every pixel in rows
from the top, "1" when its centre lies inside the union of the triangles,
"0" when outside, and "?" when the centre lies within 0.75 pixel of the
union's outline.
"""
import sys

from shapely.geometry import Point, Polygon
from shapely.ops import unary_union

with open(sys.argv[1]) as f:
    lines = [l.split() for l in f if l.strip()]
w, h = int(lines[0][0]), int(lines[0][1])
tris = []
for l in lines[1:]:
    v = list(map(float, l))
    t = Polygon([(v[0], v[1]), (v[2], v[3]), (v[4], v[5])])
    if t.area > 0:
        tris.append(t)
shape = unary_union(tris)
edge = shape.boundary
out = []
for row in range(h):
    for col in range(w):
        p = Point(col + 0.5, row + 0.5)
        if edge.distance(p) < 0.75:
            out.append("?")
        else:
            out.append("1" if shape.contains(p) else "0")
sys.stdout.write("".join(out))
