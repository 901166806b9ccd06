// CGAL's measures and self-intersections of a soup.
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/boost/graph/helpers.h>

#include <algorithm>
#include <iterator>

#include "tests/support/cgal/build.h"
#include "tests/support/cgal/measured.h"

namespace cgal_peer {
namespace {

namespace PMP = CGAL::Polygon_mesh_processing;

template <class K>
Surface MeasureIn(const Soup& s, Degenerate d) {
  Surface r;
  Built<K> b = Build<K>(s, d);
  r.degenerate = b.degenerate;
  if (!b.ok) return r;
  MeasureInto(b.mesh, r);
  return r;
}

template <class K>
std::vector<std::pair<std::size_t, std::size_t>> SelfIntersectionsIn(const Soup& s) {
  Built<K> b = Build<K>(s);
  std::vector<std::pair<std::size_t, std::size_t>> out;
  if (!b.ok) return out;
  using Face = typename Built<K>::Mesh::Face_index;
  std::vector<std::pair<Face, Face>> pairs;
  PMP::self_intersections(b.mesh, std::back_inserter(pairs));
  for (const auto& [f, g] : pairs) {
    std::size_t a = b.face_triangle[f], c = b.face_triangle[g];
    out.emplace_back(std::min(a, c), std::max(a, c));
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

Surface Measure(const Soup& s, Kernel k, Degenerate d) {
  return k == Kernel::Exact ? MeasureIn<Epeck>(s, d) : MeasureIn<Epick>(s, d);
}

std::vector<std::pair<std::size_t, std::size_t>> SelfIntersections(const Soup& s, Kernel k) {
  return k == Kernel::Exact ? SelfIntersectionsIn<Epeck>(s) : SelfIntersectionsIn<Epick>(s);
}

bool SelfIntersects(const Soup& s, Kernel k) { return !SelfIntersections(s, k).empty(); }

}  // namespace cgal_peer
