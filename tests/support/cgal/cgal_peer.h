#pragma once
// CGAL as the peer of the mesh tests, behind plain data. The CGAL templates
// are compiled once, in this folder's library, for every test binary that
// compares with them; a test includes this header, which has no CGAL in it.
#include <array>
#include <cstddef>
#include <memory>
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

// ---- Clipping, soup repair and kernel intersections ----

// An engine mesh's faces as a soup without welding: every vertex is its own
// point (in the vertices' order) and every face a triangle over their
// indices, the winding turned to CGAL's unless `keep_winding`. A corner
// index outside the vertices gives a triangle no surface takes.
Soup VerticesOf(const CObject3D& o, Position at = Position::Calc, bool keep_winding = false);

// a x + b y + c z + d = 0, its positive side where the left side is > 0.
struct Plane {
  double a = 0, b = 0, c = 0, d = 0;
};

// CGAL's clip of a soup's surface by a plane: the part on the plane's
// negative side is kept, open along the cut unless `close` (clip_volume).
// The measures are those of what is kept; `built` is false when the soup
// does not build as a surface (see Measure).
Surface ClipByPlane(const Soup& s, const Plane& h, bool close = false);

// CGAL's measures of the triangles it accepts, added in order: one that
// does not fit an oriented manifold surface with those before it is left
// out and counted (Measure refuses the whole soup instead).
struct Accepted {
  Surface surface;  // built unless a corner does not index a point
  std::size_t refused = 0;
};
Accepted MeasureAccepted(const Soup& s);

// The border halfedges of a soup's surface (one for each edge with a face
// on one side only); 0 when it does not build as a surface.
std::size_t BorderHalfedges(const Soup& s);

// CGAL's polygon soup repair: orient_polygon_soup (which may duplicate
// points where the soup is not manifold), then polygon_soup_to_polygon_mesh.
struct Oriented {
  bool indices = false;  // every corner indexes a point; else nothing else is set
  bool oriented = false;  // orient_polygon_soup's answer
  std::size_t faces = 0;  // of the mesh made
  bool closed = false;
  bool self_intersects = false;  // does_self_intersect
};
Oriented OrientSoup(const Soup& s);
// The faces remove_degenerate_faces takes from the mesh made as in
// OrientSoup; 0 when a corner does not index a point.
std::size_t DegenerateFacesRemoved(const Soup& s);
// The vertices left after remove_isolated_vertices on a mesh of all the
// soup's points with its triangles added in order (those CGAL refuses are
// left out); 0 when a corner does not index a point.
std::size_t VerticesLeftWithoutIsolated(const Soup& s);

// Kernel predicates and constructions on single primitives, in double.
using Point = std::array<double, 3>;
struct Segment {
  Point p, q;
};
struct Ray {
  Point from, direction;
};
struct Triangle {
  Point a, b, c;
};
// CGAL's do_intersect.
bool Meets(const Segment& s, const Triangle& t, Kernel k = Kernel::Inexact);
bool Meets(const Triangle& t, const Triangle& u, Kernel k = Kernel::Inexact);
bool Meets(const Segment& s, const Plane& h);
bool Meets(const Ray& r, const Triangle& t);
// CGAL's intersection: `any` when there is one, `point` when it is a
// point (then at `at`).
struct Crossing {
  bool any = false;
  bool point = false;
  Point at{};
};
Crossing Intersection(const Segment& s, const Triangle& t);
Crossing Intersection(const Segment& s, const Plane& h);
// The triangle's supporting plane (positive side where a, b, c turn
// counter-clockwise), a point's oriented side of a plane (-1, 0, 1) and its
// projection on it.
Plane SupportingPlane(const Triangle& t);
int Side(const Plane& h, const Point& p);
Point Projection(const Plane& h, const Point& p);
// CGAL's squared distances.
double SquaredDistance(const Point& p, const Plane& h);
double SquaredDistance(const Point& p, const Segment& s);
double SquaredDistance(const Segment& s, const Segment& u);
// Triangle_3::is_degenerate (its corners on one line).
bool IsDegenerate(const Triangle& t, Kernel k = Kernel::Inexact);

// ---- Booleans, sides and distances, skeletons ----

// Soups as one: points at one place (-0 and 0 alike) are one point; the
// parts flagged are turned inside out.
Soup Join(const std::vector<std::pair<Soup, bool>>& parts);

// Whether the engine meshes' faces (calculated positions, corners at one
// place welded across the meshes) are one closed surface for CGAL, the
// meshes flagged turned inside out. False when a mesh is missing or a
// triangle does not fit an oriented manifold surface.
bool ClosedTogether(const std::vector<std::pair<const CObject3D*, bool>>& parts);


enum class Operation { Union, Difference, Intersection };

// CGAL's corefinement of two closed surfaces in the kernel asked for, the
// result optionally remeshed by CGAL's isotropic remeshing (`remesh_edge`
// > 0, that target edge length, `remesh_iterations` passes). `done` is
// false when an operand does not build as a surface or CGAL refuses the
// operation; `volume` is the result's (computed in the kernel).
struct Boolean {
  bool done = false;
  Soup result;
  double volume = 0;
};
Boolean Corefine(const Soup& a, const Soup& b, Operation op, Kernel k = Kernel::Exact, double remesh_edge = 0,
                 unsigned remesh_iterations = 0);

// The kernel of the side and distance queries: exact predicates with
// inexact constructions, or plain doubles throughout.
enum class QueryKernel { Epick, Cartesian };

enum class Bounded { Inside, Outside, Boundary };
struct Located {
  Bounded side = Bounded::Outside;  // CGAL's Side_of_triangle_mesh
  double distance = 0;        // to the nearest triangle (AABB tree)
};
// Each point's side of the soup's surface and its distance to it. Empty
// when the soup does not build as a surface.
std::vector<Located> Locate(const Soup& s, const std::vector<std::array<double, 3>>& points,
                            QueryKernel k = QueryKernel::Epick);

// CGAL's mean-curvature-flow skeleton of a closed triangle surface (plain
// doubles), as its edges. Empty when the soup does not build or is not
// closed.
struct SkeletonEdge {
  std::array<double, 3> a, b;
};
std::vector<SkeletonEdge> Skeleton(const Soup& s);

// Triangles each on its own (no surface between them) in CGAL's AABB tree,
// exact predicates with inexact constructions, for the crossings of
// segments.
using Point = std::array<double, 3>;
using Corners = std::array<Point, 3>;
struct SegmentHit {
  std::size_t triangle = 0;  // index into the tree's triangles
  bool point = false;        // false: the segment runs along the triangle
  Point at{};                // the crossing, when a point
};
class TriangleTree {
 public:
  explicit TriangleTree(std::vector<Corners> triangles);
  ~TriangleTree();
  TriangleTree(const TriangleTree&) = delete;
  TriangleTree& operator=(const TriangleTree&) = delete;
  // Every crossing of the segment a -> b, in the tree's order.
  std::vector<SegmentHit> Crossings(const Point& a, const Point& b) const;
  const std::vector<Corners>& triangles() const;

 private:
  struct Tree;
  std::unique_ptr<Tree> tree_;
};

// Whether the segment a -> b meets the box lo..hi (CGAL's do_intersect with
// an iso-cuboid, same kernel).
bool SegmentMeetsBox(const Point& a, const Point& b, const Point& lo, const Point& hi);

}  // namespace cgal_peer
