#!/usr/bin/env python3
"""Inside flags of points against a closed triangle mesh, by VTK's
vtkSelectEnclosedPoints (a test written apart from ours):
  enclosed_points.py FILE
FILE holds "V n", n lines "x y z", "F m", m lines "a b c", "P k", k lines
"x y z". Prints k values on one line: 1 inside, 0 outside, and -1 for a
point within 0.05 of the surface (vtkImplicitPolyDataDistance), which
neither test is asked to settle."""
import sys

import vtk

words = open(sys.argv[1]).read().split()
pos = 0


def take(count, kind):
    global pos
    out = [kind(w) for w in words[pos:pos + count]]
    pos += count
    return out


def section():
    global pos
    pos += 1
    return int(take(1, int)[0])


points = vtk.vtkPoints()
n = section()
for _ in range(n):
    points.InsertNextPoint(*take(3, float))
cells = vtk.vtkCellArray()
m = section()
for _ in range(m):
    tri = vtk.vtkTriangle()
    for k, v in enumerate(take(3, int)):
        tri.GetPointIds().SetId(k, v)
    cells.InsertNextCell(tri)
mesh = vtk.vtkPolyData()
mesh.SetPoints(points)
mesh.SetPolys(cells)

probes = vtk.vtkPoints()
k = section()
coords = [take(3, float) for _ in range(k)]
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
print(" ".join(str(f) for f in flags))
