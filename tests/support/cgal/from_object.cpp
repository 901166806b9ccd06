// An engine mesh as a soup for the CGAL comparisons.
#include <map>
#include <tuple>

#include "mesh/object3d.h"
#include "tests/support/cgal/cgal_peer.h"

namespace cgal_peer {

Soup FromObject(const CObject3D& o, Position at, bool keep_winding) {
  Soup s;
  std::map<std::tuple<float, float, float>, std::size_t> index;
  std::vector<std::size_t> point(o.nVertices > 0 ? std::size_t(o.nVertices) : 0);
  for (int i = 0; i < o.nVertices; i++) {
    const CVector& p = at == Position::Calc ? o.Vertices[i].Calc : o.Vertices[i].Stok;
    // +0.0f makes -0 and 0 one place.
    auto key = std::make_tuple(p.x + 0.0f, p.y + 0.0f, p.z + 0.0f);
    auto it = index.find(key);
    if (it == index.end()) {
      it = index.emplace(key, s.points.size()).first;
      s.points.push_back({p.x, p.y, p.z});
    }
    point[std::size_t(i)] = it->second;
  }
  for (int f = 0; f < o.nFaces; f++) {
    const CFace& F = o.Faces[f];
    // A corner index outside the vertices gives a triangle no surface takes.
    auto corner = [&](int n) { return n >= 0 && n < o.nVertices ? point[std::size_t(n)] : s.points.size(); };
    const std::size_t a = corner(F.n0), b = corner(F.n1), c = corner(F.n2);
    s.triangles.push_back(keep_winding ? std::array<std::size_t, 3>{a, b, c} : std::array<std::size_t, 3>{a, c, b});
  }
  return s;
}

}  // namespace cgal_peer
