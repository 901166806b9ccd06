#!/usr/bin/env python3
"""Reference numbers of the modelling operations, computed with numpy.

    modelling_reference.py MODE FILE

FILE holds whitespace-separated numbers: the vertex count nv, the face count
nf, then nv x 3 positions, nf x 3 corner indices and the mode's own values.
The result goes to stdout as whitespace-separated numbers.

Modes:
  relax N LEN      positions after N passes of edge relaxation toward 2 LEN
  melt N           rest lengths recorded, then N melt passes after the
                   positions given after them (nv x 3) replaced the mesh's
  normals          face normals then vertex normals (unit face normals summed)
  apply M          positions through the 4 x 4 script matrix M (16 values)
  bounds           box of the positions: min x y z, max x y z
  argsort N        the N values that follow: the stable argsort
"""
import sys

import numpy as np


def read(path):
    vals = open(path).read().split()
    nv, nf = int(float(vals[0])), int(float(vals[1]))
    k = 2
    p = np.array(vals[k:k + 3 * nv], dtype=np.float64).reshape(nv, 3)
    k += 3 * nv
    f = np.array(vals[k:k + 3 * nf], dtype=np.float64).astype(int).reshape(nf, 3)
    k += 3 * nf
    return p, f, vals[k:]


def passes(p, f, n, target, step):
    p = p.astype(np.float32)
    for _ in range(n):
        for face in f:
            for e in range(3):
                a, b = face[e], face[(e + 1) % 3]
                L = target(face, e)
                if L is None:
                    continue
                d = p[a] - p[b]
                length = np.float32(np.sqrt(np.sum(d * d, dtype=np.float32)))
                if not (length > L) or not (length > 0):
                    continue
                u = d * (np.float32(1) / length)
                m = (p[a] + p[b]) * np.float32(0.5)
                p[a], p[b] = step(p[a], m, u, np.float32(L))
    return p


def relax(p, f, extra):
    n, ln = int(float(extra[0])), np.float32(float(extra[1]))

    def step(A, M, u, L):
        A2 = (M + A + u * ln) * np.float32(0.5)
        return A2, A2 - u * L

    return passes(p, f, n, lambda face, e: np.float32(2) * ln, step)


def melt(p, f, extra):
    n = int(float(extra[0]))
    rest = {}
    for i, face in enumerate(f):
        for e in range(3):
            a, b = face[e], face[(e + 1) % 3]
            rest[(i, e)] = np.float32(np.linalg.norm((p[a] - p[b]).astype(np.float32)))
    q = np.array(extra[1:1 + p.size], dtype=np.float64).reshape(p.shape)
    index = {tuple(face): i for i, face in enumerate(f)}

    def target(face, e):
        L = rest[(index[tuple(face)], e)]
        return L if L > 0 else None

    def step(A, M, u, L):
        h = u * (L * np.float32(0.5))
        return M + h, M - h

    return passes(q, f, n, target, step)










def face_normals(p, f):
    n = np.cross(p[f[:, 2]] - p[f[:, 0]], p[f[:, 1]] - p[f[:, 0]])
    return n / np.linalg.norm(n, axis=1, keepdims=True)




def normals(p, f, extra):
    fn = face_normals(p, f)
    vn = np.zeros_like(p)
    for c in range(3):
        np.add.at(vn, f[:, c], fn)
    vn /= np.linalg.norm(vn, axis=1, keepdims=True)
    return np.concatenate([fn.ravel(), vn.ravel()])


def apply(p, f, extra):
    m = np.array(extra[:16], dtype=np.float64).reshape(4, 4)
    return p @ m[:3, :3].T + m[:3, 3]


def bounds(p, f, extra):
    return np.concatenate([p.min(axis=0), p.max(axis=0)])


def argsort(p, f, extra):
    n = int(float(extra[0]))
    z = np.array(extra[1:1 + n], dtype=np.float32)
    return np.argsort(z, kind="stable")


MODES = {"relax": relax, "melt": melt, "normals": normals, "apply": apply, "bounds": bounds, "argsort": argsort}

if __name__ == "__main__":
    p, f, extra = read(sys.argv[2])
    out = np.asarray(MODES[sys.argv[1]](p, f, extra), dtype=np.float64).ravel()
    print(" ".join("%.9g" % x for x in out))
