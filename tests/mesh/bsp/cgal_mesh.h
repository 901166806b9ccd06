#pragma once
// An engine mesh as a CGAL surface mesh (calculated positions), with
// corners at the same place made one vertex and the winding turned to
// CGAL's counter-clockwise outside.
#include <CGAL/Surface_mesh.h>

#include <initializer_list>
#include <map>
#include <tuple>
#include <utility>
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


// The parts' faces as one CGAL surface, corners at one place made one
// vertex (+0.0f makes -0 and 0 one place); the parts flagged inverted are
// turned inside out. False when a part is missing or a face does not fit a
// manifold surface, else CGAL's is_closed.
template <class K>
bool ClosedByCgal(std::initializer_list<std::pair<const CObject3D*, bool>> parts) {
  using Mesh = CGAL::Surface_mesh<typename K::Point_3>;
  using VI = typename Mesh::Vertex_index;
  Mesh m;
  std::map<std::tuple<float, float, float>, VI> at;
  auto vertex = [&](const CVector& p) {
    auto key = std::make_tuple(p.x + 0.0f, p.y + 0.0f, p.z + 0.0f);
    auto it = at.find(key);
    if (it == at.end()) it = at.emplace(key, m.add_vertex(typename K::Point_3(p.x, p.y, p.z))).first;
    return it->second;
  };
  for (auto [o, inverted] : parts) {
    if (!o) return false;
    for (int f = 0; f < o->nFaces; f++) {
      const CFace& F = o->Faces[f];
      VI a = vertex(F.v0->Calc), b = vertex(F.v1->Calc), c = vertex(F.v2->Calc);
      if (m.add_face(a, inverted ? b : c, inverted ? c : b) == Mesh::null_face()) return false;
    }
  }
  return CGAL::is_closed(m);
}
