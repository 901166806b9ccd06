#!/usr/bin/env python3
"""Reference maps of bump slots, written from the description of the
normal-map builder, without the engine (numpy when it is there).

  normal IN.raw W H OUT.raw     RGBA normal map of a grey height field
  horizon IN.raw W H OUT.raw [STEPS clamp]
                                RGBA horizon map of a (smoothed) height field
  fake IN.raw W H OUT.raw       RGBA fake-normal map (height curve 50 sqrt(v/255))
  fakelit TEX.raw TW TH IN.raw W H SX SY SZ OUT.raw
                                a texture lit through the fake normals as
                                stored (no ambient colour), alpha kept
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


def horizon(h, w, ht, count=7, clamp=False):
    steps = [(1, 0), (0, 1), (-1, 0), (0, -1)]
    signs = [1, 1, 1, -1]
    out = bytearray(w * ht * 4)
    for y in range(ht):
        for x in range(w):
            c = h[y * w + x]
            for i, (dx, dy) in enumerate(steps):
                hz = 1.0
                for k in range(1, count + 1):
                    if clamp:
                        v = h[min(max(y + k * dy, 0), ht - 1) * w + min(max(x + k * dx, 0), w - 1)]
                    else:
                        v = h[((y + k * dy) % ht) * w + (x + k * dx) % w]
                    rise = signs[i] * (v - c) / 255.0
                    if rise > 0:
                        run = k / 255.0
                        hz = min(hz, run / math.sqrt(rise * rise + run * run))
                out[(y * w + x) * 4 + i] = byte(hz * 255)
    return bytes(out)


def fake(h, w, ht):
    curve = [f32(50 * math.sqrt(v / 255.0)) for v in range(256)]
    out = bytearray()
    for y in range(ht):
        for x in range(w):
            g = lambda X, Y: curve[h[(Y % ht) * w + X % w]]
            m = g(x, y)
            dr, dl, dd, du = g(x + 1, y) - m, m - g(x - 1, y), g(x, y + 1) - m, m - g(x, y - 1)
            a, b = invsqrt(du * du + dr * dr + 0.64), invsqrt(dr * dr + dd * dd + 0.64)
            o, t = invsqrt(du * du + dl * dl + 0.64), invsqrt(dd * dd + dl * dl + 0.64)
            nx, ny, nz = (a + b) * dr + (o + t) * dl, dd * (t + b) + du * (o + a), 0.8 * (a + b + o + t)
            k = 127 * invsqrt(nx * nx + ny * ny + nz * nz)
            c = h[y * w + x]
            out += bytes([byte(128 + nx * k), byte(128 + ny * k), byte(128 + nz * k), c - 32 if c > 32 else 0])
    return bytes(out)


def fakelit(tex, tw, th, h, w, ht, sun):
    normals = fake(h, w, ht)
    lx, ly, lz = -sun[0], -sun[2], 1 + sun[1]
    ln = math.sqrt(lx * lx + ly * ly + lz * lz)
    lx, ly, lz = lx / ln, ly / ln, lz / ln
    out = bytearray()
    for y in range(th):
        for x in range(tw):
            nx = min(max((w - 1) * x // tw, 0), w - 1)
            ny = min(max((ht - 1) * y // th, 0), ht - 1)
            m = normals[(ny * w + nx) * 4:(ny * w + nx) * 4 + 3]
            n = [(m[0] - 128) / 127.0, (m[1] - 128) / 127.0, (m[2] - 128) / 127.0]
            nl = math.sqrt(sum(c * c for c in n))
            n = [c / nl for c in n]
            d = max(0.0, 1.1 * (lx * n[0] + ly * n[1] + lz * n[2]))
            f = 2.0 if d > 1 else 2.0 * d
            p = tex[(y * tw + x) * 4:(y * tw + x) * 4 + 4]
            out += bytes([byte(min(p[c] / 255.0 * f, 1.0) * 255) for c in range(3)] + [p[3]])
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
        count = int(sys.argv[6]) if len(sys.argv) > 6 else 7
        out, dst = horizon(data, w, h, count, len(sys.argv) > 7), sys.argv[5]
    elif cmd == "fake":
        out, dst = fake(data, w, h), sys.argv[5]
    elif cmd == "fakelit":
        field = open(sys.argv[5], "rb").read()
        fw, fh = int(sys.argv[6]), int(sys.argv[7])
        sun = [float(v) for v in sys.argv[8:11]]
        out, dst = fakelit(data, w, h, field, fw, fh, sun), sys.argv[11]
    else:
        out, dst = reduce(data, w, h, int(sys.argv[5])), sys.argv[6]
    open(dst, "wb").write(out)


if __name__ == "__main__":
    main()
