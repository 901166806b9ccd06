#!/usr/bin/env python3
"""Inside flags of points against a closed triangle mesh, by VTK's
vtkSelectEnclosedPoints (a test written apart from ours):
  enclosed_points.py FILE...
FILE holds "V n", n lines "x y z", "F m", m lines "a b c", "P k", k lines
"x y z". Prints, for each FILE in turn, its k values on one line: 1 inside,
0 outside, and -1 for a point within 0.05 of the surface
(vtkImplicitPolyDataDistance), which neither test is asked to settle."""
import sys

import vtk


class Words:
    def __init__(self, path):
        self.words = open(path).read().split()
        self.pos = 0

    def take(self, count, kind):
        out = [kind(w) for w in self.words[self.pos:self.pos + count]]
        self.pos += count
        return out

    def section(self):
        self.pos += 1
        return int(self.take(1, int)[0])


def flags_of(path):
    w = Words(path)
    points = vtk.vtkPoints()
    n = w.section()
    for _ in range(n):
        points.InsertNextPoint(*w.take(3, float))
    cells = vtk.vtkCellArray()
    m = w.section()
    for _ in range(m):
        tri = vtk.vtkTriangle()
        for k, v in enumerate(w.take(3, int)):
            tri.GetPointIds().SetId(k, v)
        cells.InsertNextCell(tri)
    mesh = vtk.vtkPolyData()
    mesh.SetPoints(points)
    mesh.SetPolys(cells)

    probes = vtk.vtkPoints()
    k = w.section()
    coords = [w.take(3, float) for _ in range(k)]
    for c in coords:
        probes.InsertNextPoint(*c)
    probe_data = vtk.vtkPolyData()
    probe_data.SetPoints(probes)

    select = vtk.vtkSelectEnclosedPoints()
    select.SetInputData(probe_data)
    select.SetSurfaceData(mesh)
    select.SetTolerance(1e-6)
    select.Update()
    distance = vtk.vtkImplicitPolyDataDistance()
    distance.SetInput(mesh)
    flags = []
    for i, c in enumerate(coords):
        if abs(distance.EvaluateFunction(c)) < 0.05:
            flags.append(-1)
        else:
            flags.append(select.IsInside(i))
    return flags


for path in sys.argv[1:]:
    print(" ".join(str(f) for f in flags_of(path)))
