#!/usr/bin/env python3
"""Reads a model file with VTK, a reader written apart from ours, and prints
a line "triangles T" and then one line per triangle corner "x y z" in cell
order: 3DS files through vtk3DSImporter (raw file coordinates, no change of
axes), OBJ files through vtkOBJReader.

  vtk_mesh.py MODEL
"""
import sys

import vtk


def polydatas(path):
    if path.lower().endswith(".obj"):
        reader = vtk.vtkOBJReader()
        reader.SetFileName(path)
        reader.Update()
        return [reader.GetOutput()]
    importer = vtk.vtk3DSImporter()
    importer.SetFileName(path)
    window = vtk.vtkRenderWindow()
    window.SetOffScreenRendering(1)
    importer.SetRenderWindow(window)
    importer.Update()
    actors = importer.GetRenderer().GetActors()
    actors.InitTraversal()
    out = []
    for _ in range(actors.GetNumberOfItems()):
        mapper = actors.GetNextActor().GetMapper()
        mapper.Update()
        out.append(mapper.GetInput())
    return out


def triangles(data):
    tri = vtk.vtkTriangleFilter()
    tri.SetInputData(data)
    tri.Update()
    out = tri.GetOutput()
    for c in range(out.GetNumberOfCells()):
        ids = out.GetCell(c).GetPointIds()
        yield [out.GetPoint(ids.GetId(k)) for k in range(ids.GetNumberOfIds())]


corners = [t for data in polydatas(sys.argv[1]) for t in triangles(data)]
print("triangles", len(corners))
for t in corners:
    for p in t:
        print(" ".join("%.9g" % x for x in p))
