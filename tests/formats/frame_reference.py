#!/usr/bin/env python3
"""Reference frames for the frame-resampling tests, written from the
integer formulas with numpy's float32 for every float step.

usage: frame_reference.py OP IN OUT ARGS...
       frame_reference.py batch FILE  each line of FILE an OP IN OUT ARGS...
  resample IN OUT sw sh w h          IN: sw x sh RGBA, OUT: w x h RGBA
  map IN OUT DST sw sh w h lum x1 y1 x2 y2 x3 y3 x4 y4
                                     DST: w x h RGBA drawn over, OUT the result
  raccord IN OUT w h hf vf           RGBA cross-fade
  raccordxy IN OUT w h hf vf seed    8x16y cross-fade, the same jitter draws
  mergexy IN OUT IN2 w h seed seed2 wt
                                     IN and IN2 cross-faded on both borders
                                     (seeds seed and seed2), then blended in
                                     the 8x16y form with weight wt
"""
import math
import sys

import numpy as np

f32 = np.float32


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def lerp8(a, b, f):
    return a - ((f * (a - b)) >> 8) if b < a else a + ((f * (b - a)) >> 8)


def frac(s):
    return f32(s - f32(int(s)))


def sample(src, sw, sh, x, y, fx, fy, c):
    x1, y1 = min(x + 1, sw - 1), min(y + 1, sh - 1)
    left = lerp8(int(src[y, x, c]), int(src[y1, x, c]), fy)
    right = lerp8(int(src[y, x1, c]), int(src[y1, x1, c]), fy)
    return lerp8(left, right, fx)


def resample(src, sw, sh, w, h):
    out = np.zeros((h, w, 4), np.uint8)
    step_y, step_x = f32(f32(sh - 1) / f32(h)), f32(f32(sw - 1) / f32(w))
    sy = f32(0)
    for i in range(h):
        y0, fy = min(int(sy), sh - 1), int(f32(frac(sy) * f32(255)))
        sx = f32(0)
        for j in range(w):
            x0, fx = min(int(sx), sw - 1), int(f32(frac(sx) * f32(255)))
            for c in range(4):
                out[i, j, c] = sample(src, sw, sh, x0, y0, fx, fy, c)
            sx = f32(sx + step_x)
        sy = f32(sy + step_y)
    return out


def mapping(src, sw, sh, dst, w, h, lum, corners):
    rows = [[w, 0, 0.0, 0.0, 0.0, 0.0] for _ in range(h)]
    uv = [(f32(0), f32(0)), (f32(1), f32(0)), (f32(1), f32(1)), (f32(0), f32(1))]
    for e in range(4):
        a, ua = corners[e], uv[e]
        b, ub = corners[(e + 1) % 4], uv[(e + 1) % 4]
        if a[1] == b[1]:
            continue
        if b[1] < a[1]:
            a, b, ua, ub = b, a, ub, ua
        n = b[1] - a[1]
        for i in range(n):
            row = a[1] + i
            if row < 0 or row >= h:
                continue
            x = a[0] + trunc_div(i * (b[0] - a[0]), n)
            u = f32(ua[0] + f32(f32(f32(ub[0] - ua[0]) * f32(i)) / f32(n)))
            v = f32(ua[1] + f32(f32(f32(ub[1] - ua[1]) * f32(i)) / f32(n)))
            r = rows[row]
            if x < r[0]:
                r[0], r[2], r[3] = x, u, v
            if x > r[1]:
                r[1], r[4], r[5] = x, u, v
    out = dst.copy()
    for ry in range(h):
        mn, mx, umin, vmin, umax, vmax = rows[ry]
        if mn >= mx:
            continue
        xs, xe = max(mn, 0), (mx if mx < w else w - 1)
        if xs >= xe:
            continue
        u0, u1 = int(f32(f32(sw - 1) * f32(umin))), int(f32(f32(sw - 1) * f32(umax)))
        v0, v1 = int(f32(f32(sh - 1) * f32(vmin))), int(f32(f32(sh - 1) * f32(vmax)))
        span = mx - mn
        dU, dV = trunc_div((u1 - u0) * 1024, span), trunc_div((v1 - v0) * 1024, span)
        U, V = u0 * 1024, v0 * 1024
        if mn < 0:
            U += dU * -mn
            V += dV * -mn
        for x in range(xs, xe):
            sx, sy = min(max(U >> 10, 0), sw - 1), min(max(V >> 10, 0), sh - 1)
            fx, fy = (U >> 2) & 255, (V >> 2) & 255
            s = [sample(src, sw, sh, sx, sy, fx, fy, c) for c in range(4)]
            a = trunc_div(3 * s[0] + 6 * s[1] + s[2], 10) if lum else s[3]
            d = [int(out[ry, x, c]) for c in range(4)]
            for c in range(3):
                out[ry, x, c] = (s[c] * a + d[c] * (255 - a)) >> 8
            out[ry, x, 3] = (a * a + d[3] * (255 - a)) >> 8
            U += dU
            V += dV
    return out


