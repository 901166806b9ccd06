#!/usr/bin/python3
"""Writes a small TrueType font with fontTools' FontBuilder.

    make_test_font.py OUT.ttf [CONTOURS]

Glyphs: "O" (an outer square outline with a square hole, opposite
directions), "i" (two separate boxes, same direction), "Q" (a quadratic
ring: off-curve points only) and "#" made of CONTOURS small boxes (33 by
default, one more than a glyph may have). 1000 units per em.
"""
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen


def box(pen, x0, y0, x1, y1, clockwise=True):
    pts = [(x0, y0), (x0, y1), (x1, y1), (x1, y0)]
    if not clockwise:
        pts.reverse()
    pen.moveTo(pts[0])
    for p in pts[1:]:
        pen.lineTo(p)
    pen.closePath()


def main():
    out = sys.argv[1]
    contours = int(sys.argv[2]) if len(sys.argv) > 2 else 33
    glyphs = {}

    pen = TTGlyphPen(None)
    glyphs[".notdef"] = pen.glyph()

    pen = TTGlyphPen(None)
    box(pen, 100, 0, 600, 700)
    box(pen, 200, 100, 500, 600, clockwise=False)
    glyphs["O"] = pen.glyph()

    pen = TTGlyphPen(None)
    box(pen, 100, 0, 200, 500)
    box(pen, 100, 600, 200, 700)
    glyphs["i"] = pen.glyph()

    pen = TTGlyphPen(None)
    pen.qCurveTo((100, 350), (350, 700), (600, 350), (350, 0), None)
    pen.closePath()
    glyphs["Q"] = pen.glyph()

    pen = TTGlyphPen(None)
    for k in range(contours):
        x = 20 * (k % 11)
        y = 20 * (k // 11)
        box(pen, x, y, x + 10, y + 10)
    glyphs["numbersign"] = pen.glyph()

    order = [".notdef", "O", "i", "Q", "numbersign"]
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({ord("O"): "O", ord("i"): "i", ord("Q"): "Q", ord("#"): "numbersign"})
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({g: (700, 0) for g in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "QorTest", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    fb.save(out)


if __name__ == "__main__":
    main()
