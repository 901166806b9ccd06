"""The demo's exposure view against numpy.

The demo's LOOP draws the frame's scene again into a surface a quarter of
the frame's size, measures its mean luminance e (0.3 r + 0.6 g + 0.1 b,
0..255) and lays it at the top right through the exposure curve
    rgb' = saturate(rgb + rgb (p1 + L^p2)),  L = luminance of rgb,
    p1 = (target - e) / 255.
This script reads the player's frame and finds, with numpy:
  - the view before the curve, from the frame itself: each pixel of the
    box is the mean of the frame's block of pixels it covers, for blocks
    clear of the pixels the view does not share with the frame (given in a
    file: overlays, the glow, the plain background, which the view draws as
    the environment sphere, and the box itself);
  - p1 fitted to those pixels (least mean absolute error on a 0.0005 grid),
    with the error of the fit and the error of leaving the pixels as they
    are;
  - the view's own exposure, the mean luminance of the whole box with the
    fitted curve undone (L' = L (1 + p1 + L^p2) solved for L), and the p1
    it drives.

usage: exposure_view.py RAW W H X Y BW BH P2 TARGET EXCLUDED OUT
  RAW: the frame's RGBA bytes, W x H; X Y BW BH: the view's box;
  EXCLUDED: pixel indices of the frame, whitespace separated.
OUT gets "cells P1 FIT_ERROR IDENTITY_ERROR EXPOSURE DRIVEN_P1".
"""
import sys

import numpy as np


def luminance(c):
    return 0.3 * c[..., 0] + 0.6 * c[..., 1] + 0.1 * c[..., 2]


def curve(c, p1, p2):
    f = 1.0 + p1 + luminance(c) ** p2
    return np.clip(c * f[..., None], 0.0, 1.0)


def main(argv):
    raw, w, h, x, y, bw, bh, p2, target, excluded_path, out = argv[1:12]
    w, h, x, y, bw, bh = (int(v) for v in (w, h, x, y, bw, bh))
    p2, target = float(p2), float(target)
    frame = np.fromfile(raw, dtype=np.uint8).reshape(h, w, 4)[..., :3].astype(np.float64) / 255.0
    excluded = np.zeros(h * w, dtype=bool)
    with open(excluded_path) as f:
        idx = np.array([int(t) for t in f.read().split()], dtype=np.int64)
    excluded[idx[(idx >= 0) & (idx < h * w)]] = True
    excluded = excluded.reshape(h, w)
    view = frame[y:y + bh, x:x + bw]

    rows = (np.arange(bh + 1) * h) // bh
    cols = (np.arange(bw + 1) * w) // bw
    before, after = [], []
    for i in range(bh):
        for j in range(bw):
            r0, r1, c0, c1 = rows[i], rows[i + 1], cols[j], cols[j + 1]
            if excluded[r0:r1, c0:c1].any():
                continue
            before.append(frame[r0:r1, c0:c1].reshape(-1, 3).mean(axis=0))
            after.append(view[i, j])
    before, after = np.array(before), np.array(after)
    if len(before) == 0:
        with open(out, "w") as f:
            f.write("0 0 1 1 0 0\n")
        return 0

    grid = np.arange(-1.0, 1.0, 0.0005)
    errors = np.array([np.abs(curve(before, p, p2) - after).mean() for p in grid])
    p1 = float(grid[errors.argmin()])
    fit = float(errors.min())
    identity = float(np.abs(before - after).mean())

    # The curve undone on the whole box: L^(p2+1) + (1 + p1) L = L'.
    shown = luminance(view).reshape(-1)
    lo, hi = np.zeros_like(shown), np.ones_like(shown)
    for _ in range(50):
        mid = 0.5 * (lo + hi)
        over = mid ** (p2 + 1) + (1.0 + p1) * mid > shown
        hi = np.where(over, mid, hi)
        lo = np.where(over, lo, mid)
    exposure = 255.0 * float((0.5 * (lo + hi)).mean())
    driven = (target - exposure) / 255.0
    with open(out, "w") as f:
        f.write(f"{len(before)} {p1:.6f} {fit:.6f} {identity:.6f} {exposure:.4f} {driven:.6f}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
