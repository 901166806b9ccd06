#!/usr/bin/env python3
"""Reference vertex positions of the round shapes, from their formulas in
double precision. Usage: round_reference.py "SHAPE ARGS..." ...; prints, for
each shape, the vertex and face counts, then one "x y z" line per vertex
(the horn with n = 3 is random and not covered)."""
import math
import sys

TAU = 2 * math.pi


def seg(k, n):
    return k * TAU / n


def z_rings(r, n, phis, seam, shift):
    out = []
    for i, phi in enumerate(phis):
        rho, z = r * math.sin(phi), -r * math.cos(phi)
        for j in range(n + 1 if seam else n):
            t = seg(j + shift(i, j), n)
            out.append((rho * math.cos(t), rho * math.sin(t), z))
    return out


def sphere(r, n):
    poles = [(0, 0, -r), (0, 0, r)]
    if n == 0:
        return poles, 0
    phis = [(i + 1) * math.pi / n for i in range(n - 1)]
    return poles + z_rings(r, n, phis, False, lambda i, j: 0), 2 * n * (n - 1)


def open_sphere(r, n, turned=False):
    phis = [(i + 1) * math.pi / n for i in range(n - 1)]
    shift = (lambda i, j: 0.5 * (i % 2)) if turned else (lambda i, j: 0)
    return [(0, 0, -r), (0, 0, r)] + z_rings(r, n, phis, True, shift), 2 * n * (n - 1)


def open_sphere2(r, n, flag=0):
    phis = [i * math.pi / (n - 2) for i in range(n - 1)]
    shift = lambda i, j: 0.25 if j % 2 else 0
    return [(0, 0, -r), (0, 0, r)] + z_rings(r, n, phis, True, shift), 2 * n * (n - 1)


def open_sphere3(r, n, flag=0):
    out = []
    for i in range(n):
        phi = i * math.pi / (n - 1)
        rho, y = r * math.sin(phi), -r * math.cos(phi)
        for j in range(n + 1):
            t = seg(j, n)
            out.append((rho * math.cos(t), y, rho * math.sin(t)))
    return out, 2 * n * (n - 1)


def dome(r, n):
    k = n // 2
    out = [(0, -r, 0)]
    for i in range(k):
        phi = i * (math.pi / 2) / k
        rho, y = r * math.cos(phi), -r * math.sin(phi)
        for j in range(n + 1):
            t = seg(j + 0.5 * (i % 2), n)
            out.append((rho * math.cos(t), y, rho * math.sin(t)))
    return out, (n + 2 * n * (k - 1)) if n else 0


def disk(r, n, m):
    out = []
    for i in range(m + 1):
        rho = r * i / m
        for j in range(n + 1):
            t = seg(j, n)
            out.append((rho * math.cos(t), 0, rho * math.sin(t)))
    return out, 2 * n * m


def cone(h, r, n):
    ring = [(r * math.cos(seg(k, n)), h / 2, r * math.sin(seg(k, n))) for k in range(n)]
    return [(0, -h / 2, 0), (0, h / 2, 0)] + ring + ring, 2 * n


def cylindre(h, r, n):
    ring = lambda z: [(r * math.cos(seg(k, n)), r * math.sin(seg(k, n)), z) for k in range(n + 1)]
    return [(0, 0, h / 2), (0, 0, -h / 2)] + ring(h / 2) * 2 + ring(-h / 2) * 2, 4 * n


def caps_and_sides(h, r, n):
    p = lambda t, y: (r * math.cos(t), y, r * math.sin(t))
    sides = []
    for k in range(n):
        t0, t1 = seg(k, n), seg(k + 1, n)
        sides += [p(t0, h / 2), p(t1, h / 2), p(t1, -h / 2), p(t0, -h / 2)]
    return sides + [p(seg(k, n), h / 2) for k in range(n)] + [p(seg(k, n), -h / 2) for k in range(n)]


def cylindre2(h, r, n):
    return caps_and_sides(h, r, n), 4 * n - 4


def cylindre2pair(h, r, n):
    return [(0, h / 2, 0), (0, -h / 2, 0)] + caps_and_sides(h, r, n), 4 * n


def tube(h, r1, r2, n):
    ring = lambda r, z: [(r * math.cos(seg(k % n, n)), r * math.sin(seg(k % n, n)), z) for k in range(n + 1)]
    return ring(r1, h / 2) + ring(r2, -h / 2), 2 * n


def horn(h, r1, r2, n):
    rings = [(r1, 0.5 * h), (0.7 * r1 + 0.3 * r2, -0.1 * h), (0.5 * (r1 + r2), -0.3 * h), (1.5 * r2, -0.5 * h)]
    out = []
    for rho, z in rings:
        out += [(rho * math.cos(seg(k % n, n)), rho * math.sin(seg(k % n, n)), z) for k in range(n + 1)]
    return out, 6 * n


def tore(R, r, n):
    d = 3 * n // 2
    out = []
    for i in range(d):
        phi = i * TAU / d
        for j in range(n):
            psi = j * TAU / n
            rho = R + r * math.cos(psi)
            out.append((rho * math.cos(phi), r * math.sin(psi), rho * math.sin(phi)))
    return out, 2 * n * d


def arrow(L, r, n):
    ring = lambda s, z: [(s * r * math.cos(seg(k, n)), s * r * math.sin(seg(k, n)), z) for k in range(n)]
    return [(0, 0, L)] + ring(1, 0) + ring(1, 0) + ring(1, 0.8 * L) + ring(2, 0.8 * L), 8 * n - 2


def bone(s):
    return [(0, 0, -s), (0, 0, s), (-s / 2, -s / 2, 0), (s / 2, -s / 2, 0), (s / 2, s / 2, 0), (-s / 2, s / 2, 0)], 8


SHAPES = {
    "Sphere": sphere, "OpenSphere": open_sphere, "OpenSphereTri": lambda r, n: open_sphere(r, n, True),
    "OpenSphere2": open_sphere2, "OpenSphere3": open_sphere3, "Dome": dome, "Disk": disk, "Cone": cone,
    "Cylindre": cylindre, "Cylindre2": cylindre2, "Cylindre2pair": cylindre2pair, "Cylindre3": tube,
    "Cylindre3void": tube, "CorDeChasse": horn, "CorDeChassevoid": horn, "Tore": tore, "Arrow": arrow,
    "Bone": bone,
}

if __name__ == "__main__":
    for case in sys.argv[1:]:
        name, *words = case.split()
        vertices, faces = SHAPES[name](*[float(a) if "." in a else int(a) for a in words])
        print(len(vertices), faces)
        for v in vertices:
            print("%.9g %.9g %.9g" % v)
