"""Reference answers for the toolbox tests, from libraries nobody here wrote.

  eigh FILE      one symmetric 3 x 3 matrix per line (9 numbers): numpy's
                 eigenvalues (3) then eigenvectors as rows (9) per line
  overlap FILE   boxes "minA maxA minB maxB" (12 numbers) per line: 1 when
                 the closed intervals overlap on every axis, else 0
  modulo FILE    "value period" per line: the value wrapped by math.fmod,
                 in single precision
  cut RAW W H TX TY TW TH
                 an RGBA image of W x H pixels: the tile (TX, TY) of TW x TH
                 cropped, flipped top to bottom and turned by 180 degrees,
                 three lines of hex (the last RGB only)
  edges FILE     "v n" then n points then "f m" then m triangles: per face
                 the number of its edges that vtkFeatureEdges calls boundary
  band FILE      "t n" then n triangles (9 numbers each) then "s m" then m
                 segments (6 numbers each): the triangles' total area, then
                 per segment the number of triangles that have it as an edge
                 (ends within 1e-5 squared distance, either direction)
  angles FILE    "t n" then n triangles: per triangle the angle about the
                 y axis of its corners' mean, arctan2(z, x) + pi
"""
import math
import sys

import numpy as np


def eigh(path):
    # One call for the whole stack: numpy solves each matrix alone, as a
    # call per matrix does.
    a = np.loadtxt(path, ndmin=2, dtype=np.float64).reshape(-1, 3, 3)
    w, v = np.linalg.eigh(a)
    print("\n".join(" ".join(repr(float(x)) for x in list(w[i]) + list(v[i].T.reshape(-1))) for i in range(len(a))))


def overlap(path):
    rows = np.loadtxt(path, ndmin=2)
    amin, amax, b0, b1 = rows[:, 0:3], rows[:, 3:6], rows[:, 6:9], rows[:, 9:12]
    bmin, bmax = np.minimum(b0, b1), np.maximum(b0, b1)
    ok = np.all(np.maximum(amin, bmin) <= np.minimum(amax, bmax), axis=1)
    print(" ".join("1" if x else "0" for x in ok))


def modulo(path):
    out = []
    for line in open(path):
        v, p = (np.float32(float(x)) for x in line.split())
        if not p > 0 or math.isnan(v) or math.isinf(p) or (v >= 0 and v - p == v) or (v < 0 and v + p == v):
            r = v
        elif v >= 0:
            r = v if v <= p else np.float32(math.fmod(v, p))
            if v > p and r == 0:
                r = p
        else:
            f = np.float32(math.fmod(v, p))
            r = np.float32(0) if f == 0 else np.float32(f + p)
        out.append(repr(float(r)))
    print(" ".join(out))


def cut(raw, w, h, tx, ty, tw, th):
    from PIL import Image
    img = Image.frombytes("RGBA", (w, h), open(raw, "rb").read())
    tile = img.crop((tx * tw, ty * th, tx * tw + tw, ty * th + th))
    print(tile.tobytes().hex())
    print(tile.transpose(Image.FLIP_TOP_BOTTOM).tobytes().hex())
    print(tile.rotate(180).convert("RGB").tobytes().hex())


def edges(path):
    import vtk
    words = open(path).read().split()
    nv = int(words[1])
    pts = [tuple(float(x) for x in words[2 + 3 * i:5 + 3 * i]) for i in range(nv)]
    at = 2 + 3 * nv
    nf = int(words[at + 1])
    faces = [tuple(int(x) for x in words[at + 2 + 3 * i:at + 5 + 3 * i]) for i in range(nf)]
    points = vtk.vtkPoints()
    for p in pts:
        points.InsertNextPoint(p)
    cells = vtk.vtkCellArray()
    for f in faces:
        cells.InsertNextCell(3, f)
    poly = vtk.vtkPolyData()
    poly.SetPoints(points)
    poly.SetPolys(cells)
    fe = vtk.vtkFeatureEdges()
    fe.SetInputData(poly)
    fe.BoundaryEdgesOn()
    fe.FeatureEdgesOff()
    fe.NonManifoldEdgesOff()
    fe.ManifoldEdgesOff()
    fe.Update()
    out = fe.GetOutput()
    boundary = set()
    for c in range(out.GetNumberOfCells()):
        ids = out.GetCell(c).GetPointIds()
        a = tuple(round(x, 5) for x in out.GetPoint(ids.GetId(0)))
        b = tuple(round(x, 5) for x in out.GetPoint(ids.GetId(1)))
        boundary.add(frozenset((a, b)))
    key = [tuple(round(x, 5) for x in p) for p in pts]
    counts = []
    for f in faces:
        n = 0
        for e in ((f[0], f[1]), (f[1], f[2]), (f[2], f[0])):
            n += frozenset((key[e[0]], key[e[1]])) in boundary
        counts.append(str(n))
    print(" ".join(counts))


def triangles(words, at):
    n = int(words[at + 1])
    t = np.array([float(x) for x in words[at + 2:at + 2 + 9 * n]], dtype=np.float64).reshape(n, 3, 3)
    return t, at + 2 + 9 * n


def band(path):
    words = open(path).read().split()
    t, at = triangles(words, 0)
    m = int(words[at + 1])
    s = np.array([float(x) for x in words[at + 2:at + 2 + 6 * m]], dtype=np.float64).reshape(m, 2, 3)
    area = 0.5 * np.linalg.norm(np.cross(t[:, 1] - t[:, 0], t[:, 2] - t[:, 0]), axis=1).sum()
    counts = []
    for p, q in s:
        n = 0
        for tri in t:
            for i in range(3):
                u, v = tri[i], tri[(i + 1) % 3]
                if (np.sum((p - u) ** 2) < 1e-5 and np.sum((q - v) ** 2) < 1e-5) or \
                   (np.sum((p - v) ** 2) < 1e-5 and np.sum((q - u) ** 2) < 1e-5):
                    n += 1
                    break
        counts.append(str(n))
    print(repr(float(area)), " ".join(counts))


def angles(path):
    t, _ = triangles(open(path).read().split(), 0)
    c = t.mean(axis=1)
    print(" ".join(repr(float(a)) for a in np.arctan2(c[:, 2], c[:, 0]) + np.pi))


if __name__ == "__main__":
    mode = sys.argv[1]
    if mode == "cut":
        cut(sys.argv[2], *(int(x) for x in sys.argv[3:9]))
    else:
        {"eigh": eigh, "overlap": overlap, "modulo": modulo, "edges": edges, "band": band, "angles": angles}[mode](sys.argv[2])
