// The editing commands of the depth-grid and mapping tools on small scenes:
// the targets, the cull signs and the line of sight they pass.
#include <cmath>
#include <string>
#include <vector>

#include "mesh/toolbox/unseen.h"
#include "scene/scene_run.h"
#include "tests/scene/edit/edit_scene.h"

namespace edit_depth_test {

using edit_test::FacedScene;
class EditDepth : public FacedScene {};

// Two nested boxes, each wound outward: the inner one is hidden from every
// side.
CObject3D* Nested() {
  CObject3D* o = new CObject3D();
  o->Init(16, 24);
  for (int b = 0; b < 2; b++) {
    const float h = b ? 0.5f : 2.0f;
    for (int k = 0; k < 8; k++)
      o->Vertices[8 * b + k].Stok = {k & 1 ? h : -h, k & 2 ? h : -h, k & 4 ? h : -h};
    for (int f = 0; f < 12; f++)
      o->Faces[12 * b + f].Init(8 * b + edit_test::kCubeFaces[f][0], 8 * b + edit_test::kCubeFaces[f][1],
                                8 * b + edit_test::kCubeFaces[f][2]);
  }
  o->SetFaces();
  o->CalculateNormals(-1);
  return o;
}

int FaceCount(CObject3D* o) { return o->nFaces; }

TEST_F(EditDepth, QuickUnseenUsesTheLineOfSightAndTheObjectsCullSign) {
  Camera = {3, 10, 2};
  Target = {0, 0, 0};
  CVector d = Target - Camera;
  d.Normalise();
  // One sign draws the sides facing the eye and the inner box's go; with
  // the other every face stays (the drawn far sides are all in view and
  // the culled ones are kept).
  std::vector<int> counts;
  for (int added = 0; added < 2; added++) {
    for (int status : {0, 2}) {
      TOGGLE_ADDED = added;
      CObject3D*& slot = added ? scene->AddedObjects[1] : scene->WorldObjects[1];
      slot->Free();
      delete slot;
      slot = Nested();
      slot->Status = status;
      CObject3D* expect = Nested();
      OptimizeVerticalUpperView2(expect, added || status == 0 ? 1.0f : -1.0f, d);
      EXPECT_EQ(run("QUICK UNSEEN"), 1);
      EXPECT_EQ(FaceCount(slot), FaceCount(expect)) << added << " " << status;
      counts.push_back(FaceCount(slot));
      expect->Free();
      delete expect;
    }
  }
  // World objects: 1 when empty, -1 otherwise; added objects 1.
  EXPECT_NE(counts[0], counts[1]);
  EXPECT_EQ(counts[0], counts[2]);
  EXPECT_EQ(counts[2], counts[3]);
}

TEST_F(EditDepth, BorderCommandsReachTheCurrentObjectOnly) {
  EXPECT_EQ(run("BORDER SMOOTH"), 1);
  for (int v = 0; v < world(1)->nVertices; v++) EXPECT_EQ(world(1)->Vertices[v].tag, 1);
  // Multiple selection: handled, nothing done.
  TOGGLE_SELECTION = 1;
  const CVector before = world(1)->Vertices[0].Stok;
  EXPECT_EQ(run("BORDER FIT"), 1);
  EXPECT_EQ(world(1)->Vertices[0].Stok.y, before.y);
  TOGGLE_SELECTION = 0;
  // A unit cube: every vertex is on two opposite sides; the fit averages
  // top and bottom corners, so heights move toward the middle.
  EXPECT_EQ(run("BORDER FIT"), 1);
  bool moved = false;
  for (int v = 0; v < world(1)->nVertices; v++) moved |= world(1)->Vertices[v].Stok.y != 0 && world(1)->Vertices[v].Stok.y != 1;
  EXPECT_TRUE(moved);
  EXPECT_EQ(world(2)->Vertices[0].Stok.y, 0.0f);
}

TEST_F(EditDepth, MapcoordFlattensAndLetsTheLineGoOn) {
  world(1)->Free();
  delete world(1);
  world(1) = Nested();
  for (int v = 0; v < world(1)->nVertices; v++) world(1)->Vertices[v].Map = {7, 7};
  EXPECT_EQ(run("MAPCOORD SPHERE W"), 0);
  EXPECT_EQ(world(1)->Vertices[0].Map.x, 7.0f);
  EXPECT_EQ(run("MAPCOORD ORGANIC Y"), 0);
  for (int v = 0; v < world(1)->nVertices; v++) {
    const CVector2& m = world(1)->Vertices[v].Map;
    EXPECT_TRUE(m.x >= 0 && m.x <= 1 && m.y >= 0 && m.y <= 1) << v;
  }
  EXPECT_EQ(run("MAPCOORD SPHERE Z"), 0);
  for (int v = 0; v < world(1)->nVertices; v++) EXPECT_LE(world(1)->Vertices[v].Map.x, 1.0f);
}

}  // namespace edit_depth_test
