#!/usr/bin/env python3
"""Painted-layout check with shapely: the charts' texture-space triangles
lie inside the unit square and never overlap (the union's area equals the
sum of the areas). Input: one triangle per line, u0 v0 u1 v1 u2 v2.
Prints "ok" or what failed."""
import sys
from shapely.geometry import Polygon, box
from shapely.ops import unary_union

tris = []
for line in open(sys.argv[1]):
    a = list(map(float, line.split()))
    if len(a) == 6:
        tris.append(Polygon([(a[0], a[1]), (a[2], a[3]), (a[4], a[5])]))
total = sum(t.area for t in tris)
union = unary_union(tris)
unit = box(0, 0, 1, 1)
if not unit.buffer(1e-6).contains(union):
    print("outside the unit square")
elif abs(union.area - total) > 1e-6 * max(1.0, total):
    print("overlap: union %.9f sum %.9f" % (union.area, total))
else:
    print("ok")
