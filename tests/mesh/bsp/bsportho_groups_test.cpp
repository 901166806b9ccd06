// Face groups of the axis BSP: grouping, outlines, tags folded to 16 bits,
// leaves of group copies and the pyramid query over groups.
#include <gtest/gtest.h>

#include "mesh/bsp/bsportho.h"
#include "mesh/bsp/bspvolumic.h"
#include "mesh/bsp/figure.h"
#include "mesh/object3d.h"
#include "tests/mesh/bsp/solids.h"

namespace {

CObject3D* WeldedCube() { return solids::ToMesh(solids::WeldedCube()); }

TEST(FaceGroups, CubeGivesSixGroupsWithFourPointOutlines) {
  CObject3D* cube = WeldedCube();
  CBSPOrtho tree;
  tree.BuildWithFigures(6, cube);
  ASSERT_NE(tree.groups, nullptr);
  EXPECT_EQ(tree.groups->count, 6);
  for (CElement<CFaceGROUP>* e = tree.groups->first; e; e = e->next) {
    EXPECT_EQ(e->data.faces->count, 2);
    ASSERT_EQ(e->data.figures->count, 1);
    EXPECT_EQ(e->data.figures->first->data.List.count, 4);
  }
  CList<CFaceGROUP*>* all = tree.GetGroupList();
  EXPECT_EQ(all->count, 6);
  // A pyramid that holds the whole cube lists each group once.
  CVector pyramid[5] = {{0.3f, 0.4f, -10}, {-20, -20, 20}, {20, -20, 20}, {20, 20, 20}, {-20, 20, 20}};
  CMatrix id;
  id.Id();
  CList<CFaceGROUP*>* seen = tree.FrustumGetGroupList(pyramid, id);
  EXPECT_EQ(seen->count, 6);
  tree.clean();
  tree.Free();
  EXPECT_EQ(tree.groups, nullptr);
  solids::Release(cube);
}

TEST(FaceGroups, DifferentTexturesSplitAndTagsFoldTo16Bits) {
  CObject3D* cube = WeldedCube();
  cube->Faces[0].nT = 3;  // one half of the z = 0 side
  cube->Faces[2].tag = 70000;
  cube->Faces[3].tag = -1;
  CBSPOrtho tree;
  tree.BuildWithFigures(6, cube);
  EXPECT_EQ(tree.groups->count, 8);
  EXPECT_EQ(cube->Faces[2].tag, 4464);
  EXPECT_EQ(cube->Faces[3].tag, 65535);
  EXPECT_EQ(cube->Faces[4].tag, 0);
  solids::Release(cube);
}

TEST(FaceGroups, FewGroupsMakeOneLeafAndTaggedOnlyGrouping) {
  solids::Soup s;
  s.p = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {5, 0, 0}, {6, 0, 0}, {6, 0, 1}, {5, 0, 1}};
  solids::Quad(s, 0, 3, 2, 1);
  solids::Quad(s, 4, 7, 6, 5);
  CObject3D* m = solids::ToMesh(s);
  m->Faces[2].nT = 1, m->Faces[3].nT = 1;
  CBSPOrtho tree;
  tree.BuildWithFigures(9, m);
  ASSERT_NE(tree.root, nullptr);
  EXPECT_EQ(tree.root->type, 2);
  EXPECT_EQ(tree.root->groups->count, 2);
  EXPECT_EQ(tree.root->faces->count, 4);
  // Only tagged faces are grouped by the second build.
  m->Faces[0].tag = m->Faces[1].tag = 2;
  tree.BuildWithFigures2(0, m);
  EXPECT_EQ(tree.groups->count, 1);
  EXPECT_EQ(tree.groups->first->data.faces->count, 2);
  solids::Release(m);
}

// An outline far longer than 512 points builds its volume.
TEST(FaceGroups, LongOutlinesBuildTheirVolume) {
  const int n = 2000;
  solids::Soup s;
  s.p.push_back({0, 0, 0});
  for (int i = 0; i < n; i++) {
    float a = 2 * (float)M_PI * i / n;
    s.p.push_back({std::cos(a), 0, std::sin(a)});
  }
  for (int i = 0; i < n; i++) s.idx.insert(s.idx.end(), {0, 1 + i, 1 + (i + 1) % n});
  CObject3D* disk = solids::ToMesh(s);
  // The outline in face order, longer than one contour walk goes.
  CFaceGROUP group;
  group.figures = new CList<CFigure>;
  CFigure* outline = group.figures->InsertLast();
  for (int i = 0; i < n; i++) outline->List.Add(1 + i);
  CBSPVolumicOld v;
  ASSERT_TRUE(v.BuildGroupVolume(disk, &group, -1.0f, 1.0f, {0, 3, 0}));
  EXPECT_TRUE(v.Inside({0.1f, -1, 0.1f}));
  EXPECT_FALSE(v.Inside({3, -1, 0}));
  solids::Release(disk);
}

}  // namespace
