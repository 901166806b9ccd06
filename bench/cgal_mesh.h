#pragma once
// An engine mesh as a CGAL surface mesh for the benchmarks that time CGAL
// beside the engine: calculated positions, corners at one place made one
// vertex (corefinement and clipping need a closed surface) and the
// engine's clockwise winding turned to CGAL's counter-clockwise outside.
#include <CGAL/Surface_mesh.h>

#include <map>
#include <tuple>
#include <vector>

#include "mesh/object3d.h"

template <class K>
CGAL::Surface_mesh<typename K::Point_3> ToCgal(const CObject3D* o) {
  using Mesh = CGAL::Surface_mesh<typename K::Point_3>;
  Mesh m;
  std::vector<typename Mesh::Vertex_index> v;
  std::map<std::tuple<float, float, float>, typename Mesh::Vertex_index> at;
  for (int i = 0; i < o->nVertices; i++) {
    const CVector& p = o->Vertices[i].Calc;
    auto key = std::make_tuple(p.x + 0.0f, p.y + 0.0f, p.z + 0.0f);
    auto it = at.find(key);
    if (it == at.end()) it = at.emplace(key, m.add_vertex(typename K::Point_3(p.x, p.y, p.z))).first;
    v.push_back(it->second);
  }
  for (int f = 0; f < o->nFaces; f++) m.add_face(v[o->Faces[f].n0], v[o->Faces[f].n2], v[o->Faces[f].n1]);
  return m;
}
