#!/usr/bin/env python3
"""The colours a procedural texture gives on a 64 x 64 grid of (u, v) in
[0, 2), computed with numpy in float32 as the formula table does:
  procedural_reference.py pixels.rgba width height volume.rgba side
The program is Color() = rgb(textureR(u,v), textureG(u*3,v),
triangular(u+v) x 200 + texture3DR(5,u,v,u*v) x 0.125), alpha 255, with the
volume (side slices of side x side pixels) in texture slot 5. Prints the
4,096 packed values, one line, row by row."""
import sys

import numpy as np

f32 = np.float32
px = np.fromfile(sys.argv[1], dtype=np.uint8)
w, h = int(sys.argv[2]), int(sys.argv[3])
img = px.reshape(h, w, 4).astype(np.int64)
side = int(sys.argv[5])
vol = np.fromfile(sys.argv[4], dtype=np.uint8).reshape(side * side, side, 4).astype(np.int64)


def modulo1(x):
    t = np.trunc(x)
    return np.where(x > 0, x - t, x + f32(1) - t).astype(f32)


def sample(c, x, y, image=None, w=w, h=h, base=0):
    image = img if image is None else image
    fx = (modulo1(x) * f32(w)).astype(f32)
    fy = (modulo1(y) * f32(h)).astype(f32)
    return bilinear(image, c, fx, fy, w, h, base)


def bilinear(image, c, fx, fy, w, h, base):
    ix = np.fmod(np.trunc(fx), f32(w)).astype(np.int64)
    iy = np.fmod(np.trunc(fy), f32(h)).astype(np.int64)
    tx = (fx - np.trunc(fx)).astype(f32)
    ty = (fy - np.trunc(fy)).astype(f32)
    x1 = np.where(ix + 1 < w, ix + 1, 0)
    y1 = np.where(iy + 1 < h, iy + 1, 0)
    p00, p10 = image[base + iy, ix, c], image[base + iy, x1, c]
    p01, p11 = image[base + y1, ix, c], image[base + y1, x1, c]
    top = np.trunc(p00.astype(f32) + tx * (p10 - p00).astype(f32)).astype(np.int64)
    bottom = np.trunc(p01.astype(f32) + tx * (p11 - p01).astype(f32)).astype(np.int64)
    return np.trunc(top.astype(f32) + ty * (bottom - top).astype(f32)).astype(np.int64)


def sample3d(c, x, y, z):
    W = side
    fx = (modulo1(x) * f32(W)).astype(f32)
    fy = (modulo1(y) * f32(W)).astype(f32)
    fz = (modulo1(z) * f32(W)).astype(f32)
    iz = np.fmod(np.trunc(fz), f32(W)).astype(np.int64)
    tz = (fz - np.trunc(fz)).astype(f32)
    s0 = bilinear(vol, c, fx, fy, W, W, iz * W)
    s1 = bilinear(vol, c, fx, fy, W, W, np.where(iz + 1 < W, iz + 1, 0) * W)
    return np.trunc(s0.astype(f32) + tz * (s1 - s0).astype(f32)).astype(np.int64)


j, i = np.meshgrid(np.arange(64), np.arange(64))
u = (j.astype(f32) / f32(32)).astype(f32)
v = (i.astype(f32) / f32(32)).astype(f32)
r = sample(0, u, v)
g = sample(1, (u * f32(3)).astype(f32), v)
s = (u + v).astype(f32)
d = np.abs(s - np.trunc(s)).astype(f32)
tri = np.where(d < f32(0.5), f32(2) * d, f32(2) - f32(2) * d).astype(f32)
v3 = sample3d(0, u, v, (u * v).astype(f32))
b = np.trunc((tri * f32(200) + (v3.astype(f32) * f32(0.125))).astype(f32)).astype(np.int64)
packed = ((255 << 24) + (r << 16) + (g << 8) + b) & 0xFFFFFFFF
packed = np.where(packed >= 1 << 31, packed - (1 << 32), packed)
print(" ".join(str(int(x)) for x in packed.ravel()))
