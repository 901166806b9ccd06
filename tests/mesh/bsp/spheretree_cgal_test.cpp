// The interior sphere tree against CGAL: every leaf centre, and the six
// points the search tests at 0.8 r, lie inside the mesh by CGAL's
// side-of-mesh test; a leaf reaches out of the surface by no more than the
// spacing of the vertices its radius is measured to (CGAL's AABB distance);
// centres keep their spacing; parents enclose their children; the tree
// has one root, for meshes searched split, whole and reduced.
#include <gtest/gtest.h>

#include <CGAL/AABB_face_graph_triangle_primitive.h>
#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Side_of_triangle_mesh.h>

#include <cmath>
#include <vector>

#include "mesh/bsp/spheretree_build.h"
#include "mesh/object3d.h"
#include "mesh/spheretree.h"
#include "tests/mesh/bsp/cgal_mesh.h"
#include "tests/mesh/bsp/solids.h"

namespace {

using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using Mesh = CGAL::Surface_mesh<K::Point_3>;
using Tree = CGAL::AABB_tree<CGAL::AABB_traits<K, CGAL::AABB_face_graph_triangle_primitive<Mesh>>>;

struct Shape {
  const char* name;
  solids::Soup soup;
  float slack;  // how far a leaf may reach past the surface: the vertex spacing
};

TEST(SphereTree, LeavesLieInsideTheSolidAndTheTreeBoundsThem) {
  const Shape shapes[] = {
      {"box of 8 corners, split before the search", solids::Box({-1, -1, -1}, {1, 1, 1}), 0.1f},
      {"sphere of 178 vertices, searched whole", solids::Sphere({0, 0, 0}, 1, 12, 16), 0.4f},
      {"torus of 800 vertices, reduced first", solids::Torus({0, 0, 0}, 1.5f, 0.5f, 40, 20), 0.5f},
  };
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.name);
    CObject3D* o = solids::ToMesh(s.soup);
    CSphereTree* tree = CalculateSphereTree(o);
    ASSERT_NE(tree, nullptr);
    const Mesh cg = ToCgal<K>(o);
    const CGAL::Side_of_triangle_mesh<Mesh, K> side(cg);
    Tree aabb(faces(cg).first, faces(cg).second, cg);
    aabb.accelerate_distance_queries();
    auto inside = [&](const CVector& p) { return side(K::Point_3(p.x, p.y, p.z)) == CGAL::ON_BOUNDED_SIDE; };

    float Rmax = 0;
    for (int i = 0; i < o->nVertices; i++) Rmax = std::fmax(Rmax, o->Vertices[i].Stok.Norme());
    const float minR = Rmax / 70;
    int leaves = 0;
    while (leaves < tree->nb && tree->nodes[leaves].child[0] < 0) leaves++;
    ASSERT_GT(leaves, 0);
    for (int i = 0; i < leaves; i++) {
      const CSphereTreeNode& n = tree->nodes[i];
      ASSERT_TRUE(inside(n.centre)) << i;
      for (int axis = 0; axis < 3; axis++)
        for (float sgn : {0.8f, -0.8f}) {
          CVector q = n.centre;
          (axis == 0 ? q.x : axis == 1 ? q.y : q.z) += sgn * n.radius;
          EXPECT_TRUE(inside(q)) << i;
        }
      EXPECT_GT(n.radius, minR);
      const float surface = std::sqrt(float(aabb.squared_distance(K::Point_3(n.centre.x, n.centre.y, n.centre.z))));
      EXPECT_LE(n.radius, surface + s.slack) << i;
      for (int j = 0; j < i; j++)
        EXPECT_GE((tree->nodes[j].centre - n.centre).NormeCarree(), 16 * minR * minR * 0.999f) << i << " " << j;
    }
    // Parents after the leaves, each bounding its children; one root.
    std::vector<int> parents_of(size_t(tree->nb), 0);
    for (int p = leaves; p < tree->nb; p++) {
      const CSphereTreeNode& n = tree->nodes[p];
      ASSERT_GE(n.child[0], 0);
      for (int16_t c : n.child) {
        if (c < 0) continue;
        ASSERT_LT(c, p);
        parents_of[size_t(c)]++;
        const CSphereTreeNode& k = tree->nodes[c];
        EXPECT_LE((k.centre - n.centre).Norme() + k.radius, n.radius * 1.0001f + 1e-6f);
      }
    }
    int roots = 0;
    for (int i = 0; i < tree->nb; i++) {
      EXPECT_LE(parents_of[size_t(i)], 1);
      roots += parents_of[size_t(i)] == 0;
    }
    EXPECT_EQ(roots, 1);
    EXPECT_GE(tree->levels, leaves > 1 ? 2 : 1);
    delete tree;
    solids::Release(o);
  }
}

TEST(SphereTree, CentresComeInTheMeshsCentredFrameAndTinyMeshesGiveNone) {
  CObject3D* o = solids::ToMesh(solids::Box({9, -1, -1}, {11, 1, 1}));
  CSphereTree* tree = CalculateSphereTree(o);
  ASSERT_GT(tree->nb, 0);
  for (int i = 0; i < tree->nb; i++) EXPECT_LT(std::fabs(tree->nodes[i].centre.x), 1.01f);
  EXPECT_FLOAT_EQ(o->Vertices[0].Stok.x, 9);  // the mesh itself is not moved
  // Kept with the mesh, the tree goes when the mesh does.
  o->Physic.SphereTree = tree;
  solids::Release(o);

  solids::Soup one;
  one.p = {{0, 0, 0}};
  CObject3D* dot = solids::ToMesh(one);
  CSphereTree* none = CalculateSphereTree(dot);
  EXPECT_EQ(none->nb, 0);
  delete none;
  solids::Release(dot);
}

}  // namespace
