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


def envmap(lines):
    """ "S n": for each map pixel, row by row, the probe pixel (px, py) that
    the direction of its latitude and longitude meets (ties: X, then Y)."""
    S, n = (int(x) for x in lines[0].split())
    W, H = 3 * S, 4 * S
    i, k = np.meshgrid(np.arange(n), np.arange(n), indexing="ij")
    phi = np.pi / 2 - i * np.pi / n
    lam = k * 2 * np.pi / (n - 1)
    X, Y, Z = np.cos(lam) * np.cos(phi), np.sin(phi), np.sin(lam) * np.cos(phi)
    ax, ay, az = np.abs(X), np.abs(Y), np.abs(Z)
    bx = (ax >= ay) & (ax >= az)
    by = ~bx & (ay >= az)
    bz = ~bx & ~by
    s = np.select([bx, by, bz], [Y / ax, X / np.where(ay > 0, ay, 1), Y / np.where(az > 0, az, 1)])
    t = np.select([bx, by, bz], [Z / ax, Z / np.where(ay > 0, ay, 1), X / np.where(az > 0, az, 1)])
    pos = np.where(bx, X >= 0, np.where(by, Y >= 0, Z >= 0))
    fs = np.select([bx & pos, bx, by & pos, by, bz & pos, bz], [-1, -1, 1, -1, -1, -1])
    ft = np.select([bx & pos, bx, by & pos, by, bz & pos, bz], [-1, 1, -1, -1, 1, -1])
    col = np.select([bx & pos, bx, by & pos, by, bz & pos, bz], [1, 1, 0, 2, 1, 1])
    row = np.select([bx & pos, bx, by & pos, by, bz & pos, bz], [1, 3, 1, 1, 0, 2])
    u = s * fs * 0.5 + 0.5
    v = t * ft * 0.5 + 0.5
    px = np.clip(np.trunc(u * S), 0, S - 1) + col * W // 3
    py = np.clip(np.trunc(v * S), 0, S - 1) + row * H // 4
    for a, b in zip(np.clip(px, 0, W - 1).ravel(), np.clip(py, 0, H - 1).ravel()):
        print(int(a), int(b))


def pack(lines):
    """One float a line: ValueToRGB's four channels and RGBToValue of them,
    all in float32 as the engine computes them."""
    x = np.array([float(l) for l in lines if l.strip()], dtype=np.float32)
    one = np.float32(1)

    def fract(y):
        return np.where(y > 0, y, one + y) - np.trunc(y)

    o0 = fract(x * np.float32(16777216))
    o1 = fract(x * np.float32(65536)) - o0 / np.float32(256)
    o2 = fract(x * np.float32(256)) - o1 / np.float32(256)
    o3 = fract(x) - o2 / np.float32(256)
    back = o0 / np.float32(16777216) + o1 / np.float32(65536) + o2 / np.float32(256) + o3
    for row in zip(o0, o1, o2, o3, back):
        print(*(repr(float(np.float32(c))) for c in row))


KINDS = {"field": field, "order": order, "ribbon": ribbon, "envmap": envmap, "pack": pack}

if __name__ == "__main__":
    KINDS[sys.argv[1]](sys.stdin.read().splitlines())
