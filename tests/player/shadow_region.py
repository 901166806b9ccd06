#!/usr/bin/python3
# The floor pixels inside and just outside the cube's shadow, for the
# headless demo test: each caster's vertices are projected from the point
# light onto the floor plane and their convex hull, by shapely, is the
# caster's shadow there. "Inside" is the cube's shadow shrunk by a margin;
# "outside" a ring round it; both keep off the other casters' shadows and
# the room's walls by the same margin. Each pixel centre of the frame is
# cast onto the floor plane through the inverse of the view-projection
# demo_direct gives, so a pixel counts where the floor shows through it.
#
#   shadow_region.py IN.json OUT.txt
# IN: {"w", "h", "viewproj" (16 floats, row vectors), "light" [x, y, z],
#      "floor", "half" (the room's half side), "casters" {name: [[x, y, z]...]}}
# OUT: "inside N i...", "outside M i..." and "shadowed K i..." (pixel
# indices, row-major). "Shadowed" is every pixel whose room surface (the
# floor or a wall, objects left out) lies in or near any caster's shadow:
# its point is cast from the light onto the floor plane, where every
# caster's shadow is, since the light stands above everything.
import json
import sys

import numpy as np
from pixel_rays import pixel_rays
from shapely.geometry import MultiPoint, box
from shapely.ops import unary_union
import shapely.vectorized

MARGIN = 0.25  # floor units kept clear of each outline
RING = 1.0  # width of the ring outside the cube's shadow


def shadow(vertices, light, floor):
    p = np.asarray(vertices, dtype=float)
    t = (floor - light[1]) / (p[:, 1] - light[1])
    xz = light[[0, 2]] + (p[:, [0, 2]] - light[[0, 2]]) * t[:, None]
    return MultiPoint([tuple(q) for q in xz]).convex_hull


def main():
    doc = json.load(open(sys.argv[1]))
    floor, half = doc["floor"], doc["half"]
    light = np.asarray(doc["light"], dtype=float)
    casters = {k: shadow(v, light, floor) for k, v in doc["casters"].items()}
    cube = casters.pop("cube")
    others = unary_union(list(casters.values())).buffer(MARGIN)
    room = box(-half, -half, half, half).buffer(-MARGIN)
    inside = cube.buffer(-MARGIN).intersection(room).difference(others)
    outside = cube.buffer(MARGIN + RING).difference(cube.buffer(MARGIN)).intersection(room).difference(others)

    a, d = pixel_rays(doc)
    with np.errstate(divide="ignore", invalid="ignore"):
        t = (floor - a[:, 1]) / d[:, 1]
        # The room's far surfaces: where the ray leaves the room's box (the
        # camera's near walls face away and are not drawn).
        far = np.minimum.reduce([np.where(d[:, k] > 0, (half - a[:, k]) / d[:, k], (-half - a[:, k]) / d[:, k])
                                 for k in (0, 2)])
        far = np.minimum(far, np.where(d[:, 1] > 0, (floor - a[:, 1]) / d[:, 1], np.inf))
        wall = a + d * np.where(np.isfinite(far), far, 0)[:, None]
        s = (floor - light[1]) / (wall[:, 1] - light[1])
        cast = light[[0, 2]] + (wall[:, [0, 2]] - light[[0, 2]]) * s[:, None]
    ok = np.isfinite(t) & (t > 0)
    hit = a + d * np.where(ok, t, 0)[:, None]
    out = open(sys.argv[2], "w")
    for name, region in (("inside", inside), ("outside", outside)):
        mask = ok & shapely.vectorized.contains(region, hit[:, 0], hit[:, 2])
        idx = np.nonzero(mask)[0]
        out.write(name + " " + str(len(idx)) + "".join(" " + str(i) for i in idx) + "\n")
    every = unary_union([cube] + list(casters.values())).buffer(MARGIN)
    lit_side = np.isfinite(far) & (far > 0) & (wall[:, 1] > light[1] + 0.05)
    mask = lit_side & shapely.vectorized.contains(every, cast[:, 0], cast[:, 1])
    idx = np.nonzero(mask)[0]
    out.write("shadowed " + str(len(idx)) + "".join(" " + str(i) for i in idx) + "\n")


if __name__ == "__main__":
    main()
