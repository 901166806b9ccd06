#!/usr/bin/env python3
"""Prints x and the refined and plain parabola sine and cosine of x, each
step rounded to float32, for a spread of arguments.

With the argument "x87" it prints instead x and the quick sine, full sine,
quick cosine and full cosine of the native code's series (period by
rounding x / pi, parabola on the remainder, optional precision step), each
step rounded to float32 as the code runs at single precision."""
import sys

import numpy as np

F = np.float32


def parabola(a, refine, cosine):
    t = F(a) * F(0.31830987)
    if cosine:
        t = F(t + F(0.5))
    k = int(np.trunc(t))
    f = F(t - F(k))
    y = F(F(3.1415927) * f)
    s = F(-1.2732395) if y >= 0 else F(1.2732395)
    v = F(F(F(f * s) + F(1.2732395)) * y)
    if refine:
        v = F(F(F(F(abs(v)) * v) - v) * F(0.225) + v)
    return -v if k & 1 else v


PI = np.frombuffer(np.uint32(0x40490FDB).tobytes(), dtype=F)[0]
PI_HALF_NEG = np.frombuffer(np.uint32(0xBFC90FDB).tobytes(), dtype=F)[0]
VB = np.frombuffer(np.uint32(0x3FA2F983).tobytes(), dtype=F)[0]
VC = np.frombuffer(np.uint32(0xBECF817A).tobytes(), dtype=F)[0]
VP = np.frombuffer(np.uint32(0x3E666666).tobytes(), dtype=F)[0]


def series(x, full, cosine):
    x = F(x)
    if cosine:
        x = F(x - PI_HALF_NEG)
    t = F(x / PI)
    n = int(np.rint(t))
    r = F(F(t - F(n)) * PI)
    a = F(abs(r))
    y = F(F(F(a * r) * VC) + F(r * VB))
    if full:
        y = F(F(F(F(abs(y)) * y) - y) * VP + y)
    return -y if n & 1 else y


if len(sys.argv) > 1 and sys.argv[1] == "x87":
    xs = np.concatenate([np.linspace(-50, 50, 2001, dtype=F), F([0.0, PI, PI / F(2), F(0.5235988), 1000.25])])
    for x in xs:
        vals = [series(x, False, False), series(x, True, False), series(x, False, True), series(x, True, True)]
        print("%.9g %s" % (x, " ".join("%.9g" % v for v in vals)))
    sys.exit(0)

xs = np.concatenate([np.linspace(-20, 20, 401, dtype=F), F([0.0, 1.0, -1.0, 10.0, 1234.5])])
for x in xs:
    vals = [parabola(x, True, False), parabola(x, False, False),
            parabola(x, True, True), parabola(x, False, True)]
    print("%.9g %s" % (x, " ".join("%.9g" % v for v in vals)))
