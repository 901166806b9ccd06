// CGAL's side-of-mesh test and AABB-tree distances over a soup's surface,
// and AABB-tree crossings of segments with triangles.
#include <CGAL/AABB_face_graph_triangle_primitive.h>
#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/AABB_triangle_primitive.h>
#include <CGAL/Side_of_triangle_mesh.h>
#include <CGAL/Simple_cartesian.h>

#include <cmath>
#include <iterator>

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
    l.side = at == CGAL::ON_BOUNDED_SIDE ? Bounded::Inside : at == CGAL::ON_BOUNDARY ? Bounded::Boundary : Bounded::Outside;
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

// Crossings of segments with separate triangles, and the segment distance
// and box tests beside them.

namespace cgal_peer {
namespace {

using TriIter = std::vector<Epick::Triangle_3>::const_iterator;
using SegmentTree = CGAL::AABB_tree<CGAL::AABB_traits<Epick, CGAL::AABB_triangle_primitive<Epick, TriIter>>>;

std::vector<Epick::Triangle_3> ToCgal(const std::vector<Corners>& triangles) {
  std::vector<Epick::Triangle_3> out;
  out.reserve(triangles.size());
  for (const Corners& c : triangles) out.emplace_back(PointOf<Epick>(c[0]), PointOf<Epick>(c[1]), PointOf<Epick>(c[2]));
  return out;
}

}  // namespace

struct TriangleTree::Tree {
  std::vector<Corners> triangles;
  std::vector<Epick::Triangle_3> cgal;
  SegmentTree tree;
  explicit Tree(std::vector<Corners> t)
      : triangles(std::move(t)), cgal(ToCgal(triangles)), tree(cgal.cbegin(), cgal.cend()) {}
};

TriangleTree::TriangleTree(std::vector<Corners> triangles) : tree_(std::make_unique<Tree>(std::move(triangles))) {}
TriangleTree::~TriangleTree() = default;

const std::vector<Corners>& TriangleTree::triangles() const { return tree_->triangles; }

std::vector<SegmentHit> TriangleTree::Crossings(const Point& a, const Point& b) const {
  using Hit = SegmentTree::Intersection_and_primitive_id<Epick::Segment_3>::Type;
  std::vector<Hit> hits;
  tree_->tree.all_intersections(Epick::Segment_3(PointOf<Epick>(a), PointOf<Epick>(b)), std::back_inserter(hits));
  std::vector<SegmentHit> out;
  out.reserve(hits.size());
  for (const Hit& h : hits) {
    SegmentHit c;
    c.triangle = std::size_t(h.second - tree_->cgal.cbegin());
    if (const Epick::Point_3* q = boost::get<Epick::Point_3>(&h.first)) {
      c.point = true;
      c.at = {q->x(), q->y(), q->z()};
    }
    out.push_back(c);
  }
  return out;
}

bool SegmentMeetsBox(const Point& a, const Point& b, const Point& lo, const Point& hi) {
  return CGAL::do_intersect(Epick::Segment_3(PointOf<Epick>(a), PointOf<Epick>(b)), Epick::Iso_cuboid_3(PointOf<Epick>(lo), PointOf<Epick>(hi)));
}

}  // namespace cgal_peer
