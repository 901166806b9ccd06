// CGAL's kernel predicates and constructions on single segments, rays,
// triangles and planes.
#include <CGAL/intersections.h>

#include "tests/support/cgal/build.h"

namespace cgal_peer {
namespace {

template <class K>
typename K::Segment_3 S(const Segment& s) {
  return {PointOf<K>(s.p), PointOf<K>(s.q)};
}
template <class K>
typename K::Triangle_3 T(const Triangle& t) {
  return {PointOf<K>(t.a), PointOf<K>(t.b), PointOf<K>(t.c)};
}
Epick::Plane_3 H(const Plane& h) { return {h.a, h.b, h.c, h.d}; }
Point Out(const Epick::Point_3& p) { return {p.x(), p.y(), p.z()}; }

template <class X>
Crossing Of(const X& x) {
  Crossing c;
  if (!x) return c;
  c.any = true;
  if (const Epick::Point_3* at = boost::get<Epick::Point_3>(&*x)) {
    c.point = true;
    c.at = Out(*at);
  }
  return c;
}

}  // namespace

bool Meets(const Segment& s, const Triangle& t, Kernel k) {
  if (k == Kernel::Exact) return CGAL::do_intersect(T<Epeck>(t), S<Epeck>(s));
  return CGAL::do_intersect(S<Epick>(s), T<Epick>(t));
}

bool Meets(const Triangle& t, const Triangle& u, Kernel k) {
  if (k == Kernel::Exact) return CGAL::do_intersect(T<Epeck>(t), T<Epeck>(u));
  return CGAL::do_intersect(T<Epick>(t), T<Epick>(u));
}

bool Meets(const Segment& s, const Plane& h) { return CGAL::do_intersect(S<Epick>(s), H(h)); }

bool Meets(const Ray& r, const Triangle& t) {
  const Epick::Ray_3 ray(PointOf<Epick>(r.from), Epick::Vector_3(r.direction[0], r.direction[1], r.direction[2]));
  return CGAL::do_intersect(ray, T<Epick>(t));
}

Crossing Intersection(const Segment& s, const Triangle& t) { return Of(CGAL::intersection(S<Epick>(s), T<Epick>(t))); }

Crossing Intersection(const Segment& s, const Plane& h) { return Of(CGAL::intersection(S<Epick>(s), H(h))); }

Plane SupportingPlane(const Triangle& t) {
  const Epick::Plane_3 h = T<Epick>(t).supporting_plane();
  return {h.a(), h.b(), h.c(), h.d()};
}

int Side(const Plane& h, const Point& p) { return int(H(h).oriented_side(PointOf<Epick>(p))); }

Point Projection(const Plane& h, const Point& p) { return Out(H(h).projection(PointOf<Epick>(p))); }

double SquaredDistance(const Point& p, const Plane& h) { return CGAL::to_double(CGAL::squared_distance(PointOf<Epick>(p), H(h))); }

double SquaredDistance(const Point& p, const Segment& s) {
  return CGAL::to_double(CGAL::squared_distance(PointOf<Epick>(p), S<Epick>(s)));
}

double SquaredDistance(const Segment& s, const Segment& u) {
  return CGAL::to_double(CGAL::squared_distance(S<Epick>(s), S<Epick>(u)));
}

bool IsDegenerate(const Triangle& t, Kernel k) {
  return k == Kernel::Exact ? T<Epeck>(t).is_degenerate() : T<Epick>(t).is_degenerate();
}

}  // namespace cgal_peer
