#pragma once
// An engine mesh as a CGAL surface mesh (calculated positions), with
// corners at the same place made one vertex and the winding turned to
// CGAL's counter-clockwise outside.
#include <CGAL/Surface_mesh.h>

#include <map>
#include <tuple>
#include <vector>

#include "mesh/object3d.h"

template <class K>
CGAL::Surface_mesh<typename K::Point_3> ToCgal(const CObject3D* o) {
  CGAL::Surface_mesh<typename K::Point_3> m;
  // Corners at the same place are one vertex: the solids keep their sides'
  // vertices apart, and corefinement needs a closed surface.
  std::vector<typename CGAL::Surface_mesh<typename K::Point_3>::Vertex_index> v;
  std::map<std::tuple<float, float, float>, typename CGAL::Surface_mesh<typename K::Point_3>::Vertex_index> at;
  for (int i = 0; i < o->nVertices; i++) {
    const CVector& p = o->Vertices[i].Calc;
    auto key = std::make_tuple(p.x, p.y, p.z);
    auto it = at.find(key);
    if (it == at.end()) it = at.emplace(key, m.add_vertex(typename K::Point_3(p.x, p.y, p.z))).first;
    v.push_back(it->second);
  }
  // The engine's winding is clockwise seen from outside.
  for (int f = 0; f < o->nFaces; f++) m.add_face(v[o->Faces[f].n0], v[o->Faces[f].n2], v[o->Faces[f].n1]);
  return m;
}

