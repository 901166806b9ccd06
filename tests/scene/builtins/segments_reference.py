"""Crossing points of 2D segment pairs, with shapely.

Each line of stdin holds ax1 ay1 ax2 ay2 bx1 by1 bx2 by2; each line of the
output is "1 x y" when the segments meet in one point, else "0" (no common
point, or a common stretch of a line).
"""
import sys

from shapely.geometry import LineString

for line in sys.stdin:
    v = [float(x) for x in line.split()]
    if len(v) != 8:
        continue
    a = LineString([(v[0], v[1]), (v[2], v[3])])
    b = LineString([(v[4], v[5]), (v[6], v[7])])
    i = a.intersection(b)
    if not i.is_empty and i.geom_type == "Point":
        print("1 %r %r" % (i.x, i.y))
    else:
        print("0")
