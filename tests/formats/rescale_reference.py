#!/usr/bin/env python3
"""Corner-aligned bilinear rescale in numpy, float32 throughout.

usage: rescale_reference.py in.rgba W H out.rgba w h
Target (j, i) samples source (j (W-1) / (w-1), i (H-1) / (h-1)); the two
columns are blended down the rows first and truncated, then across.
"""
import sys
import numpy as np

src_path, W, H, out_path, w, h = sys.argv[1], *map(int, sys.argv[2:4]), sys.argv[4], *map(int, sys.argv[5:7])
img = np.fromfile(src_path, dtype=np.uint8).reshape(H, W, 4).astype(np.float32)


def positions(n, N):
    i = np.arange(n, dtype=np.float32)
    k = np.float32(1.0) / np.float32(n - 1)
    f = (i * np.float32(N - 1)) * k
    p0 = np.minimum(f.astype(np.int64), N - 1)
    p1 = np.where(p0 < N - 1, p0 + 1, p0)
    return p0, p1, (f - p0.astype(np.float32)).astype(np.float32)


y0, y1, ty = positions(h, H)
x0, x1, tx = positions(w, W)
ty = ty[:, None, None]
tx = tx[None, :, None]
p00 = img[y0][:, x0]
p01 = img[y1][:, x0]
p10 = img[y0][:, x1]
p11 = img[y1][:, x1]
a = np.trunc(p00 + (p01 - p00) * ty)
b = np.trunc(p10 + (p11 - p10) * ty)
out = np.trunc(a + (b - a) * tx).astype(np.int64) & 0xFF
out.astype(np.uint8).tofile(out_path)
