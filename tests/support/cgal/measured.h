#pragma once
// CGAL's measures of a surface mesh, for this library's sources only.
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/boost/graph/helpers.h>

#include "tests/support/cgal/cgal_peer.h"

namespace cgal_peer {

// `r` with the mesh's validity, closedness, area and (when closed) volume,
// and marked built.
template <class Mesh>
void MeasureInto(const Mesh& m, Surface& r) {
  namespace PMP = CGAL::Polygon_mesh_processing;
  r.built = true;
  r.valid = CGAL::is_valid_polygon_mesh(m);
  r.closed = CGAL::is_closed(m);
  r.area = CGAL::to_double(PMP::area(m));
  if (r.closed) r.volume = CGAL::to_double(PMP::volume(m));
}

}  // namespace cgal_peer
