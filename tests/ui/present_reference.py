#!/usr/bin/python3
"""Nearest-neighbour scaling of a raw RGBA picture to W x H RGB with numpy.

    present_reference.py IN w h W H OUT

Row y takes picture row trunc(y * h * (1 / H)) in single precision; along a
row a column counter starts at 0 and advances by w / W per pixel.
"""
import sys

import numpy as np


def main():
    src, w, h, W, H, out = sys.argv[1], *map(int, sys.argv[2:6]), sys.argv[6]
    pic = np.fromfile(src, np.uint8).reshape(h, w, 4)
    f32 = np.float32
    rows = (np.arange(H, dtype=f32) * f32(h) * (f32(1) / f32(H))).astype(np.int64)
    step = f32(w) / f32(W)
    counter = np.concatenate([[f32(0)], np.cumsum(np.full(W - 1, step, f32), dtype=f32)])
    cols = counter.astype(np.int64)
    pic[np.minimum(rows, h - 1)][:, np.minimum(cols, w - 1), :3].tofile(out)


if __name__ == "__main__":
    main()
