#!/usr/bin/env python3
"""References of the physics row tests, from numpy and scipy.

  physics_reference.py eulers SEED N     N angle triples (degrees), then the
      rotation matrices of scipy's intrinsic "XYZ" order: of the triple,
      of the triple followed by a second one, and of a turn about y followed
      by the triple; and the triple scipy reads back from its matrix.
  physics_reference.py substeps SEED N   N sequences of 20 frame counts DT,
      each with the whole-frame sub-steps of every call and the fraction
      left after it, in float32 arithmetic: the accumulator takes DT, then
      loses 1 a sub-step while it is above 1 (a sum above 1,001 is refused,
      -1, the accumulator unchanged).
  physics_reference.py events FILE BODIES   the contact events of FILE
      ("threshold" on the first line, then "kind body other vrel x y z"
      lines): for each body index below BODIES, the impacts with the
      static world (kind 2 or 3, vrel below -threshold): their count, mean
      |vrel| and mean point (-666 and zeros when none).
"""
import sys

import numpy as np


def g(x):
    return "%.9g" % x


def eulers(seed, n):
    from scipy.spatial.transform import Rotation

    rng = np.random.default_rng(seed)
    for _ in range(n):
        a = rng.uniform(-170, 170, 3).astype(np.float32)
        a[1] = np.float32(rng.uniform(-80, 80))
        b = rng.uniform(-170, 170, 3).astype(np.float32)
        ang = np.float32(rng.uniform(-170, 170))
        ra = Rotation.from_euler("XYZ", a.astype(np.float64), degrees=True)
        rb = Rotation.from_euler("XYZ", b.astype(np.float64), degrees=True)
        ry = Rotation.from_euler("XYZ", [0, float(ang), 0], degrees=True)
        one = ra.as_matrix()
        two = one @ rb.as_matrix()
        perso = ry.as_matrix() @ one
        back = Rotation.from_matrix(one).as_euler("XYZ", degrees=True)
        row = list(a) + list(b) + [ang] + list(one.reshape(9)) + list(two.reshape(9)) + list(perso.reshape(9)) + list(back)
        print(" ".join(g(x) for x in row))


def substeps(seed, n):
    rng = np.random.default_rng(seed)
    one = np.float32(1)
    for _ in range(n):
        acc = np.float32(0)
        dts = rng.uniform(0, 3.5, 20).astype(np.float32)
        # Edge frames: the thirds of a frame, whole frames, a huge DT.
        dts[rng.integers(0, 20)] = np.float32(0.5)
        dts[rng.integers(0, 20)] = np.float32(3.2)
        if rng.uniform() < 0.05:
            dts[rng.integers(0, 20)] = np.float32(1500)
        out = []
        for dt in dts:
            a = np.float32(acc + dt)
            if a > np.float32(1001):
                out.append((dt, -1, acc))
                continue
            count = 0
            while a > one:
                a = np.float32(a - one)
                count += 1
            acc = a
            out.append((dt, count, acc))
        print(" ".join("%s %d %s" % (g(dt), c, g(left)) for dt, c, left in out))


def events(path, bodies):
    with open(path) as f:
        threshold = np.float32(f.readline())
        rows = np.array([[float(x) for x in line.split()] for line in f if line.strip()], dtype=np.float64)
    if rows.size == 0:
        rows = np.zeros((0, 7))
    kind, body, vrel = rows[:, 0].astype(int), rows[:, 1].astype(int), rows[:, 3].astype(np.float32)
    hit = ((kind & ~1) == 2) & (vrel < -threshold)
    for b in range(bodies):
        m = hit & (body == b)
        n = int(m.sum())
        if n == 0:
            print("0 -666 0 0 0")
            continue
        p = rows[m, 4:7].mean(axis=0)
        print("%d %s %s %s %s" % (n, g(np.abs(rows[m, 3]).mean()), g(p[0]), g(p[1]), g(p[2])))


if __name__ == "__main__":
    mode = sys.argv[1]
    if mode == "events":
        events(sys.argv[2], int(sys.argv[3]))
    else:
        seed, count = int(sys.argv[2]), int(sys.argv[3])
        {"eulers": eulers, "substeps": substeps}[mode](seed, count)
