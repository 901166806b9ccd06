// CGAL's clip of a soup's surface by a plane.
#include <CGAL/Polygon_mesh_processing/clip.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/boost/graph/helpers.h>

#include "tests/support/cgal/build.h"

namespace cgal_peer {

Surface ClipByPlane(const Soup& s, const Plane& h, bool close) {
  namespace PMP = CGAL::Polygon_mesh_processing;
  Surface r;
  Built<Epick> b = Build<Epick>(s);
  if (!b.ok) return r;
  PMP::clip(b.mesh, Epick::Plane_3(h.a, h.b, h.c, h.d), CGAL::parameters::clip_volume(close));
  r.built = true;
  r.valid = CGAL::is_valid_polygon_mesh(b.mesh);
  r.closed = CGAL::is_closed(b.mesh);
  r.area = CGAL::to_double(PMP::area(b.mesh));
  if (r.closed) r.volume = CGAL::to_double(PMP::volume(b.mesh));
  return r;
}

}  // namespace cgal_peer
