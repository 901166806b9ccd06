#!/usr/bin/python3
"""Glyph outlines as polygons, read with fontTools, with shapely areas and
mapbox-earcut triangle counts.

    outline_reference.py FONT CHARS STEPS

For each character prints one line: the character code, the contours as
"x,z x,z ...|..." in em units (x from the glyph's left edge, z growing
downwards from its top), the filled area of the polygons (even-odd, by
shapely) and the triangles earcut makes of them, an outline with the holes
inside it per group.

    outline_reference.py --area FILE

Prints the even-odd area (shapely) of each line of FILE, polygons written
as above.
"""
import sys

import mapbox_earcut as earcut
import numpy as np
from fontTools.ttLib import TTFont
from shapely.geometry import Polygon


def polygons(glyph, glyf, steps):
    coords, ends, flags = glyph.getCoordinates(glyf)
    out, start = [], 0
    for end in ends:
        pts = [(tuple(coords[i]), flags[i] & 1) for i in range(start, end + 1)]
        start = end + 1
        e = []
        for i, (p, on) in enumerate(pts):
            e.append((p, on))
            q, qon = pts[(i + 1) % len(pts)]
            if not on and not qon:
                e.append((((p[0] + q[0]) / 2, (p[1] + q[1]) / 2), 1))
        k = next((i for i, (_, on) in enumerate(e) if on), None)
        if k is None:
            continue
        e = e[k:] + e[:k]
        poly, i, cur = [], 1, e[0][0]
        while i <= len(e):
            p, on = e[i % len(e)]
            if on:
                poly.append(cur)
                cur = p
                i += 1
            else:
                end_p = e[(i + 1) % len(e)][0]
                poly.append(cur)
                k = 1
                while k < steps:
                    t = k / steps
                    poly.append(tuple((1 - t) ** 2 * cur[j] + 2 * (1 - t) * t * p[j] + t * t * end_p[j] for j in range(2)))
                    k += 1
                cur = end_p
                i += 2
        out.append(poly)
    return out


def even_odd_area(polys):
    shapes = [Polygon(p).buffer(0) for p in polys]
    area = shapes[0]
    for sh in shapes[1:]:
        area = area.symmetric_difference(sh)
    return area.area


def areas(path):
    for line in open(path):
        polys = [[tuple(map(float, pt.split(","))) for pt in poly.split(";") if pt] for poly in line.strip().split("|")]
        print("%.8f" % even_odd_area(polys))


def main():
    if sys.argv[1] == "--area":
        areas(sys.argv[2])
        return
    font = TTFont(sys.argv[1])
    chars, steps = sys.argv[2], float(sys.argv[3])
    glyf = font["glyf"]
    upem = font["head"].unitsPerEm
    cmap = font.getBestCmap()
    for ch in chars:
        g = glyf[cmap[ord(ch)]]
        polys = polygons(g, glyf, steps)
        allp = [p for poly in polys for p in poly]
        s = 128.0 / upem
        xmin = min(p[0] for p in allp) * s
        ymax = max(p[1] for p in allp) * s
        top = ymax - np.floor(ymax)
        em = [[((x * s - xmin) / 128, (top - y * s) / 128) for x, y in poly] for poly in polys]
        shapes = [Polygon(p).buffer(0) for p in em]
        area = even_odd_area(em)
        # Groups: each outline with the contours it contains.
        order = sorted(range(len(em)), key=lambda i: -shapes[i].area)
        used, triangles = set(), 0
        for i in order:
            if i in used:
                continue
            used.add(i)
            holes = [j for j in order if j not in used and shapes[i].contains(shapes[j].representative_point())]
            used.update(holes)
            rings = [em[i]] + [em[j] for j in holes]
            verts = np.array([p for r in rings for p in r], np.float64).reshape(-1, 2)
            ends = np.cumsum([len(r) for r in rings]).astype(np.uint32)
            triangles += len(earcut.triangulate_float64(verts, ends)) // 3
        text = "|".join(" ".join("%.6f,%.6f" % p for p in poly) for poly in em)
        print("%d %s %.8f %d" % (ord(ch), text.replace(" ", ";"), area, triangles))


if __name__ == "__main__":
    main()
