# Light on a flat textured square by numpy: Lambert's cosine times the
# range falloff (1 - d^2 / range^2, not below 0) times the texel and light
# colours, and for a spot the cone factor (cos to the axis - cos 45) /
# (1 - cos 45) clamped to 0..1, at the square's point seen by each pixel.
# Input: a text line "kind size depth lightz range ax ay az tr tg tb cr cg cb"
# (kind 0 point, 1 spot), then size x size x 4 bytes of the frame read
# back, first row at -y. Output: the largest channel difference in 1/255.
import sys

import numpy as np

raw = open(sys.argv[1], "rb").read()
head, _, frame = raw.partition(b"\n")
f = [float(x) for x in head.split()]
kind, size, depth, lz, rng = int(f[0]), int(f[1]), f[2], f[3], f[4]
axis = np.array(f[5:8])
texel = np.array(f[8:11])
colour = np.array(f[11:14])
px = np.frombuffer(frame, dtype=np.uint8, count=size * size * 4).reshape(size, size, 4)[..., :3].astype(float)
half = size / 2.0
s = (np.arange(size) + 0.5 - half) / half
X, Y = np.meshgrid(s * depth, s * depth)  # rows are y, columns x
P = np.stack([X, Y, np.full_like(X, depth)], axis=-1)
L = np.array([0.0, 0.0, lz])
to_light = L - P
d2 = (to_light ** 2).sum(-1)
normal = np.array([0.0, 0.0, -1.0])
lambert = np.clip((to_light @ normal) / np.sqrt(d2), 0, None)
falloff = np.clip(1 - d2 / rng ** 2, 0, None)
k = lambert * falloff
if kind == 1:
    c = ((P - L) @ axis) / (np.linalg.norm(axis) * np.sqrt(d2))
    k = k * np.clip((c - np.sqrt(0.5)) / (1 - np.sqrt(0.5)), 0, 1)
want = np.rint(np.minimum(1.0, texel * colour * k[..., None]) * 255)
print(int(np.abs(px - want).max()))
