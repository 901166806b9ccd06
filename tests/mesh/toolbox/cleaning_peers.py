"""Peers of the cleaning toolbox tests.

  border FILE   open-border points of a mesh: VTK's feature edges (boundary
                only) after vtkCleanPolyData merges points within TOL; one
                "x y z" line per point.
  hull N SEED   the convex hull of N random points (scipy), faces wound so
                that (P2 - P0) x (P1 - P0) points outward: "np nf", the
                points, then the faces.

  seams FILE    pairs the points of set B with those of set A within 1e-4
                in x and z (scipy cKDTree) and prints "pairs maxdy": the
                number of B points paired and the largest height difference.
                FILE: "na nb", then na and nb lines "x y z".

A mesh FILE holds "nv nf tol", nv lines "x y z", nf lines "a b c".
"""
import sys

import numpy as np


def read_mesh(path):
    with open(path) as f:
        nv, nf, tol = f.readline().split()
        pts = [list(map(float, f.readline().split())) for _ in range(int(nv))]
        faces = [list(map(int, f.readline().split())) for _ in range(int(nf))]
    return np.array(pts), faces, float(tol)


def border(path):
    import vtk
    pts, faces, tol = read_mesh(path)
    points = vtk.vtkPoints()
    for p in pts:
        points.InsertNextPoint(*p)
    cells = vtk.vtkCellArray()
    for a, b, c in faces:
        cells.InsertNextCell(3)
        for i in (a, b, c):
            cells.InsertCellPoint(i)
    poly = vtk.vtkPolyData()
    poly.SetPoints(points)
    poly.SetPolys(cells)
    clean = vtk.vtkCleanPolyData()
    clean.SetInputData(poly)
    clean.ToleranceIsAbsoluteOn()
    clean.SetAbsoluteTolerance(tol)
    clean.Update()
    edges = vtk.vtkFeatureEdges()
    edges.SetInputConnection(clean.GetOutputPort())
    edges.BoundaryEdgesOn()
    edges.FeatureEdgesOff()
    edges.NonManifoldEdgesOff()
    edges.ManifoldEdgesOff()
    edges.Update()
    out = edges.GetOutput()
    for i in range(out.GetNumberOfPoints()):
        print("%.9g %.9g %.9g" % out.GetPoint(i))


def hull(n, seed):
    from scipy.spatial import ConvexHull
    rng = np.random.default_rng(seed)
    pts = rng.uniform(-1.0, 1.0, size=(n, 3)) * np.array([3.0, 2.0, 4.0])
    h = ConvexHull(pts)
    centre = pts[h.vertices].mean(axis=0)
    print(len(pts), len(h.simplices))
    for p in pts:
        print("%.9g %.9g %.9g" % tuple(p))
    for a, b, c in h.simplices:
        n_eng = np.cross(pts[c] - pts[a], pts[b] - pts[a])
        if np.dot(n_eng, pts[a] - centre) < 0:
            b, c = c, b
        print(a, b, c)


def seams(path):
    from scipy.spatial import cKDTree
    with open(path) as f:
        na, nb = map(int, f.readline().split())
        a = np.array([list(map(float, f.readline().split())) for _ in range(na)])
        b = np.array([list(map(float, f.readline().split())) for _ in range(nb)])
    tree = cKDTree(a[:, [0, 2]])
    d, i = tree.query(b[:, [0, 2]], k=1, distance_upper_bound=1e-4)
    ok = np.isfinite(d)
    dy = np.abs(a[i[ok], 1] - b[ok, 1]) if ok.any() else np.array([0.0])
    print(int(ok.sum()), "%.9g" % dy.max())


if __name__ == "__main__":
    if sys.argv[1] == "border":
        border(sys.argv[2])
    elif sys.argv[1] == "seams":
        seams(sys.argv[2])
    elif sys.argv[1] == "hull":
        hull(int(sys.argv[2]), int(sys.argv[3]))
