// CGAL's closedness, validity, area and volume of an engine mesh.
#include "tests/scene/builtins/shape_check.h"
#include "tests/support/cgal/cgal_peer.h"

namespace shape_check {

Solid Cgal(const CObject3D& o) {
  // A triangle whose corners meet encloses nothing; its neighbours meet
  // across it.
  const cgal_peer::Surface m = cgal_peer::Measure(cgal_peer::FromObject(o, cgal_peer::Position::Stok, true),
                                                  cgal_peer::Kernel::Inexact, cgal_peer::Degenerate::Skip);
  Solid s;
  s.degenerate = int(m.degenerate);
  s.refused = m.built ? 0 : 1;  // not an oriented manifold surface
  s.valid = m.valid;
  s.closed = m.closed;
  s.area = m.area;
  s.volume = m.volume;
  return s;
}

}  // namespace shape_check
