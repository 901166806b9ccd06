#!/usr/bin/env python3
"""Texels a texture-space triangle covers, rasterised with numpy, and the
three alpha answers over them.

usage: alpha_scan_reference.py alpha.raw W H cases.txt
alpha.raw: W x H alpha bytes. cases.txt: per line u0 v0 u1 v1 u2 v2 ratio
followed by the engine's answers any ratio full (0/1). Prints the number of
lines whose answers differ, then the first few of them."""
import sys
import numpy as np

alpha_path, W, H, cases = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
alpha = np.fromfile(alpha_path, dtype=np.uint8).reshape(H, W)


def wrap(x):
    x = np.float32(x)
    if np.isnan(x):
        return np.float32(0)
    if x > 0:
        return np.float32(x - np.trunc(x))
    return np.float32(np.float32(x + np.float32(1)) - np.trunc(x))


def texel(u, n):
    w = wrap(u)
    if not (0 <= w <= 1):
        w = np.float32(0)
    return int(np.trunc(np.float32(w * np.float32(n))))


def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def edge(p, q, y):
    if q[1] == p[1]:
        return p[0]
    return p[0] + tdiv((y - p[1]) * (q[0] - p[0]), q[1] - p[1])


def covered(c):
    """Coverage mask (H x W counts) of the triangle, row spans as the scan
    defines them: rows top..bottom-1, edges T-M then M-L against T-L, spans
    wrapped by the image size."""
    p = [(texel(c[2 * i], W), texel(c[2 * i + 1], H)) for i in range(3)]
    top = min(range(3), key=lambda i: (p[i][1], i))
    rest = sorted([(top + 1) % 3, (top + 2) % 3])
    m, l = rest if p[rest[1]][1] >= p[rest[0]][1] else rest[::-1]
    T, M, L = p[top], p[m], p[l]
    mask = np.zeros((H, W), dtype=np.int64)
    for y in range(T[1], L[1]):
        xa = edge(T, M, y) if y < M[1] else edge(M, L, y)
        xb = edge(T, L, y)
        lo, hi = min(xa, xb), max(xa, xb)
        r = (y + 32 * H) % H
        s, e = (lo + 32 * W) % W, (hi + 32 * W) % W
        if e < s:
            e += W
        s, e = min(max(s, 0), W), min(max(e, 0), W)
        mask[r, s:e] += 1
    return mask


bad = []
for n, line in enumerate(open(cases)):
    f = line.split()
    c = [np.float32(float(v)) for v in f[:6]]
    ratio = np.float32(float(f[6]))
    got = tuple(int(v) for v in f[7:10])
    mask = covered(c)
    count = int(mask.sum())
    clear = int((mask * (alpha < 16)).sum())
    want = (int(clear > 0), int(np.float32(count) * ratio < np.float32(clear)), int(((mask > 0) & (alpha > 16)).sum() == 0))
    if got != want:
        bad.append("%d: got %s want %s" % (n, got, want))
print(len(bad))
for b in bad[:5]:
    print(b)
