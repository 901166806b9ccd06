#!/usr/bin/env python3
# Reference for the cloud height map: midpoint displacement drawing from the
# linear congruential source x = x * 214013 + 2531011 (mod 2^32) from x = 1,
# output (x >> 16) & 0x7FFF. Reads lines "w h x0 y0 x1 y1 seeds..." (seeds:
# index value pairs set before the fill), each case starting the source at
# its first value; prints the first four values of the source, then each
# grid's bytes on one line.
import sys


class Source:
    def __init__(self):
        self.x = 1

    def next(self):
        self.x = (self.x * 214013 + 2531011) & 0xFFFFFFFF
        return (self.x >> 16) & 0x7FFF


def displaced(src, mean, side, half):
    v = float(src.next() % side - half) * 5.5 + mean
    t = int(v)  # truncation toward zero
    return 255 if t >= 255 else 0 if t <= 0 else t


def clouds(g, w, src, x0, y0, x1, y1):
    s = x1 - x0
    while s > 1:
        at = lambda x, y: g[x + w * y]
        tl, tr, bl, br = at(x0, y0), at(x1, y0), at(x0, y1), at(x1, y1)
        h = s // 2
        mx, my = (x0 + x1) // 2, (y0 + y1) // 2

        def put(x, y, v):
            if g[x + w * y] == 0:
                g[x + w * y] = v

        top = displaced(src, (tr + tl) // 2, s, h)
        put(mx, y0, top)
        bottom = displaced(src, (bl + br) // 2, s, h)
        put(mx, y1, bottom)
        left = displaced(src, (tl + bl) // 2, s, h)
        put(x0, my, left)
        right = displaced(src, (tr + br) // 2, s, h)
        put(x1, my, right)
        centre = displaced(src, (top + bottom + left + right) // 4, s, h)
        put(mx, my, centre)
        clouds(g, w, src, x0, y0, mx, my)
        clouds(g, w, src, mx, y0, x1, my)
        clouds(g, w, src, x0, my, mx, y1)
        x0, y0, s = mx, my, x1 - mx


def main():
    src = Source()
    print(" ".join(str(src.next()) for _ in range(4)))
    for line in open(sys.argv[1]):
        n = [int(t) for t in line.split()]
        if not n:
            continue
        w, h, x0, y0, x1, y1 = n[:6]
        g = [0] * (w * h)
        for i in range(6, len(n), 2):
            g[n[i]] = n[i + 1]
        clip = lambda v, hi: max(0, min(v, hi - 1))
        clouds(g, w, Source(), clip(x0, w), clip(y0, h), clip(x1, w), clip(y1, h))
        print(" ".join(map(str, g)))


if __name__ == "__main__":
    main()
