"""Peers of the cleaning toolbox tests.

  border FILE   open-border points of a mesh: VTK's feature edges (boundary
                only) after vtkCleanPolyData merges points within TOL; one
                "x y z" line per point.
  hull N SEED   the convex hull of N random points (scipy), faces wound so
                that (P2 - P0) x (P1 - P0) points outward: "np nf", the
                points, then the faces.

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


if __name__ == "__main__":
    if sys.argv[1] == "border":
        border(sys.argv[2])
    elif sys.argv[1] == "hull":
        hull(int(sys.argv[2]), int(sys.argv[3]))
