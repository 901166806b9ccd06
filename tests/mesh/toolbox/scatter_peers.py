"""Reference answers for the scatter and replication tests, from numpy and
scipy.

  count FILE F0 F1 F2   one triangle per line (9 numbers, the corners);
                        the candidates of the running count in float32:
                        each face adds |E1 x E2| * F0 * F1 * F2 and every
                        whole unit above 1 is one candidate. Prints the
                        total, then the count of each face.
  groups FILE           one triangle per line (9 numbers); faces that share
                        a corner position are joined (scipy's connected
                        components). Prints the number of groups.
  same FILE             pairs of meshes, each "nv nf flag", nv positions,
                        nf lines "i0 i1 i2 texture": 1 when numpy finds the
                        flags, positions, indices and textures of a pair
                        equal, else 0, one line per pair.
  eigh FILE             one set of corners per line (3 n numbers): the
                        eigenvectors (rows) of numpy's eigh of their
                        covariance, 9 numbers per line.
"""
import sys

import numpy as np


def read_rows(path):
    return [np.array([float(x) for x in line.split()], dtype=np.float32) for line in open(path) if line.strip()]


def count(path, f0, f1, f2):
    f0, f1, f2 = np.float32(f0), np.float32(f1), np.float32(f2)
    a = np.float32(0)
    one = np.float32(1)
    per_face = []
    for t in read_rows(path):
        v0, v1, v2 = t[0:3], t[3:6], t[6:9]
        c = np.cross(v1 - v0, v2 - v0).astype(np.float32)
        norm = np.sqrt(np.float32(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]))
        a = np.float32(np.float32(np.float32(a + np.float32(np.float32(norm * f0) * f1) * f2)))
        # The product is taken left to right, as the engine does.
        k = 0
        while a > one:
            a = np.float32(a - one)
            k += 1
        per_face.append(k)
    print(sum(per_face))
    print(" ".join(str(k) for k in per_face))


def groups(path):
    from scipy.sparse import coo_matrix
    from scipy.sparse.csgraph import connected_components
    faces = read_rows(path)
    owner = {}
    rows, cols = [], []
    for i, t in enumerate(faces):
        for k in range(3):
            key = tuple(np.round(t[3 * k:3 * k + 3].astype(np.float64), 4))
            if key in owner:
                rows.append(i)
                cols.append(owner[key])
            else:
                owner[key] = i
    n = len(faces)
    graph = coo_matrix((np.ones(len(rows)), (rows, cols)), shape=(n, n))
    print(connected_components(graph, directed=False)[0])


def eigh(path):
    for line in open(path):
        p = np.array([float(x) for x in line.split()], dtype=np.float64).reshape(-1, 3)
        d = p - p.mean(axis=0)
        w, v = np.linalg.eigh(d.T @ d / len(p))
        print(" ".join(repr(float(x)) for x in v.T.reshape(-1)))


def same(path):
    words = open(path).read().split()
    at = 0

    def mesh():
        nonlocal at
        nv, nf, flag = int(words[at]), int(words[at + 1]), int(words[at + 2])
        at += 3
        p = np.array(words[at:at + 3 * nv], dtype=np.float32).reshape(-1, 3)
        at += 3 * nv
        f = np.array(words[at:at + 4 * nf], dtype=np.int64).reshape(-1, 4)
        at += 4 * nf
        return flag, p, f

    while at < len(words):
        a, b = mesh(), mesh()
        equal = a[0] == b[0] and a[1].shape == b[1].shape and a[2].shape == b[2].shape and \
            np.array_equal(a[1], b[1]) and np.array_equal(a[2], b[2])
        print(1 if equal else 0)


if __name__ == "__main__":
    mode = sys.argv[1]
    if mode == "count":
        count(sys.argv[2], float(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5]))
    elif mode == "groups":
        groups(sys.argv[2])
    elif mode == "same":
        same(sys.argv[2])
    elif mode == "eigh":
        eigh(sys.argv[2])
