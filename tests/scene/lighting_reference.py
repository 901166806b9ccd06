#!/usr/bin/env python3
"""Expected lightmap texels of one patch, computed with numpy from the
patch frame, the object placement and the lights, for the scene tests.

Input (stdin, whitespace separated):
  side  kind  underwater  single  R  K
  O(3) U(3) V(3) N(3) T1(2) T2(2)   the patch frame
  pos(3) M(9)                       the object's placement: position and the
                                    rotation rows (row vectors: p' = p M + pos)
  base(3) sun(3) D(3)               base colour, sun colour, sun direction
  slots: six lines "q x y z r g b attenuation range" (q < 0: sun or empty)
Output: 8 x side x side x 4 bytes (colour maps 1..7, direction map),
one number per line.
"""
import sys

import numpy as np


def main():
    v = [float(t) for t in sys.stdin.read().split()]
    it = iter(v)
    take = lambda n: np.array([next(it) for _ in range(n)])
    side, kind, underwater, single, R, K = [next(it) for _ in range(6)]
    side = int(side)
    O, U, V, N = take(3), take(3), take(3), take(3)
    T1, T2 = take(2), take(2)
    pos, M = take(3), take(9).reshape(3, 3)
    base, sun, D = take(3), take(3), take(3)
    slots = [take(9) for _ in range(6)]
    Nw = N @ M
    if kind != 0:
        Nw = -Nw
    lu, lv = np.linalg.norm(U), np.linalg.norm(V)
    sigma = 1.0 if T1[0] * T2[1] - T1[1] * T2[0] > 0 else -1.0
    tU = lambda X: sigma * X.dot(U) / lu
    tV = lambda X: X.dot(V) / lv
    Lsun = -D / np.linalg.norm(D)
    used = 1 if single else 6
    colour = np.zeros((8, side, side, 4))
    for k in range(side):
        for l in range(side):
            P = O + (l / (side - 1)) * U + (k / (side - 1)) * V
            Pw = P @ M + pos
            d = np.array([0.0, 0.0, 1.0])
            c = np.zeros((6, 3))
            for m in range(used):
                q, lx, ly, lz, r, g, b, att, rng = slots[m]
                if q >= 0:
                    delta = np.array([lx, ly, lz]) - Pw
                    dist = np.linalg.norm(delta)
                    Ld = delta / dist
                    lam = Ld.dot(Nw)
                    f = 1.0 / (att * dist * K) if (dist <= rng and lam > 0) else 0.0
                    if dist > 0.7 * R:
                        f = 0.0 if dist >= R else f * (1 - np.sqrt((dist - 0.7 * R) / (0.3 * R)))
                    c[m] = np.array([r, g, b]) * f * lam
                    t = np.array([tU(Ld), tV(Ld), lam])
                    t = t / np.linalg.norm(t)
                    if t[2] >= 0:
                        d = d + t
                elif q == -666:
                    c[m] = sun * (-D.dot(Nw))
                    d = d + np.array([tU(Lsun), tV(Lsun), -D.dot(Nw)])
            for u in range(1, 8):
                val = base.copy()
                if u & 1:
                    val += c[0]
                if not single:
                    if u & 2:
                        val += c[1]
                    if u & 4:
                        val += c[2]
                    val += c[3] + c[4] + c[5]
                byte = np.where(val > 1, 255, np.where(val < 0, 0, np.floor(val * 255)))
                colour[u - 1, k, l, :3] = byte
                colour[u - 1, k, l, 3] = 255
            e = d / np.linalg.norm(d)
            colour[7, k, l] = [np.floor(128 - 127 * e[0]), np.floor(128 - 127 * e[1]),
                               np.floor(128 + 127 * e[2]), 128]
    sys.stdout.write("\n".join(str(int(x)) for x in colour.reshape(-1)) + "\n")


if __name__ == "__main__":
    main()
