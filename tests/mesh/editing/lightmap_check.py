"""Areas of lightmap groups laid out in their rectangles.

Reads blocks "group <n> <triangles>" followed by one line of six numbers
per triangle (its corners in the rectangle's frame) and prints, per group,
"<n> <area of the union> <area of the triangles' bounding box>".
"""
import sys

from shapely.geometry import Polygon
from shapely.ops import unary_union

with open(sys.argv[1]) as f:
    lines = [l.split() for l in f if l.strip()]
i = 0
while i < len(lines):
    _, n, count = lines[i]
    tris = []
    for k in range(int(count)):
        v = list(map(float, lines[i + 1 + k]))
        tris.append(Polygon([(v[0], v[1]), (v[2], v[3]), (v[4], v[5])]))
    u = unary_union(tris)
    print(n, u.area, u.envelope.area)
    i += 1 + int(count)
