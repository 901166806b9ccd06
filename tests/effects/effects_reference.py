"""Reference values for the effects tests, computed with numpy.

Usage: effects_reference.py KIND < input; prints the reference on stdout.
  field:  "n m dt", A, B, then m lines "cx cy cz w", then n lines "x y z";
          prints per point: potential, gradient (unit, 3), moved point (3).
  order:  one depth a line; prints numpy's stable argsort, one index a line.
  ribbon: "nb", then nb lines "px py pz nx ny nz h"; prints 2 nb lines
          "x y z" of the band's vertices (side axis N x D, the last point
          with the previous frame).
"""
import sys

import numpy as np


def field(lines):
    n, m, dt = lines[0].split()
    n, m, dt = int(n), int(m), np.float64(dt)
    A = np.array(lines[1].split(), dtype=np.float64)
    B = np.array(lines[2].split(), dtype=np.float64)
    metas = np.array([l.split() for l in lines[3:3 + m]], dtype=np.float64).reshape(m, 4)
    pts = np.array([l.split() for l in lines[3 + m:3 + m + n]], dtype=np.float64).reshape(n, 3)
    side = round(n ** (1 / 3))
    S = float(lines[3 + m + n])
    d = pts[:, None, :] - metas[None, :, :3]          # (n, m, 3)
    l2 = (d * d).sum(axis=2)
    ok = l2 > 0
    w = metas[None, :, 3]
    inv = np.where(ok, 1.0 / np.sqrt(np.where(ok, l2, 1.0)), 0.0)
    pot = (w * inv).sum(axis=1)
    k = np.where(ok, 2 * w / np.where(ok, l2 * l2, 1.0), 0.0)
    g = (k[:, :, None] * d).sum(axis=1)
    gl = np.linalg.norm(g, axis=1)
    nrm = np.where(gl[:, None] > 0, g / np.where(gl > 0, gl, 1.0)[:, None], 0.0)
    xidx = np.arange(n) % side
    a = np.where((xidx % 2 == 1)[:, None], A[None, :], B[None, :])
    v = np.cross(a, nrm)
    pl = np.linalg.norm(pts, axis=1)
    N = np.where(pl > 0, 100.0 / np.where(pl > 0, pl, 1.0), 0.0)
    D = 10 * pot
    x, y, z = pts[:, 0], pts[:, 1], pts[:, 2]
    moved = np.stack([x + dt * (D * v[:, 0] - N * y),
                      y + 10 + dt * (D * v[:, 1] + N * x),
                      z + dt * (D * v[:, 2] - N * z)], axis=1)
    moved = np.where(moved > S, moved - 2 * S, np.where(moved < -S, moved + 2 * S, moved))
    for i in range(n):
        print(pot[i], *nrm[i], *moved[i])


def order(lines):
    z = np.array([float(l) for l in lines if l.strip()], dtype=np.float32)
    for i in np.argsort(z, kind="stable"):
        print(int(i))


def ribbon(lines):
    nb = int(lines[0])
    a = np.array([l.split() for l in lines[1:1 + nb]], dtype=np.float64).reshape(nb, 7)
    P, Nn, h = a[:, :3], a[:, 3:6], a[:, 6]
    side = None
    for i in range(nb):
        if i + 1 < nb:
            D = P[i + 1] - P[i]
            D = D / np.linalg.norm(D)
            side = np.cross(Nn[i], D)
        for s in (-1, 1):
            print(*(P[i] + s * h[i] * side))


KINDS = {"field": field, "order": order, "ribbon": ribbon}

if __name__ == "__main__":
    KINDS[sys.argv[1]](sys.stdin.read().splitlines())
