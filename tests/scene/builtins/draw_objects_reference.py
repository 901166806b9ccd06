"""World matrix of the immediate-draw placement, with numpy.

Reads scale (3), rotation in degrees (3) and position (3) on stdin and
prints the 16 elements of Scaling x Rotation x Translation, row-major, for
row vectors multiplied on the left (translation in the last row). The
rotation is X(x) Y(y) Z(z) with X(t) rows (1,0,0) (0,c,-s) (0,s,c),
Y(t) rows (c,0,s) (0,1,0) (-s,0,c), Z(t) rows (c,-s,0) (s,c,0) (0,0,1).
"""
import sys

import numpy as np

v = [float(x) for x in sys.stdin.read().split()]
s, r, t = v[0:3], np.radians(v[3:6]), v[6:9]


def X(a):
    c, n = np.cos(a), np.sin(a)
    return np.array([[1, 0, 0, 0], [0, c, -n, 0], [0, n, c, 0], [0, 0, 0, 1]])


def Y(a):
    c, n = np.cos(a), np.sin(a)
    return np.array([[c, 0, n, 0], [0, 1, 0, 0], [-n, 0, c, 0], [0, 0, 0, 1]])


def Z(a):
    c, n = np.cos(a), np.sin(a)
    return np.array([[c, -n, 0, 0], [n, c, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]])


S = np.diag([s[0], s[1], s[2], 1.0])
T = np.identity(4)
T[3, 0:3] = t
M = S @ X(r[0]) @ Y(r[1]) @ Z(r[2]) @ T
print(" ".join(repr(float(x)) for x in M.astype(np.float32).flatten()))
