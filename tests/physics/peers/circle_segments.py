"""Crossings of circles with segments by shapely: each input line holds
cx cy r x1 y1 x2 y2; each output line the count of crossings, then their
points by increasing x. The circle is shapely's buffer of the centre at a
resolution fine enough (2,048 segments a quarter) for 1e-7 of the radius."""
import sys

from shapely.geometry import LineString, Point

for line in sys.stdin:
    v = [float(t) for t in line.split()]
    if len(v) != 7:
        continue
    cx, cy, r, x1, y1, x2, y2 = v
    ring = Point(cx, cy).buffer(r, resolution=2048).exterior
    hit = ring.intersection(LineString([(x1, y1), (x2, y2)]))
    points = [] if hit.is_empty else ([hit] if hit.geom_type == "Point" else list(hit.geoms))
    points.sort(key=lambda p: p.x)
    print(len(points), " ".join("%.9g %.9g" % (p.x, p.y) for p in points))
