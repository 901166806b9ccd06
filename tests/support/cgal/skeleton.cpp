// CGAL's mean-curvature-flow skeleton of a closed soup.
#include <CGAL/Simple_cartesian.h>
#include <CGAL/boost/graph/helpers.h>
#include <CGAL/extract_mean_curvature_flow_skeleton.h>

#include "tests/support/cgal/build.h"

namespace cgal_peer {

std::vector<SkeletonEdge> Skeleton(const Soup& s) {
  using Kernel3 = CGAL::Simple_cartesian<double>;
  using Mesh = Built<Kernel3>::Mesh;
  std::vector<SkeletonEdge> out;
  const Built<Kernel3> b = Build<Kernel3>(s);
  if (!b.ok || !CGAL::is_closed(b.mesh) || !CGAL::is_triangle_mesh(b.mesh)) return out;
  typename CGAL::Mean_curvature_flow_skeletonization<Mesh>::Skeleton skeleton;
  CGAL::extract_mean_curvature_flow_skeleton(b.mesh, skeleton);
  for (auto e : CGAL::make_range(edges(skeleton))) {
    const auto& p = skeleton[source(e, skeleton)].point;
    const auto& q = skeleton[target(e, skeleton)].point;
    out.push_back({{p.x(), p.y(), p.z()}, {q.x(), q.y(), q.z()}});
  }
  return out;
}

}  // namespace cgal_peer
