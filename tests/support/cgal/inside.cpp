// CGAL's side-of-mesh test and AABB-tree distances over a soup's surface.
#include <CGAL/AABB_face_graph_triangle_primitive.h>
#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/Side_of_triangle_mesh.h>
#include <CGAL/Simple_cartesian.h>

#include <cmath>

#include "tests/support/cgal/build.h"

namespace cgal_peer {
namespace {

template <class K>
std::vector<Located> LocateIn(const Soup& s, const std::vector<std::array<double, 3>>& points) {
  std::vector<Located> out;
  Built<K> b = Build<K>(s);
  if (!b.ok) return out;
  using Mesh = typename Built<K>::Mesh;
  using Tree = CGAL::AABB_tree<CGAL::AABB_traits<K, CGAL::AABB_face_graph_triangle_primitive<Mesh>>>;
  Tree tree(faces(b.mesh).first, faces(b.mesh).second, b.mesh);
  tree.accelerate_distance_queries();
  const CGAL::Side_of_triangle_mesh<Mesh, K> side(b.mesh);
  out.reserve(points.size());
  for (const auto& p : points) {
    const typename K::Point_3 q(p[0], p[1], p[2]);
    Located l;
    const CGAL::Bounded_side at = side(q);
    l.side = at == CGAL::ON_BOUNDED_SIDE ? Side::Inside : at == CGAL::ON_BOUNDARY ? Side::Boundary : Side::Outside;
    l.distance = std::sqrt(CGAL::to_double(tree.squared_distance(q)));
    out.push_back(l);
  }
  return out;
}

}  // namespace

std::vector<Located> Locate(const Soup& s, const std::vector<std::array<double, 3>>& points, QueryKernel k) {
  return k == QueryKernel::Cartesian ? LocateIn<CGAL::Simple_cartesian<double>>(s, points)
                                     : LocateIn<Epick>(s, points);
}

}  // namespace cgal_peer
