"""Reference answers for the colour, volume and element tests (Pillow,
scipy, numpy).

  png OUT W H SEED       writes a W x H RGBA PNG of seeded random texels
                         (alpha at least 250 unless SEED is odd)
  texels PNG RULE FILE   one "u v" per line: the texel Pillow's getpixel
                         reads at the column and row of the rule ("wrap":
                         floor(u W) mod W; "frac": W (u - trunc u), or
                         W (trunc(-u) + u) + 1 below 0, none outside), as
                         "r g b a", or "none"
  alpha PNG              1 when the minimum of the alpha band
                         (getextrema) is below 250, else 0
  flood FILE             "n" then per face "pass seed f01 f12 f20": the
                         faces in a connected component (scipy) of the
                         graph of passing and seed faces that holds a seed
  sizes FILE             "n" then per face "f01 f12 f20": the sizes of the
                         connected components, ascending
  argsort FILE           one key per line: numpy's argsort, largest first
  longitude FILE         one "x z" per line: arctan2(x, z) mod 2 pi / 2 pi
  frustum FILE           line 1 the five points (15 numbers), then one
                         face per line (9 numbers): 1 when the face is not
                         wholly behind one of the four side planes
"""
import math
import sys

import numpy as np


def png(out, w, h, seed):
    from PIL import Image

    rng = np.random.default_rng(int(seed))
    a = rng.integers(0, 256, size=(int(h), int(w), 4), dtype=np.uint8)
    if int(seed) % 2 == 0:
        a[:, :, 3] = rng.integers(250, 256, size=(int(h), int(w)), dtype=np.uint8)
    Image.fromarray(a, "RGBA").save(out)


def column(rule, u, size):
    if not math.isfinite(u):
        return None
    if rule == "wrap":
        return int(math.floor(u * size)) % size
    f = size * (u - math.trunc(u)) if u >= 0 else size * (math.trunc(-u) + u) + 1
    c = int(f)
    return c if 0 <= c < size else None


def texels(path, rule, coords):
    from PIL import Image

    img = Image.open(path).convert("RGBA")
    w, h = img.size
    for line in open(coords):
        u, v = (float(x) for x in line.split())
        x, y = column(rule, np.float32(u).item(), w), column(rule, np.float32(v).item(), h)
        if x is None or y is None:
            print("none")
        else:
            print(" ".join(str(c) for c in img.getpixel((x, y))))


def alpha(path):
    from PIL import Image

    lo, _ = Image.open(path).convert("RGBA").getchannel("A").getextrema()
    print(1 if lo < 250 else 0)


def graph(rows, keep):
    from scipy.sparse import coo_matrix

    n = len(rows)
    a, b = [], []
    for i, r in enumerate(rows):
        for j in r:
            if 0 <= j < n and keep[i] and keep[j]:
                a.append(i)
                b.append(j)
    return coo_matrix((np.ones(len(a)), (a, b)), shape=(n, n))


def flood(path):
    from scipy.sparse.csgraph import connected_components

    lines = open(path).read().split("\n")
    n = int(lines[0])
    rows = [[int(x) for x in lines[1 + i].split()] for i in range(n)]
    passing = [r[0] != 0 for r in rows]
    seed = [r[1] != 0 for r in rows]
    keep = [p or s for p, s in zip(passing, seed)]
    # A seed only spreads to passing faces: edges between two seeds that
    # do not pass join nothing new, both being in already.
    _, label = connected_components(graph([r[2:] for r in rows], keep), directed=False)
    seeded = {label[i] for i in range(n) if seed[i]}
    print(" ".join(str(i) for i in range(n) if keep[i] and label[i] in seeded))


def sizes(path):
    from scipy.sparse.csgraph import connected_components

    lines = open(path).read().split("\n")
    n = int(lines[0])
    rows = [[int(x) for x in lines[1 + i].split()] for i in range(n)]
    count, label = connected_components(graph(rows, [True] * n), directed=False)
    print(" ".join(str(s) for s in sorted(np.bincount(label, minlength=count).tolist())))


def argsort(path):
    keys = np.array([float(x) for x in open(path).read().split()], dtype=np.float32)
    print(" ".join(str(i) for i in np.argsort(-keys, kind="stable")))


def longitude(path):
    for line in open(path):
        x, z = (float(v) for v in line.split())
        print(repr(float(np.mod(np.arctan2(x, z), 2 * np.pi) / (2 * np.pi))))


def frustum(path):
    lines = [l for l in open(path).read().split("\n") if l.strip()]
    p = np.array([float(x) for x in lines[0].split()], dtype=np.float64).reshape(5, 3)
    for line in lines[1:]:
        c = np.array([float(x) for x in line.split()], dtype=np.float64).reshape(3, 3)
        inside = 1
        for i in range(4):
            a, b = p[i + 1], p[(i + 1) % 4 + 1]
            n = np.cross(a - p[0], b - p[0])
            n /= np.linalg.norm(n)
            if np.all(c @ n - n @ p[0] < 0):
                inside = 0
        print(inside)


if __name__ == "__main__":
    mode, args = sys.argv[1], sys.argv[2:]
    {"png": png, "texels": texels, "alpha": alpha, "flood": flood, "sizes": sizes, "argsort": argsort,
     "longitude": longitude, "frustum": frustum}[mode](*args)
