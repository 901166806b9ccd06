#!/usr/bin/env python3
"""The light an emitter throws on a flat receiver, by numpy and shapely.

Input (stdin, whitespace separated):
  N(3) Q(3)          the receiver's plane: its normal and a point of it
  L(3)               the light the emitter's triangles are projected from
  n  n x 9 floats    the emitter's triangles (world corners)
  k  k x 9 floats    the projected triangles to check
Output: "expected union_of_checked symmetric_difference off_plane": the
area of the union of the emitter's triangles projected from L onto the
plane, the area of the union of the checked triangles, the area where the
two differ, and how many checked corners lie off the plane.
"""
import sys

import numpy as np
from shapely.geometry import Polygon
from shapely.ops import unary_union


def main():
    it = iter(sys.stdin.read().split())
    take = lambda k: np.array([float(next(it)) for _ in range(k)])
    N, Q, L = take(3), take(3), take(3)
    N = N / np.linalg.norm(N)
    e1 = np.cross(N, [1.0, 0.0, 0.0] if abs(N[0]) < 0.9 else [0.0, 1.0, 0.0])
    e1 /= np.linalg.norm(e1)
    e2 = np.cross(N, e1)
    flat = lambda p: (float((p - Q) @ e1), float((p - Q) @ e2))
    emitter = take(9 * int(next(it))).reshape(-1, 3, 3)
    checked = take(9 * int(next(it))).reshape(-1, 3, 3)
    expected = []
    for tri in emitter:
        t = ((Q - L) @ N) / ((tri - L) @ N)
        expected.append(Polygon([flat(L + (p - L) * s) for p, s in zip(tri, t)]))
    got = [Polygon([flat(p) for p in tri]) for tri in checked]
    off = int(np.sum(np.abs((checked.reshape(-1, 3) - Q) @ N) > 1e-3))
    A = unary_union([p for p in expected if p.area > 0])
    B = unary_union([p for p in got if p.area > 0]) if got else Polygon()
    print(A.area, B.area, A.symmetric_difference(B).area, off)


if __name__ == "__main__":
    main()
