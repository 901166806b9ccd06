#!/usr/bin/env python3
"""The 12-instruction transform-and-light program of bench_vertex_emulator,
evaluated by numpy over 20,000 vertices at once in float32: position by the
transform, normal by the 3x3 part of a second matrix, normalised, a
directional light clamped at zero, coloured, plus ambient, times the vertex
colour, clamped at one, and the texture coordinates copied. Prints the best
time of 20 runs in seconds."""
import time

import numpy as np

f32 = np.float32
n = 20000
rng = np.random.default_rng(3)
pos = rng.uniform(-1, 1, (n, 3)).astype(f32)
nor = rng.uniform(-1, 1, (n, 3)).astype(f32)
dif = rng.uniform(0, 1, (n, 4)).astype(f32)
tex = rng.uniform(0, 1, (n, 2)).astype(f32)
m0 = rng.uniform(-1, 1, (4, 4)).astype(f32)
m4 = rng.uniform(-1, 1, (4, 4)).astype(f32)
light = np.array([0.267, 0.534, 0.801, 0], f32)
zero = np.zeros(4, f32)
colour = np.array([0.9, 0.8, 0.7, 1], f32)
ambient = np.array([0.1, 0.1, 0.1, 0], f32)
ones = np.ones(4, f32)
best = 1e9
for _ in range(20):
    t = time.perf_counter()
    v0 = np.hstack([pos, np.ones((n, 1), f32)])                 # iPos
    v3 = np.hstack([nor, np.zeros((n, 1), f32)])                # iNorm
    o_pos = v0 @ m0                                             # M4X4 oPos, v0, c0
    r0 = np.zeros((n, 4), f32)
    r0[:, :3] = v3[:, :3] @ m4[:3, :3]                          # M3X3 r0, v3, c4
    r1 = np.repeat((r0[:, :3] * r0[:, :3]).sum(1, keepdims=True), 4, 1)  # DP3 r1, r0, r0
    r1 = np.repeat(1 / np.sqrt(np.abs(r1[:, 3:4])), 4, 1)      # RSQ r1, r1
    r0 = r0 * r1                                                # MUL r0, r0, r1
    r2 = np.repeat((r0[:, :3] * light[:3]).sum(1, keepdims=True), 4, 1)  # DP3 r2, r0, c8
    r2 = np.maximum(r2, zero)                                   # MAX r2, r2, c9
    r3 = r2 * colour                                            # MUL r3, r2, c10
    r3 = r3 + ambient                                           # ADD r3, r3, c11
    o_d0 = r3 * dif                                             # MUL oD0, r3, v5
    o_t0 = tex.copy()                                           # MOV oT0, v7
    o_d0 = np.minimum(o_d0, ones)                               # MIN oD0, oD0, c12
    best = min(best, time.perf_counter() - t)
print(best)
