// The plane, thickness, alteration and displacement words reaching the
// toolbox operations themselves.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/random.h"
#include "mesh/object3d.h"
#include "scene/edit/edit_command.h"
#include "scene/edit/edit_command_rebuild.h"
#include "scene/edit/edit_command_tools.h"
#include "scene/classQOR.h"
#include "tests/scene/edit/edit_scene.h"

namespace edit_meshcmds_test {

class EditMeshCmds : public edit_test::FacedScene {
 protected:
  std::vector<CVector> positions(CObject3D* o) {
    std::vector<CVector> p;
    for (int i = 0; i < o->nVertices; i++) p.push_back(o->Vertices[i].Stok);
    return p;
  }
};

TEST_F(EditMeshCmds, PlaneApproxAppendsTheMarkerAndKeepsTheCurrentObject) {
  // A tilted cube: its fitted plane is not parallel to the y axis.
  for (int i = 0; i < world(1)->nVertices; i++) world(1)->Vertices[i].Stok.y += 0.3f * world(1)->Vertices[i].Stok.z;
  run("PLANE APPROX");
  ASSERT_EQ(scene->nbWorldObjects, 5);
  EXPECT_STREQ(world(4)->Name, "PLANE");
  EXPECT_EQ(world(4)->Status, 2);
  EXPECT_EQ(scene->SelectedObject, 1);
  EXPECT_EQ(scene->PreviousSelectedObject, 0);
  // The added table is active: the marker still goes to the world table.
  TOGGLE_ADDED = 1;
  for (int i = 0; i < added(1)->nVertices; i++) added(1)->Vertices[i].Stok.y += 0.3f * added(1)->Vertices[i].Stok.z;
  run("PLANE APPROX");
  EXPECT_EQ(scene->nbWorldObjects, 6);
  EXPECT_EQ(scene->nbAddedObjects, 4);
  TOGGLE_ADDED = 0;
  // Under multiple selection, or with a full table, nothing is added.
  TOGGLE_SELECTION = 1;
  run("PLANE APPROX");
  TOGGLE_SELECTION = 0;
  EXPECT_EQ(scene->nbWorldObjects, 6);
  scene->nbWorldObjects = QOR_MAX_OBJECTS;
  run("PLANE APPROX");
  EXPECT_EQ(scene->nbWorldObjects, QOR_MAX_OBJECTS);
  scene->nbWorldObjects = 6;
}

TEST_F(EditMeshCmds, OrientationPlaneTurnsOnlyWithoutSelection) {
  for (int i = 0; i < world(1)->nVertices; i++) world(1)->Vertices[i].Stok.y += 0.5f * world(1)->Vertices[i].Stok.x;
  TOGGLE_SELECTION = 1;
  run("ORIENTATION PLANE");
  EXPECT_EQ(world(1)->Rot.x, 0.0f);
  EXPECT_EQ(world(1)->Rot.z, 0.0f);
  TOGGLE_SELECTION = 0;
  run("ORIENTATION PLANE");
  EXPECT_NE(world(1)->Rot.x * world(1)->Rot.x + world(1)->Rot.z * world(1)->Rot.z, 0.0f);
}

TEST_F(EditMeshCmds, CompleteWordsAndConditions) {
  // An open cube (two faces off) over y.
  CObject3D* o = world(1);
  o->nFaces = 10;
  const int nv = o->nVertices;
  run("COMPLETE W");
  EXPECT_EQ(o->nVertices, nv);
  TOGGLE_SELECTION = 1;
  run("COMPLETE Y");
  TOGGLE_SELECTION = 0;
  EXPECT_EQ(o->nVertices, nv);
  EXPECT_EQ(o->nFaces, 10);
  run("COMPLETE Y");
  EXPECT_EQ(world(1), o);  // in place
  EXPECT_GT(o->nFaces, 10);
  EXPECT_EQ(o->Coo.x, 3.0f);
}

TEST_F(EditMeshCmds, AlterAndRandomizeReachTheOperations) {
  const auto before = positions(world(1));
  pos_RAND = 0;
  const float h = float(FILE_RAND[0] % 20 - 10) * 2.5f;
  run("ALTER Y 2.5");
  for (int i = 0; i < world(1)->nVertices; i++) EXPECT_NEAR(world(1)->Vertices[i].Stok.y, before[i].y + h, 1e-5f);
  // The same RANDOMIZE line twice on the same mesh gives the same result.
  for (int i = 0; i < world(1)->nVertices; i++) world(1)->Vertices[i].Stok = before[i];
  world(1)->CalculateNormals(-1);
  run("RANDOMIZE");
  const auto once = positions(world(1));
  for (int i = 0; i < world(1)->nVertices; i++) world(1)->Vertices[i].Stok = before[i];
  world(1)->CalculateNormals(-1);
  run("RANDOMIZE");
  bool moved = false;
  for (int i = 0; i < world(1)->nVertices; i++) {
    EXPECT_EQ(world(1)->Vertices[i].Stok.y, once[i].y);
    moved |= (once[i] - before[i]).NormeCarree() > 0;
  }
  EXPECT_TRUE(moved);
  EXPECT_EQ(world(1)->Modified, 1);
}

TEST_F(EditMeshCmds, DispatchMapOnATextureNoFaceHas) {
  CObject3D* o = world(1);
  run("DISPATCHMAP 3");
  EXPECT_EQ(world(1), o);  // not even copied
  run("DISPATCHMAP");
  EXPECT_NE(world(1), o);
  EXPECT_EQ(world(1)->nFaces, 12);
}

TEST_F(EditMeshCmds, MapperParadizeHeavenlyLaysOutTheCurrentObject) {
  for (int i = 0; i < world(1)->nVertices; i++) world(1)->Vertices[i].Map = {5.0f + float(i), -3.0f};
  run("MAPPER PARADIZE HEAVENLY");
  for (int i = 0; i < world(1)->nVertices; i++) {
    EXPECT_GE(world(1)->Vertices[i].Map.x, -1e-5f);
    EXPECT_LE(world(1)->Vertices[i].Map.x, 1.0f + 1e-5f);
  }
  EXPECT_EQ(world(1)->Modified, 1);
  EXPECT_EQ(world(2)->Vertices[0].Map.x, 0.0f);
}

}  // namespace edit_meshcmds_test
