// CGAL's closedness, validity, area and volume of an engine mesh.
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/boost/graph/helpers.h>

#include <map>
#include <tuple>

#include "tests/scene/builtins/shape_check.h"

namespace shape_check {

Solid Cgal(const CObject3D& o) {
  using K = CGAL::Exact_predicates_inexact_constructions_kernel;
  using Mesh = CGAL::Surface_mesh<K::Point_3>;
  Mesh m;
  std::map<std::tuple<float, float, float>, Mesh::Vertex_index> at;
  std::vector<Mesh::Vertex_index> v;
  for (int i = 0; i < o.nVertices; i++) {
    const CVector& p = o.Vertices[i].Stok;
    auto key = std::make_tuple(p.x, p.y, p.z);
    auto it = at.find(key);
    if (it == at.end()) it = at.emplace(key, m.add_vertex(K::Point_3(p.x, p.y, p.z))).first;
    v.push_back(it->second);
  }
  Solid s;
  for (int f = 0; f < o.nFaces; f++) {
    const Mesh::Vertex_index a = v[size_t(o.Faces[f].n0)], b = v[size_t(o.Faces[f].n1)], c = v[size_t(o.Faces[f].n2)];
    // A triangle whose corners meet encloses nothing; its neighbours meet
    // across it.
    if (a == b || b == c || c == a) {
      s.degenerate++;
      continue;
    }
    if (m.add_face(a, b, c) == Mesh::null_face()) {
      s.refused++;
      return s;  // not an oriented manifold surface
    }
  }
  s.valid = CGAL::is_valid_polygon_mesh(m);
  s.closed = CGAL::is_closed(m);
  s.area = CGAL::to_double(CGAL::Polygon_mesh_processing::area(m));
  if (s.closed) s.volume = CGAL::to_double(CGAL::Polygon_mesh_processing::volume(m));
  return s;
}

}  // namespace shape_check
