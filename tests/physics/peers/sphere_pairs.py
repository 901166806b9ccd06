"""Brute-force leaf pairs of two sphere trees by numpy, for one scene after
another. Reads from stdin, for each scene, the leaf radius r, then for each
of the two bodies its 4 x 4 world matrix (row vectors times the matrix, 16
numbers) and its leaf count and leaf centres in the body's frame. Prints,
for every pair of leaves whose world centres are closer than 2 r,
"px py pz nx ny nz": the point at r from the first leaf toward the second
and the unit normal toward the first body; pairs within 1e-4 of touching are
printed with a leading "near" instead; a line "end" follows each scene's
pairs."""
import sys

import numpy as np

data = sys.stdin.read().split()
pos = 0


def take(n):
    global pos
    out = np.array(data[pos:pos + n], dtype=np.float64)
    pos += n
    return out


while pos < len(data):
    r = take(1)[0]
    world = []
    for body in range(2):
        m = take(16).reshape(4, 4)
        n = int(take(1)[0])
        local = take(3 * n).reshape(n, 3)
        world.append(np.hstack([local, np.ones((n, 1))]) @ m)
    a, b = world[0][:, :3], world[1][:, :3]
    d = b[None, :, :] - a[:, None, :]
    dist = np.linalg.norm(d, axis=2)
    for i, j in zip(*np.nonzero(dist < 2 * r + 1e-4)):
        u = d[i, j] / dist[i, j]
        p = a[i] + u * r
        tag = "near " if abs(dist[i, j] - 2 * r) < 1e-4 else ""
        print("%s%.9g %.9g %.9g %.9g %.9g %.9g" % (tag, p[0], p[1], p[2], -u[0], -u[1], -u[2]))
    print("end")