def band_weight(band, i):
    return 255 if band == 1 else trunc_div((band - 1 - i) * 255, band - 1)


def fade_table(w, h, bw, bh):
    t = np.zeros((h, w, 4), np.int64)  # wy, my, wx, mx
    for i in range(bh):
        t[i, :, 0] = band_weight(bh, i)
        t[i, :, 1] = h - 1 - i
        t[h - 1 - i, :, 1] = i
    for i in range(bw):
        t[:, i, 2] = band_weight(bw, i)
        t[:, i, 3] = w - 1 - i
        t[:, w - 1 - i, 3] = i
    return t


def raccord(px, w, h, hf, vf):
    f = f32(f32(1) / f32(f32(6) - f32(f32(0.001) * f32(w))))
    bw = min(int(f32(f32(w) * f)), w) if hf else 0
    bh = min(int(f32(f32(h) * f)), h) if vf else 0
    if bw <= 0 and bh <= 0:
        return px.copy()
    t = fade_table(w, h, bw, bh)
    src = px.astype(np.int64)
    first = np.zeros_like(src)
    for y in range(h):
        for x in range(w):
            wy, my, wx, mx = t[y, x]
            for c in range(4):
                P, V, H = src[y, x, c], src[my, x, c], src[y, mx, c]
                tv = P + trunc_div((V - P) * wy, 255)
                first[y, x, c] = (tv + trunc_div((H - tv) * wx, 255)) & 255
    out = np.zeros_like(src)
    for y in range(h):
        for x in range(w):
            wx, mx = t[y, x, 2], t[y, x, 3]
            for c in range(4):
                P, H = first[y, x, c], first[y, mx, c]
                out[y, x, c] = (P + trunc_div((H - P) * wx, 255)) & 255
    return out.astype(np.uint8)


class Jitter:
    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self):
        self.state = (self.state * 1103515245 + 12345) & 0xFFFFFFFF
        return (self.state >> 16) & 0x7FFF


def fract(v):
    return f32(f32(v if v > 0 else f32(1) + v) - f32(int(v)))


def jittered(wgt, r):
    k = wgt + r % 20
    t = f32(f32(k) / f32(255))
    s = f32(math.sin(float(f32(f32(k) * f32(0.024639944)) - f32(3.14159265))))
    j = min(f32(1), f32(t + f32(f32(0.15) * s)))
    return f32(0) if j < 0 else j


def y_of(p):
    return f32(f32(int(p[2])) + f32(f32(int(p[1])) / f32(255)))


def byte_of(v):
    return int(min(max(v, f32(0)), f32(255)))


