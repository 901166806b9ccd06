"""Reference regions of the face-selection growers.

  normal_regions.py components FILE
      FILE: "n", then one line per face: its three corners (nine floats)
      and its normal (three floats). Faces are joined across an edge when
      another face holds the same two corner positions the other way round.
      Prints two lines of n labels from scipy's connected components: the
      plain face graph, then the graph cut where the two normals' float32
      dot product is not above 0.94.

  normal_regions.py walk FILE
      FILE: "n seed rx ry rz", then one line per face: its three neighbour
      numbers (-1 none) and its normal. Walks from the seed depth first,
      neighbours across edges 0, 1, 2 in turn, each face judged against
      the face it was reached from (the seed against r) as a recursion
      would, and prints the numbers of the faces taken, ascending.
"""
import sys

import numpy as np
from scipy.sparse import coo_matrix
from scipy.sparse.csgraph import connected_components

BOUND = np.float32(0.94)


def dot32(a, b):
    # The products and sums in single precision, in the engine's order.
    return np.float32(np.float32(np.float32(a[0] * b[0]) + np.float32(a[1] * b[1])) + np.float32(a[2] * b[2]))


def components(path):
    with open(path) as f:
        n = int(f.readline())
        corners, normals = [], []
        for _ in range(n):
            v = [np.float32(t) for t in f.readline().split()]
            corners.append([tuple(v[0:3]), tuple(v[3:6]), tuple(v[6:9])])
            normals.append(v[9:12])
    owner = {}
    for i, c in enumerate(corners):
        for e in range(3):
            owner.setdefault((c[e], c[(e + 1) % 3]), []).append(i)
    plain_r, plain_c, cut_r, cut_c = [], [], [], []
    for i, c in enumerate(corners):
        for e in range(3):
            for j in owner.get((c[(e + 1) % 3], c[e]), []):
                if j == i:
                    continue
                plain_r.append(i)
                plain_c.append(j)
                if dot32(normals[i], normals[j]) > BOUND:
                    cut_r.append(i)
                    cut_c.append(j)
    for rows, cols in ((plain_r, plain_c), (cut_r, cut_c)):
        g = coo_matrix((np.ones(len(rows)), (rows, cols)), shape=(n, n))
        _, labels = connected_components(g, directed=False)
        print(" ".join(str(v) for v in labels))


def walk(path):
    with open(path) as f:
        head = f.readline().split()
        n, seed = int(head[0]), int(head[1])
        ref = [np.float32(t) for t in head[2:5]]
        links, normals = [], []
        for _ in range(n):
            v = f.readline().split()
            links.append([int(t) for t in v[0:3]])
            normals.append([np.float32(t) for t in v[3:6]])
    tagged = [False] * n

    def neighbour(f, e):
        g = links[f][e]
        return g if 0 <= g < n else -1

    # The recursion unrolled: each frame is a face being taken and the edge
    # it looks across next.
    def visit(f, r):
        if tagged[f] or not dot32(r, normals[f]) > BOUND:
            return False
        tagged[f] = True
        return True

    if visit(seed, ref):
        frames = [[seed, 0]]
        while frames:
            top = frames[-1]
            f, e = top
            if e == 3:
                frames.pop()
                continue
            top[1] += 1
            g = neighbour(f, e)
            if g >= 0 and not tagged[g] and visit(g, normals[f]):
                frames.append([g, 0])
    print(" ".join(str(i) for i in range(n) if tagged[i]))


if __name__ == "__main__":
    {"components": components, "walk": walk}[sys.argv[1]](sys.argv[2])
