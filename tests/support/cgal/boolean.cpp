// CGAL's corefinement booleans of two soups, and soups joined as one.
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Polygon_mesh_processing/remesh.h>
#include <CGAL/boost/graph/helpers.h>

#include <map>
#include <type_traits>

#include "tests/support/cgal/build.h"

namespace cgal_peer {
namespace {

namespace PMP = CGAL::Polygon_mesh_processing;

// A surface mesh's live vertices and faces as a soup, each face's corners
// in the order CGAL walks them from the face's halfedge.
template <class Mesh>
Soup ToSoup(const Mesh& m) {
  Soup s;
  std::vector<std::size_t> index(m.number_of_vertices() + m.number_of_removed_vertices(), 0);
  for (auto v : m.vertices()) {
    index[std::size_t(v.idx())] = s.points.size();
    const auto& p = m.point(v);
    s.points.push_back({CGAL::to_double(p.x()), CGAL::to_double(p.y()), CGAL::to_double(p.z())});
  }
  for (auto f : m.faces()) {
    std::array<std::size_t, 3> t{};
    std::size_t k = 0;
    for (auto v : CGAL::vertices_around_face(m.halfedge(f), m)) t[k++ % 3] = index[std::size_t(v.idx())];
    s.triangles.push_back(t);
  }
  return s;
}

template <class K>
Boolean CorefineIn(const Soup& a, const Soup& b, Operation op, double remesh_edge, unsigned remesh_iterations) {
  Boolean r;
  Built<K> ma = Build<K>(a), mb = Build<K>(b);
  if (!ma.ok || !mb.ok) return r;
  typename Built<K>::Mesh out;
  r.done = op == Operation::Union          ? PMP::corefine_and_compute_union(ma.mesh, mb.mesh, out)
           : op == Operation::Intersection ? PMP::corefine_and_compute_intersection(ma.mesh, mb.mesh, out)
                                           : PMP::corefine_and_compute_difference(ma.mesh, mb.mesh, out);
  if (!r.done) return r;
  if (remesh_edge > 0) {
    // Remeshing is offered in the inexact kernel only (the exact one would
    // double this library's compile for no comparison that needs it).
    if constexpr (std::is_same_v<K, Epick>) {
      PMP::isotropic_remeshing(faces(out), remesh_edge, out,
                               CGAL::parameters::number_of_iterations(remesh_iterations));
      out.collect_garbage();
    } else {
      r.done = false;
      return r;
    }
  }
  r.volume = CGAL::to_double(PMP::volume(out));
  r.result = ToSoup(out);
  return r;
}

}  // namespace

Soup Join(const std::vector<std::pair<Soup, bool>>& parts) {
  Soup s;
  // std::array's ordering compares with <, under which -0 and 0 are one key.
  std::map<std::array<double, 3>, std::size_t> at;
  for (const auto& [part, inverted] : parts) {
    std::vector<std::size_t> index;
    index.reserve(part.points.size());
    for (const auto& p : part.points) {
      auto it = at.find(p);
      if (it == at.end()) {
        it = at.emplace(p, s.points.size()).first;
        s.points.push_back(p);
      }
      index.push_back(it->second);
    }
    // A corner outside the part's points stays outside the joined points.
    auto corner = [&](std::size_t c) { return c < index.size() ? index[c] : std::size_t(-1); };
    for (const auto& t : part.triangles) {
      const std::size_t a = corner(t[0]), b = corner(t[1]), c = corner(t[2]);
      s.triangles.push_back(inverted ? std::array<std::size_t, 3>{a, c, b} : std::array<std::size_t, 3>{a, b, c});
    }
  }
  return s;
}

bool ClosedTogether(const std::vector<std::pair<const CObject3D*, bool>>& parts) {
  std::vector<std::pair<Soup, bool>> soups;
  for (const auto& [o, inverted] : parts) {
    if (!o) return false;
    soups.emplace_back(FromObject(*o), inverted);
  }
  // Closedness is the surface's connectivity: the kernel does not enter.
  const Built<Epick> b = Build<Epick>(Join(soups));
  return b.ok && CGAL::is_closed(b.mesh);
}

Boolean Corefine(const Soup& a, const Soup& b, Operation op, Kernel k, double remesh_edge, unsigned remesh_iterations) {
  return k == Kernel::Exact ? CorefineIn<Epeck>(a, b, op, remesh_edge, remesh_iterations)
                            : CorefineIn<Epick>(a, b, op, remesh_edge, remesh_iterations);
}

}  // namespace cgal_peer
