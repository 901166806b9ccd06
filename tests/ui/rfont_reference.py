#!/usr/bin/python3
"""A text of the player's frame-rate font, composited from the reference
strip of font2d_reference.py.

    rfont_reference.py FONT TEXT X Y W H OUT CODE=VALUE ...

Cuts the strip into one glyph per run (0x21..0xFF in order), doubles alpha as
the loader does and blends the strip's red channel (the text is drawn red)
over black at the pen: a glyph advances by its width + 5, a blank by 12.
Writes W x H bytes of the red channel to OUT.
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import font2d_reference  # noqa: E402


def main():
    path, text = sys.argv[1], sys.argv[2]
    x0, y0, w, h = (int(v) for v in sys.argv[3:7])
    out = sys.argv[7]
    pairs = [tuple(int(v, 0) for v in a.split("=")) for a in sys.argv[8:]]
    s = font2d_reference.strip(path, pairs)
    inked = s[:, :, 3].any(axis=0)
    runs, x = [], 0
    while x < len(inked):
        if inked[x]:
            start = x
            while x < len(inked) and inked[x]:
                x += 1
            runs.append((start, x - start))
        else:
            x += 1
    img = np.zeros((h, w), np.float64)
    pen = x0
    for ch in text:
        if ch == " ":
            pen += 12
            continue
        start, width = runs[ord(ch) - 0x21]
        g = s[:, start : start + width].astype(np.float64)
        a = np.minimum(255.0, g[:, :, 3] * 2) / 255.0
        gh = min(g.shape[0], h - y0)
        gw = min(width, w - pen)
        if gh > 0 and gw > 0:
            part = a[:gh, :gw]
            img[y0 : y0 + gh, pen : pen + gw] = g[:gh, :gw, 0] * part + img[y0 : y0 + gh, pen : pen + gw] * (1 - part)
        pen += width + 5
    np.rint(img).astype(np.uint8).tofile(out)


if __name__ == "__main__":
    main()
