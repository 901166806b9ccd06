#!/usr/bin/env python3
"""Checks the engine's triangulations and point-in-contour answers with
shapely and mapbox_earcut. Reads a JSON file written by the tests; prints
"ok", or one line per disagreement.

tri mode: {"cases": [{"outer": [[x, y]...], "holes": [[[x, y]...]...],
                       "triangles": [[[x, y] x 3]...]}]}
  the triangles' areas sum to the region's area, they do not overlap, each
  lies inside the region, and there are as many as earcut makes.
inside mode: {"cases": [{"outer": [...], "points": [[x, y]...],
                          "inside": [0/1...]}]}
  each answer equals shapely's contains for points away from the boundary.
"""
import json
import sys

import mapbox_earcut
import numpy as np
from shapely.geometry import Point, Polygon
from shapely.ops import unary_union


def check_tri(case, k, errors):
    region = Polygon(case["outer"], case["holes"])
    tris = [Polygon(t) for t in case["triangles"]]
    area = sum(t.area for t in tris)
    if abs(area - region.area) > 1e-5 * region.area:
        errors.append(f"case {k}: triangle areas {area} != region area {region.area}")
    union = unary_union(tris).area
    if abs(union - area) > 1e-5 * region.area:
        errors.append(f"case {k}: triangles overlap (union {union}, sum {area})")
    grown = region.buffer(1e-4 * (region.length / 4))
    for i, t in enumerate(tris):
        if not grown.contains(t):
            errors.append(f"case {k}: triangle {i} leaves the region")
            break
    rings = [case["outer"]] + case["holes"]
    verts = np.array([p for r in rings for p in r], dtype=np.float64)
    ends = np.cumsum([len(r) for r in rings]).astype(np.uint32)
    expected = len(mapbox_earcut.triangulate_float64(verts, ends)) // 3
    if expected != len(tris):
        errors.append(f"case {k}: {len(tris)} triangles, earcut makes {expected}")


def check_inside(case, k, errors):
    region = Polygon(case["outer"])
    boundary = region.exterior
    for p, answer in zip(case["points"], case["inside"]):
        pt = Point(p)
        if boundary.distance(pt) < 0.02:
            continue
        if bool(answer) != region.contains(pt):
            errors.append(f"case {k}: point {p} answered {answer}")


def main():
    mode, path = sys.argv[1], sys.argv[2]
    with open(path) as f:
        data = json.load(f)
    errors = []
    check = check_tri if mode == "tri" else check_inside
    for k, case in enumerate(data["cases"]):
        check(case, k, errors)
    print("\n".join(errors[:20]) if errors else "ok")


if __name__ == "__main__":
    main()
