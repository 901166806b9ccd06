#!/usr/bin/python3
"""Glyph outlines as polygons from FreeType's own outline walk
(python3-freetype's Outline.decompose), hinted at the size the 3D text
reads them.

    outline_freetype.py FONT CHARS STEPS SIZE

SIZE is the character size in 26.6 units. For each character prints one
line: the character code and the contours as "x,z;x,z;...|..." in em units
of 128 pixels (x from the outline's leftmost point, z growing downwards
from its top point less the glyph's whole-pixel bearing), each conic arc
sampled at t = k / STEPS, 0 < k < STEPS, after its start point.
"""
import sys

import freetype


def main():
    font, chars, steps, size = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    face = freetype.Face(font)
    face.set_char_size(size)
    for ch in chars:
        face.load_char(ch, freetype.FT_LOAD_NO_BITMAP)
        outline = face.glyph.outline
        pts = outline.points
        xmin = min(p[0] for p in pts)
        top = max(p[1] for p in pts)
        offset = face.glyph.metrics.horiBearingY >> 6

        def em(p):
            return ((p[0] / 64 - xmin / 64) / 128, ((top / 64 - offset) - p[1] / 64) / 128)

        polys = []
        state = {"cur": None}

        def move_to(a, _):
            polys.append([em((a.x, a.y))])
            state["cur"] = (a.x, a.y)

        def line_to(a, _):
            polys[-1].append(em((a.x, a.y)))
            state["cur"] = (a.x, a.y)

        def conic_to(c, a, _):
            p0, p1, p2 = state["cur"], (c.x, c.y), (a.x, a.y)
            for k in range(1, steps):
                t = k / steps
                u = 1 - t
                polys[-1].append(em((u * u * p0[0] + 2 * u * t * p1[0] + t * t * p2[0],
                                     u * u * p0[1] + 2 * u * t * p1[1] + t * t * p2[1])))
            polys[-1].append(em(p2))
            state["cur"] = p2

        def cubic_to(c1, c2, a, _):
            raise SystemExit("cubic arcs are not expected in this font")

        outline.decompose(None, move_to=move_to, line_to=line_to, conic_to=conic_to, cubic_to=cubic_to)
        # The walk closes each contour on its start point, which the list
        # holds first.
        for p in polys:
            if len(p) > 1 and abs(p[-1][0] - p[0][0]) < 1e-9 and abs(p[-1][1] - p[0][1]) < 1e-9:
                p.pop()
        print("%d %s" % (ord(ch), "|".join(";".join("%.7f,%.7f" % q for q in p) for p in polys)))


if __name__ == "__main__":
    main()
