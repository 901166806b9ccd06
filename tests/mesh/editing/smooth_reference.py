"""Reference of one smooth subdivision step (nine-way or four-way split,
position weld, two in-order smoothing passes of the interior).

Reads a file of three meshes: the source (after its height reordering),
the welded split mesh, and the smoothed result, each as "v count", count
lines of x y z, "f count", count lines of three indices. Checks that the
split mesh holds exactly the points of the split of the source, then runs
the smoothing on the split mesh and compares. Prints "ok" or the first
difference; given several files, a line for each in their order.
"""
import sys

import numpy as np
from scipy.spatial import cKDTree

SMALLF = 0.00001


def read_mesh(lines, at):
    n = int(lines[at].split()[1])
    v = np.array([[float(t) for t in lines[at + 1 + i].split()] for i in range(n)], dtype=np.float64).reshape(n, 3)
    at += 1 + n
    m = int(lines[at].split()[1])
    f = np.array([[int(t) for t in lines[at + 1 + i].split()] for i in range(m)], dtype=np.int64).reshape(m, 3)
    return v, f, at + 1 + m


def split_points(v, f, full):
    v32 = v.astype(np.float32)
    pts = []
    edges = {}
    for a, b, c in f:
        p = v32[[a, b, c]]
        if min(np.sum((p[0] - p[1]) ** 2), np.sum((p[1] - p[2]) ** 2), np.sum((p[2] - p[0]) ** 2)) <= SMALLF:
            continue
        for x, y in ((a, b), (b, c), (c, a)):
            edges[(x, y)] = True
        pts.extend([v32[a], v32[b], v32[c]])
        if full:
            pts.append((v32[a] + v32[b] + v32[c]) * np.float32(1.0 / 3.0))
    for (x, y) in edges:
        d = v32[y] - v32[x]
        if full:
            pts.append(v32[x] + d * np.float32(1.0 / 3.0))
            pts.append(v32[x] + d * np.float32(2.0 / 3.0))
        else:
            pts.append(v32[x] + d * np.float32(0.5))
    return np.array(pts, dtype=np.float64)


def smooth(v, f):
    v = v.copy()
    uses = {}
    for a, b, c in f:
        for x, y in ((a, b), (b, c), (c, a)):
            k = (min(x, y), max(x, y))
            uses[k] = uses.get(k, 0) + 1
    border = np.zeros(len(v), dtype=bool)
    for (x, y), n in uses.items():
        if n == 1:
            border[x] = border[y] = True
    record = [[] for _ in range(len(v))]
    for a, b, c in f:
        record[a] += [b, c]
        record[b] += [c, a]
        record[c] += [a, b]
    for _ in range(2):
        for i in range(len(v)):
            if border[i] or not record[i]:
                continue
            v[i] = v[record[i]].mean(axis=0)
    return v, border


def check(path):
    lines = [l for l in open(path).read().splitlines() if l.strip()]
    full = lines[0].strip() == "full"
    src_v, src_f, at = read_mesh(lines, 1)
    w_v, w_f, at = read_mesh(lines, at)
    r_v, r_f, at = read_mesh(lines, at)
    expected = split_points(src_v, src_f, full)
    used = np.unique(w_f.reshape(-1))
    # Every used point of the split mesh is a split point, and every split
    # point is on the split mesh.
    # The distance from each point of a to its nearest point of b (scipy's
    # k-d tree: exact, and without the all-pairs table of a sphere's some
    # 10,000 points).
    def nearest(a, b):
        return cKDTree(b).query(a)[0]
    if nearest(w_v[used], expected).max() > 1e-5:
        print("split mesh has a point that is no split point")
        return
    if nearest(expected, w_v[used]).max() > 1e-5:
        print("a split point is missing from the split mesh")
        return
    if not np.array_equal(w_f, r_f):
        print("smoothing changed the faces")
        return
    ref, border = smooth(w_v, w_f)
    if len(ref) != len(r_v):
        print("vertex counts differ")
        return
    err = np.abs(ref - r_v).max() if len(ref) else 0.0
    if err > 1e-5:
        print("smoothed positions differ by %g" % err)
        return
    if border.any() and np.abs(r_v[border] - w_v[border]).max() > 0:
        print("a border vertex moved")
        return
    print("ok")


def main():
    # A verdict line per file named, in their order.
    for path in sys.argv[1:]:
        check(path)


main()
