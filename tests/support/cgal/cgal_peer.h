#pragma once
// CGAL as the peer of the mesh tests, behind plain data. The CGAL templates
// are compiled once, in this folder's library, for every test binary that
// compares with them; a test includes this header, which has no CGAL in it.
#include <array>
#include <cstddef>
#include <utility>
#include <vector>

class CObject3D;

namespace cgal_peer {

// A triangle surface: each triangle's corners index `points`, in CGAL's
// order (counter-clockwise seen from outside).
struct Soup {
  std::vector<std::array<double, 3>> points;
  std::vector<std::array<std::size_t, 3>> triangles;
};

// Which of an engine vertex's positions a soup takes.
enum class Position { Calc, Stok };

// An engine mesh's faces as a soup: corners at one place (-0 and 0 alike)
// are one point, and the engine's winding (clockwise seen from outside) is
// turned to CGAL's unless `keep_winding`.
Soup FromObject(const CObject3D& o, Position at = Position::Calc, bool keep_winding = false);

// The kernel a comparison computes in: exact predicates with inexact
// constructions, or exact constructions too.
enum class Kernel { Inexact, Exact };

// What to do with a triangle whose corners meet (two indices alike): refuse
// it like any triangle that does not fit a surface, or skip it (it encloses
// nothing; its neighbours meet across it).
enum class Degenerate { Refuse, Skip };

// CGAL's view of a soup as one surface mesh, its triangles added in order.
// `built` is false when a triangle does not fit an oriented manifold
// surface (CGAL refuses to add it); the measures are then left at zero.
struct Surface {
  bool built = false;
  std::size_t degenerate = 0;  // triangles skipped (Degenerate::Skip)
  bool valid = false;          // is_valid_polygon_mesh
  bool closed = false;         // is_closed
  double area = 0;
  double volume = 0;  // when closed
};
Surface Measure(const Soup& s, Kernel k = Kernel::Inexact, Degenerate d = Degenerate::Refuse);

// The pairs of triangles (indices into `s.triangles`, the lower first) that
// CGAL finds intersecting other than at a shared corner or edge. Empty when
// the soup does not build as a surface (see Surface::built).
std::vector<std::pair<std::size_t, std::size_t>> SelfIntersections(const Soup& s, Kernel k = Kernel::Inexact);
bool SelfIntersects(const Soup& s, Kernel k = Kernel::Inexact);

}  // namespace cgal_peer
