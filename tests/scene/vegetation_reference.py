#!/usr/bin/env python3
"""Which ground points a tree's leaves shade from the sun, by numpy.

Input (stdin, whitespace separated):
  S(3)                   the direction sunlight travels
  C(3) a                 the leaf square: its centre and half side, in the
                         plane through C perpendicular to y; texture
                         coordinates (0, 0) at C - (a, 0, a), (1, 1) at
                         C + (a, 0, a)
  aw ah alpha(aw x ah)   the leaf alpha image, rows of aw bytes
  m                      the side of the shadow map: answers within one map
                         texel and a half of a silhouette edge (the square's
                         border included) are left open
  n P(3 x n)             the ground points
Output: one character per point: 1 shaded, 0 lit, ? near an edge.
"""
import sys

import numpy as np


def main():
    it = iter(sys.stdin.read().split())
    take = lambda k: np.array([float(next(it)) for _ in range(k)])
    S = take(3)
    C, a = take(3), float(next(it))
    aw, ah = int(next(it)), int(next(it))
    alpha = take(aw * ah).reshape(ah, aw)
    m = int(next(it))
    n = int(next(it))
    P = take(3 * n).reshape(n, 3)
    # Each point's ray toward the sun crosses the leaf plane.
    t = (C[1] - P[:, 1]) / -S[1]
    H = P - t[:, None] * S
    u = (H[:, 0] - (C[0] - a)) / (2 * a)
    v = (H[:, 2] - (C[2] - a)) / (2 * a)

    def shaded(u, v):
        inside = (u >= 0) & (u < 1) & (v >= 0) & (v < 1)
        i = np.clip((u * aw).astype(int), 0, aw - 1)
        j = np.clip((v * ah).astype(int), 0, ah - 1)
        return inside & (alpha[j, i] > 128)

    here = shaded(u, v)
    near = np.zeros(n, dtype=bool)
    r = 1.5 / m
    for du, dv in [(r, 0), (-r, 0), (0, r), (0, -r), (r, r), (-r, r), (r, -r), (-r, -r)]:
        near |= shaded(u + du, v + dv) != here
    # The square's own border is an outline too: its edge texels sample
    # the texture at the wrap.
    around = (u > -r) & (u < 1 + r) & (v > -r) & (v < 1 + r)
    near |= around & ((u < r) | (u > 1 - r) | (v < r) | (v > 1 - r))
    out = ["?" if near[k] else ("1" if here[k] else "0") for k in range(n)]
    sys.stdout.write("".join(out))


if __name__ == "__main__":
    main()
