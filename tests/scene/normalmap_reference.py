#!/usr/bin/env python3
"""Reference maps of bump slots, written from the description of the
normal-map builder, without the engine (numpy when it is there).

  normal IN.raw W H OUT.raw     RGBA normal map of a grey height field
  horizon IN.raw W H OUT.raw    RGBA horizon map of a (smoothed) height field
  reduce IN.raw W H CH OUT.raw  point-sampled 512 x 512 copy
"""
import math
import struct
import sys


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def invsqrt(x):
    x = f32(x)
    i = struct.unpack("I", struct.pack("f", x))[0]
    i = (0x5F3759DF - (i >> 1)) & 0xFFFFFFFF
    y = struct.unpack("f", struct.pack("I", i))[0]
    for _ in range(2):
        y = f32(y * f32(1.5 - f32(0.5 * x * y * y)))
    return y


def linesmooth(line):
    n = len(line)
    pts = [(0, line[0])]
    value, start = line[0], 0
    for j in range(1, n):
        if line[j] == value:
            continue
        if start < j - 1 and abs(line[j] - value) >= 2:
            pts.append((j - 1, value))
        pts.append((j, line[j]))
        start, value = j, line[j]
    if start < n - 1 and abs(value - line[0]) >= 2:
        pts.append((n - 1, value))
    pts.append((n, line[0]))
    out = []
    for p in range(len(pts) - 1):
        (d, vd), (e, ve) = pts[p], pts[p + 1]
        if e <= d or len(out) >= n:
            continue
        span = e - d
        slope = 0.0 if (p == 0 and span >= 2) else (ve - vd) * 25.0 / 255.0 / span
        out += [slope] * min(span, n - len(out))
    return out + [0.0] * (n - len(out))


def pair_sums(s):
    n = len(s)
    return [s[x] + s[x + 1] if x < n - 1 else s[0] + s[n - 1] for x in range(n)]


def byte(v):
    return 0 if v <= 0 else 255 if v >= 255 else int(v)


def normal(h, w, ht):
    sx = [0.0] * (w * ht)
    sy = [0.0] * (w * ht)
    for y in range(ht):
        row = pair_sums(linesmooth(h[y * w:(y + 1) * w]))
        for x in range(w):
            sx[y * w + x] = row[x]
    for x in range(w):
        col = pair_sums(linesmooth([h[y * w + x] for y in range(ht)]))
        for y in range(ht):
            sy[y * w + x] = col[y]
    out = bytearray()
    for i in range(w * ht):
        a, b = sx[i], sy[i]
        k = invsqrt(a * a + b * b + 0.64)
        out += bytes([byte(128 + 127 * a * k), byte(128 - 127 * b * k), byte(128 + 101.6 * k),
                      h[i] - 32 if h[i] > 32 else 0])
    return bytes(out)


def horizon(h, w, ht):
    steps = [(1, 0), (0, 1), (-1, 0), (0, -1)]
    signs = [1, 1, 1, -1]
    out = bytearray(w * ht * 4)
    for y in range(ht):
        for x in range(w):
            c = h[y * w + x]
            for i, (dx, dy) in enumerate(steps):
                hz = 1.0
                for k in range(1, 8):
                    v = h[((y + k * dy) % ht) * w + (x + k * dx) % w]
                    rise = signs[i] * (v - c) / 255.0
                    if rise > 0:
                        run = k / 255.0
                        hz = min(hz, run / math.sqrt(rise * rise + run * run))
                out[(y * w + x) * 4 + i] = byte(hz * 255)
    return bytes(out)


def reduce(src, w, h, ch):
    out = bytearray()
    for i in range(512):
        row = i * h // 512
        for j in range(512):
            col = (j * w) >> 9
            out += src[(row * w + col) * ch:(row * w + col + 1) * ch]
    return bytes(out)


def main():
    cmd = sys.argv[1]
    data = open(sys.argv[2], "rb").read()
    w, h = int(sys.argv[3]), int(sys.argv[4])
    if cmd == "normal":
        out, dst = normal(data, w, h), sys.argv[5]
    elif cmd == "horizon":
        out, dst = horizon(data, w, h), sys.argv[5]
    else:
        out, dst = reduce(data, w, h, int(sys.argv[5])), sys.argv[6]
    open(dst, "wb").write(out)


if __name__ == "__main__":
    main()
