#!/usr/bin/env python3
"""Reference models for the scene tests of embedded files, picking and the
visibility side files, written from the file layouts and rules alone.

  digest FILE...              sha256 of each file, one per line
  base NAME...                the base name of each stored name, one per line
  segments N SEED             random segment/triangle pairs and the
                              Moller-Trumbore answer, away from edges and planes
  pvs-write BASE N SEED [CX CY CZ]   writes BASE.pvs (and BASE.shd)
  pvs-read BASE               prints n, the table's digest, and the grid's fields
"""
import hashlib
import random
import struct
import sys


def base_name(name):
    cut = 0
    for i, c in enumerate(name):
        if i > 0 and c in "/\\":
            cut = i + 1
    return name[cut:]


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def moller_trumbore(a, b, c0, c1, c2):
    """Segment a-b against triangle c0 c1 c2: (hit, t, u, v)."""
    d = sub(b, a)
    e1, e2 = sub(c1, c0), sub(c2, c0)
    p = cross(d, e2)
    det = dot(e1, p)
    if abs(det) < 1e-12:
        return False, 0, 0, 0
    inv = 1.0 / det
    s = sub(a, c0)
    u = dot(s, p) * inv
    q = cross(s, e1)
    v = dot(d, q) * inv
    t = dot(e2, q) * inv
    hit = u >= 0 and v >= 0 and u + v <= 1 and 0 <= t <= 1
    return hit, t, u, v


def segments(n, seed):
    rnd = random.Random(seed)
    out = 0
    while out < n:
        a, c0, c1, c2 = [tuple(rnd.uniform(-2, 2) for _ in range(3)) for _ in range(4)]
        # Through a point of the face's plane, inside the face or near it.
        pu, pv, k = rnd.uniform(-0.4, 1.0), rnd.uniform(-0.4, 1.0), rnd.uniform(0.2, 2.0)
        p = tuple(c0[i] + pu * (c1[i] - c0[i]) + pv * (c2[i] - c0[i]) for i in range(3))
        b = tuple(p[i] + (p[i] - a[i]) * k for i in range(3))
        pts = [a, b, c0, c1, c2]
        hit, t, u, v = moller_trumbore(a, b, c0, c1, c2)
        w = 1 - u - v
        # Away from the edges, the ends of the segment and degenerate faces.
        if min(abs(u), abs(v), abs(w)) < 0.02 or min(abs(t), abs(t - 1)) < 0.02:
            continue
        if dot(cross(sub(c1, c0), sub(c2, c0)), cross(sub(c1, c0), sub(c2, c0))) < 0.05:
            continue
        d = sub(b, a)
        hitp = (a[0] + t * d[0], a[1] + t * d[1], a[2] + t * d[2])
        vals = [x for p in pts for x in p] + [1 if hit else 0] + list(hitp)
        print(" ".join(repr(float(x)) if i != 15 else str(x) for i, x in enumerate(vals)))
        out += 1


def pvs_write(base, n, seed, cells=None):
    rnd = random.Random(seed)
    table = bytes(rnd.randrange(256) for _ in range(n * n))
    with open(base + ".pvs", "wb") as f:
        f.write(struct.pack("<i", n) + table)
    if cells:
        cx, cy, cz = cells
        grid = bytes(rnd.randrange(256) for _ in range(cx * cy * cz))
        with open(base + ".shd", "wb") as f:
            f.write(struct.pack("<3i6f", cx, cy, cz, -1.5, -2.0, -3.0, 4.0, 5.5, 6.0) + grid)


def pvs_read(base):
    with open(base + ".pvs", "rb") as f:
        data = f.read()
    (n,) = struct.unpack_from("<i", data)
    print("n", n)
    print("table", hashlib.sha256(data[4:4 + n * n]).hexdigest(), len(data) - 4)
    try:
        with open(base + ".shd", "rb") as f:
            g = f.read()
    except OSError:
        print("grid none")
        return
    fields = struct.unpack_from("<3i6f", g)
    print("cells", *fields[:3])
    print("corners", *("%g" % x for x in fields[3:]))
    print("grid", hashlib.sha256(g[36:]).hexdigest(), len(g) - 36)


def main(argv):
    cmd = argv[1]
    if cmd == "digest":
        for p in argv[2:]:
            with open(p, "rb") as f:
                print(hashlib.sha256(f.read()).hexdigest())
    elif cmd == "base":
        for name in argv[2:]:
            print(base_name(name))
    elif cmd == "segments":
        segments(int(argv[2]), int(argv[3]))
    elif cmd == "pvs-write":
        cells = [int(x) for x in argv[5:8]] if len(argv) >= 8 else None
        pvs_write(argv[2], int(argv[3]), int(argv[4]), cells)
    elif cmd == "pvs-read":
        pvs_read(argv[2])
    else:
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
