#!/usr/bin/env python3
"""Prints x and the refined and plain parabola sine and cosine of x, each
step rounded to float32, for a spread of arguments."""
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


xs = np.concatenate([np.linspace(-20, 20, 401, dtype=F), F([0.0, 1.0, -1.0, 10.0, 1234.5])])
for x in xs:
    vals = [parabola(x, True, False), parabola(x, False, False),
            parabola(x, True, True), parabola(x, False, True)]
    print("%.9g %s" % (x, " ".join("%.9g" % v for v in vals)))
