#!/usr/bin/python3
"""Text of the player's built-in font, composited from FreeType's bitmaps.

    text_reference.py FONT TEXT X Y W H OUT

Renders each character of TEXT at 11 pixels per em, keeps the columns that
hold ink (the glyph's run in the strip), doubles the coverage as the loader
does and blends white over black at the pen, which advances by the glyph's
width (blank: 2 pixels, no spacing). Writes W x H grey bytes to OUT.
"""
import sys

import freetype
import numpy as np


def main():
    path, text = sys.argv[1], sys.argv[2]
    x0, y0, w, h = (int(v) for v in sys.argv[3:7])
    out = sys.argv[7]
    face = freetype.Face(path)
    face.set_pixel_sizes(0, 11)
    ascender = face.size.ascender >> 6
    img = np.zeros((h, w), np.float64)
    pen = x0
    for ch in text:
        if ch == " ":
            pen += 2
            continue
        face.load_char(ch, freetype.FT_LOAD_RENDER)
        g = face.glyph
        bm = g.bitmap
        cov = np.array(bm.buffer, np.float64).reshape(bm.rows, bm.pitch)[:, : bm.width] if bm.rows else None
        if cov is None or not cov.any():
            continue
        cols = np.nonzero(cov.any(axis=0))[0]
        cov = cov[:, cols[0] : cols[-1] + 1]
        a = np.minimum(255.0, cov * 2) / 255.0
        top = y0 + ascender - g.bitmap_top
        ys, xs = slice(max(top, 0), min(top + a.shape[0], h)), slice(max(pen, 0), min(pen + a.shape[1], w))
        part = a[ys.start - top : ys.stop - top, xs.start - pen : xs.stop - pen]
        img[ys, xs] = 255.0 * part + img[ys, xs] * (1 - part)
        pen += a.shape[1]
    np.rint(img).astype(np.uint8).tofile(out)


if __name__ == "__main__":
    main()
