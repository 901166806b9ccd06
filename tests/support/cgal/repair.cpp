// CGAL's repairs of a polygon soup and of a mesh: orientation, soup to
// mesh, degenerate faces and isolated vertices.
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Polygon_mesh_processing/orient_polygon_soup.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Polygon_mesh_processing/repair.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/boost/graph/helpers.h>

#include "mesh/object3d.h"
#include "tests/support/cgal/build.h"
#include "tests/support/cgal/measured.h"

namespace cgal_peer {
namespace {

namespace PMP = CGAL::Polygon_mesh_processing;
using Mesh = Built<Epick>::Mesh;

bool Indexed(const Soup& s) {
  for (const auto& t : s.triangles)
    for (std::size_t c : t)
      if (c >= s.points.size()) return false;
  return true;
}

// The soup's triangles that CGAL accepts, added in order, as one mesh; the
// count of those it refuses in `refused`. The soup must be Indexed.
Mesh AcceptedMesh(const Soup& s, std::size_t& refused) {
  Mesh mesh;
  std::vector<Mesh::Vertex_index> v;
  v.reserve(s.points.size());
  for (const auto& p : s.points) v.push_back(mesh.add_vertex(PointOf<Epick>(p)));
  for (const auto& t : s.triangles) refused += mesh.add_face(v[t[0]], v[t[1]], v[t[2]]) == Mesh::null_face();
  return mesh;
}

// The soup oriented by CGAL and made a mesh; false is orient_polygon_soup's
// answer (the mesh is still made of what it left).
bool OrientedMesh(const Soup& s, Mesh& mesh) {
  std::vector<Epick::Point_3> points;
  points.reserve(s.points.size());
  for (const auto& p : s.points) points.emplace_back(p[0], p[1], p[2]);
  std::vector<std::vector<std::size_t>> polygons;
  polygons.reserve(s.triangles.size());
  for (const auto& t : s.triangles) polygons.push_back({t[0], t[1], t[2]});
  const bool oriented = PMP::orient_polygon_soup(points, polygons);
  PMP::polygon_soup_to_polygon_mesh(points, polygons, mesh);
  return oriented;
}

}  // namespace

Soup VerticesOf(const CObject3D& o, Position at, bool keep_winding) {
  Soup s;
  for (int i = 0; i < o.nVertices; i++) {
    const CVector& p = at == Position::Calc ? o.Vertices[i].Calc : o.Vertices[i].Stok;
    s.points.push_back({p.x, p.y, p.z});
  }
  auto corner = [&](int n) { return n >= 0 && n < o.nVertices ? std::size_t(n) : s.points.size(); };
  for (int f = 0; f < o.nFaces; f++) {
    const CFace& F = o.Faces[f];
    const std::size_t a = corner(F.n0), b = corner(F.n1), c = corner(F.n2);
    s.triangles.push_back(keep_winding ? std::array<std::size_t, 3>{a, b, c} : std::array<std::size_t, 3>{a, c, b});
  }
  return s;
}

Accepted MeasureAccepted(const Soup& s) {
  Accepted r;
  if (!Indexed(s)) return r;
  MeasureInto(AcceptedMesh(s, r.refused), r.surface);
  return r;
}

std::size_t BorderHalfedges(const Soup& s) {
  const Built<Epick> b = Build<Epick>(s);
  if (!b.ok) return 0;
  std::size_t n = 0;
  for (auto h : b.mesh.halfedges()) n += b.mesh.is_border(h);
  return n;
}

Oriented OrientSoup(const Soup& s) {
  Oriented r;
  if (!Indexed(s)) return r;
  r.indices = true;
  Mesh mesh;
  r.oriented = OrientedMesh(s, mesh);
  r.faces = mesh.number_of_faces();
  r.closed = CGAL::is_closed(mesh);
  r.self_intersects = PMP::does_self_intersect(mesh);
  return r;
}

std::size_t DegenerateFacesRemoved(const Soup& s) {
  if (!Indexed(s)) return 0;
  Mesh mesh;
  OrientedMesh(s, mesh);
  const std::size_t before = mesh.number_of_faces();
  PMP::remove_degenerate_faces(mesh);
  mesh.collect_garbage();
  return before - mesh.number_of_faces();
}

std::size_t VerticesLeftWithoutIsolated(const Soup& s) {
  if (!Indexed(s)) return 0;
  std::size_t refused = 0;
  Mesh mesh = AcceptedMesh(s, refused);
  PMP::remove_isolated_vertices(mesh);
  mesh.collect_garbage();
  return mesh.number_of_vertices();
}

}  // namespace cgal_peer
