#pragma once
// A soup as a CGAL surface mesh, for this library's sources only (the tests
// see cgal_peer.h). Triangles are added in order; `face_triangle` maps each
// face back to the soup's triangle.
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Surface_mesh.h>

#include <vector>

#include "tests/support/cgal/cgal_peer.h"

namespace cgal_peer {

using Epick = CGAL::Exact_predicates_inexact_constructions_kernel;
using Epeck = CGAL::Exact_predicates_exact_constructions_kernel;

// A soup's point in a kernel.
template <class K>
typename K::Point_3 PointOf(const Point& p) {
  return {p[0], p[1], p[2]};
}

template <class K>
struct Built {
  using Mesh = CGAL::Surface_mesh<typename K::Point_3>;
  Mesh mesh;
  std::vector<std::size_t> face_triangle;
  std::size_t degenerate = 0;
  bool ok = true;
};

template <class K>
Built<K> Build(const Soup& s, Degenerate d = Degenerate::Refuse) {
  using Mesh = typename Built<K>::Mesh;
  Built<K> b;
  std::vector<typename Mesh::Vertex_index> v;
  v.reserve(s.points.size());
  for (const auto& p : s.points) v.push_back(b.mesh.add_vertex(PointOf<K>(p)));
  for (std::size_t t = 0; t < s.triangles.size(); t++) {
    const auto& c = s.triangles[t];
    if (c[0] >= v.size() || c[1] >= v.size() || c[2] >= v.size()) {
      b.ok = false;
      return b;
    }
    if (d == Degenerate::Skip && (c[0] == c[1] || c[1] == c[2] || c[2] == c[0])) {
      b.degenerate++;
      continue;
    }
    if (b.mesh.add_face(v[c[0]], v[c[1]], v[c[2]]) == Mesh::null_face()) {
      b.ok = false;
      return b;
    }
    b.face_triangle.push_back(t);
  }
  return b;
}

}  // namespace cgal_peer