def raccordxy(px, w, h, hf, vf, seed):
    f = f32(f32(1) / f32(f32(12) - f32(f32(0.001) * f32(w))))
    bw = min(int(f32(f32(w) * f)), w) if hf else 0
    bh = min(int(f32(f32(h) * f)), h) if vf else 0
    t = fade_table(w, h, bw, bh)
    out = px.copy()
    jit = Jitter(seed)
    for y in range(h):
        for x in range(w):
            wy, my, wx, mx = (int(q) for q in t[y, x])
            r1, r2 = jit.next(), jit.next()
            Jy, Jx = jittered(wy, r1), jittered(wx, r2)
            P, V, H = px[y, x], px[my, x], px[y, mx]
            x1 = f32(f32(int(P[0])) + f32(f32(int(V[0]) - int(P[0])) * Jy))
            x1t = f32(int(x1))
            out[y, x, 0] = byte_of(f32(int(f32(x1t + f32(f32(f32(int(H[0])) - x1t) * Jx)))))
            yP = y_of(P)
            y1 = f32(yP + f32(f32(f32(y_of(V) - yP) * f32(wy)) / f32(255)))
            b1, g1 = f32(int(y1)), f32(int(f32(fract(y1) * f32(255))))
            y1q = f32(b1 + f32(g1 / f32(255)))
            y2 = f32(y1q + f32(f32(f32(y_of(H) - y1q) * f32(wx)) / f32(255)))
            out[y, x, 1] = byte_of(f32(int(f32(fract(y2) * f32(255)))))
            out[y, x, 2] = byte_of(f32(int(y2)))
            out[y, x, 3] = P[3]
    return out


def interpxy(f0, f1, wt, w, h):
    out = np.zeros((h, w, 4), np.uint8)
    wt = f32(wt)
    for y in range(h):
        for x in range(w):
            p0, p1 = f0[y, x], f1[y, x]
            out[y, x, 0] = byte_of(f32(int(f32(f32(int(p0[0])) + f32(f32(int(p1[0]) - int(p0[0])) * wt)))))
            y0 = y_of(p0)
            v = f32(y0 + f32(f32(y_of(p1) - y0) * wt))
            out[y, x, 1] = byte_of(f32(int(f32(fract(v) * f32(255)))))
            out[y, x, 2] = byte_of(f32(int(v)))
            out[y, x, 3] = 255
    return out


def read(path, w, h):
    return np.fromfile(path, np.uint8).reshape(h, w, 4)


def run(op, a):
    if op == "resample":
        sw, sh, w, h = map(int, a[2:6])
        out = resample(read(a[0], sw, sh), sw, sh, w, h)
    elif op == "map":
        sw, sh, w, h, lum = map(int, a[3:8])
        c = list(map(int, a[8:16]))
        out = mapping(read(a[0], sw, sh), sw, sh, read(a[2], w, h), w, h, lum, [(c[0], c[1]), (c[2], c[3]), (c[4], c[5]), (c[6], c[7])])
    elif op == "raccord":
        w, h, hf, vf = map(int, a[2:6])
        out = raccord(read(a[0], w, h), w, h, hf, vf)
    elif op == "raccordxy":
        w, h, hf, vf, seed = map(int, a[2:7])
        out = raccordxy(read(a[0], w, h), w, h, hf, vf, seed)
    elif op == "mergexy":
        w, h, s0, s1 = map(int, a[3:7])
        f0 = raccordxy(read(a[0], w, h), w, h, 1, 1, s0)
        f1 = raccordxy(read(a[2], w, h), w, h, 1, 1, s1)
        out = interpxy(f0, f1, float(a[7]), w, h)
    else:
        sys.exit("unknown op " + op)
    out.astype(np.uint8).tofile(a[1])


def main():
    # batch FILE: one "OP IN OUT ARGS..." a line, in one run of the
    # interpreter (its start and numpy's import cost more than most ops).
    if sys.argv[1] == "batch":
        with open(sys.argv[2]) as jobs:
            for line in jobs:
                if line.split():
                    run(line.split()[0], line.split()[1:])
    else:
        run(sys.argv[1], sys.argv[2:])


if __name__ == "__main__":
    main()
