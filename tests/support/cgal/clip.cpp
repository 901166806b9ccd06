// CGAL's clip of a soup's surface by a plane.
#include <CGAL/Polygon_mesh_processing/clip.h>

#include "tests/support/cgal/build.h"
#include "tests/support/cgal/measured.h"

namespace cgal_peer {

Surface ClipByPlane(const Soup& s, const Plane& h, bool close) {
  namespace PMP = CGAL::Polygon_mesh_processing;
  Surface r;
  Built<Epick> b = Build<Epick>(s);
  if (!b.ok) return r;
  PMP::clip(b.mesh, Epick::Plane_3(h.a, h.b, h.c, h.d), CGAL::parameters::clip_volume(close));
  MeasureInto(b.mesh, r);
  return r;
}

}  // namespace cgal_peer
