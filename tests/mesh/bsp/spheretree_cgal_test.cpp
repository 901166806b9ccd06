// The interior sphere tree against CGAL: every leaf centre, and the six
// points the search tests at 0.8 r, lie inside the mesh by CGAL's
// side-of-mesh test; a leaf reaches out of the surface by no more than the
// spacing of the vertices its radius is measured to (CGAL's AABB distance);
// centres keep their spacing; parents enclose their children; the tree
// has one root, for meshes searched split, whole and reduced.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mesh/bsp/spheretree_build.h"
#include "mesh/object3d.h"
#include "mesh/spheretree.h"
#include "tests/mesh/bsp/solids.h"
#include "tests/support/cgal/cgal_peer.h"

namespace {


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
    const cgal_peer::Soup cg = cgal_peer::FromObject(*o);

    float Rmax = 0;
    for (int i = 0; i < o->nVertices; i++) Rmax = std::fmax(Rmax, o->Vertices[i].Stok.Norme());
    const float minR = Rmax / 70;
    int leaves = 0;
    while (leaves < tree->nb && tree->nodes[leaves].child[0] < 0) leaves++;
    ASSERT_GT(leaves, 0);
    // Each leaf's centre, then the six points at 0.8 of its radius along
    // the axes, all asked of CGAL at once.
    std::vector<std::array<double, 3>> points;
    for (int i = 0; i < leaves; i++) {
      const CSphereTreeNode& n = tree->nodes[i];
      points.push_back({n.centre.x, n.centre.y, n.centre.z});
      for (int axis = 0; axis < 3; axis++)
        for (float sgn : {0.8f, -0.8f}) {
          CVector q = n.centre;
          (axis == 0 ? q.x : axis == 1 ? q.y : q.z) += sgn * n.radius;
          points.push_back({q.x, q.y, q.z});
        }
    }
    const std::vector<cgal_peer::Located> at = cgal_peer::Locate(cg, points);
    ASSERT_EQ(at.size(), points.size()) << "CGAL did not take the mesh";
    for (int i = 0; i < leaves; i++) {
      const CSphereTreeNode& n = tree->nodes[i];
      const cgal_peer::Located* leaf = &at[size_t(i) * 7];
      ASSERT_TRUE(leaf[0].side == cgal_peer::Bounded::Inside) << i;
      for (int k = 1; k < 7; k++) EXPECT_TRUE(leaf[k].side == cgal_peer::Bounded::Inside) << i;
      EXPECT_GT(n.radius, minR);
      const float surface = float(leaf[0].distance);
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
  // The leaves lie in the centred frame (parents enclose them and may reach
  // a little past it).
  for (int i = 0; i < tree->nb; i++)
    if (tree->nodes[i].child[0] == -1) {
      EXPECT_LT(std::fabs(tree->nodes[i].centre.x), 1.01f);
    }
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
