// The centring and snapping commands of the editing language: origins
// moved to boxes, averages and tagged vertices with the meshes kept in
// place, snapping onto the nearest vertex, and dropping onto a ground.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mesh/object3d.h"
#include "scene/anim_paths.h"
#include "scene/edit/edit_command.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"
#include "tests/scene/edit/edit_scene.h"

namespace {

using edit_test::expect_near;
using edit_test::placed;
using EditCentre = edit_test::EditScene;

void expect_same_place(const std::vector<CVector>& a, const std::vector<CVector>& b, const std::string& what) {
  ASSERT_EQ(a.size(), b.size()) << what;
  for (size_t i = 0; i < a.size(); i++) expect_near(a[i], b[i], 1e-4f, what + " " + std::to_string(i));
}

TEST_F(EditCentre, BoundingCenterKeepsTheMeshInPlace) {
  CObject3D* o = world(1);
  o->Rot = CVector{0, 90, 0};
  o->Coo = CVector{10, 0, 0};
  const std::vector<CVector> before = placed(o);
  EXPECT_EQ(run("BOUNDING CENTER"), 1);
  expect_near(o->Rot, CVector{0, 0, 0}, 0, "rotation");
  expect_near(o->BoundingCenter(), CVector{0, 0, 0}, 1e-5f, "box centre");
  expect_same_place(placed(o), before, "vertex");
  // Under multiple selection, the selected objects of the active table.
  TOGGLE_SELECTION = TOGGLE_ADDED = 1;
  WorldObjectSelected[2] = 1;
  run("BOUNDING CENTER");
  expect_near(added(2)->Coo, CVector{0.5f, 6.5f, 0.5f}, 1e-5f, "added 2");
  expect_near(added(1)->Coo, CVector{0, 3, 0}, 0, "added 1 stays");
  EXPECT_EQ(run("BOUNDING"), 0);
}

TEST_F(EditCentre, GroupsShareOneCentre) {
  // Multiple selection off: the flags still name the group.
  WorldObjectSelected[0] = WorldObjectSelected[3] = 1;
  world(3)->Rot = CVector{30, 0, 0};
  const std::vector<CVector> a = placed(world(0)), b = placed(world(3));
  CVector sum{0, 0, 0}, lo = a[0], hi = a[0];
  for (const auto* set : {&a, &b})
    for (const CVector& p : *set) {
      sum += p;
      lo = CVector{std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
      hi = CVector{std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
    }
  EXPECT_EQ(run("CENTERSIMILI"), 1);
  for (int k : {0, 3}) {
    expect_near(world(k)->Coo, sum * (1.0f / 16), 1e-5f, "centre");
    expect_near(world(k)->Rot, CVector{0, 0, 0}, 0, "rotation");
    EXPECT_EQ(world(k)->Modified, 1);
  }
  expect_same_place(placed(world(0)), a, "object 0");
  expect_same_place(placed(world(3)), b, "object 3");
  run("BOUNDCENTERSIMILI");
  expect_near(world(0)->Coo, (lo + hi) * 0.5f, 1e-5f, "box middle");
  expect_same_place(placed(world(3)), b, "object 3 again");
  // Members without vertices: the box centre is the origin.
  for (int k : {0, 3}) {
    world(k)->Free();
    world(k)->Coo = CVector{4, 4, 4};
  }
  run("BOUNDCENTERSIMILI");
  expect_near(world(3)->Coo, CVector{0, 0, 0}, 0, "no vertices");
  run("CENTERSIMILI");  // no vertex to average: nothing
  expect_near(world(3)->Coo, CVector{0, 0, 0}, 0, "average of none");
}

TEST_F(EditCentre, RecentringOnTaggedVertices) {
  CObject3D* o = world(1);
  for (int i = 0; i < 8; i++) o->Vertices[i].tag = i >= 4 ? 1 : 0;  // the z = 1 side, centre (0.5, 0.5, 1)
  EXPECT_EQ(run("RECENTERVERTICESCLOSE"), 0);  // vertex mode off: nothing, and the line goes on
  expect_near(o->Coo, CVector{3, 0, 0}, 0, "mode off");
  scene->VertexSelectionMode = 1;
  const std::vector<CVector> before = placed(o);
  EXPECT_EQ(run("RECENTERVERTICESCLOSE"), 0);
  expect_near(o->Coo, CVector{3.5f, 0.5f, 1}, 1e-6f, "moved origin");
  expect_same_place(placed(o), before, "kept");
  EXPECT_EQ(run("RECENTERVERTICES"), 0);  // already centred: the mesh stays
  expect_same_place(placed(o), before, "centred");
  for (int i = 0; i < 8; i++) o->Vertices[i].Stok += CVector{1, 0, 0};
  run("RECENTERVERTICES");
  expect_near(o->Coo, CVector{3.5f, 0.5f, 1}, 0, "origin stays");
  expect_same_place(placed(o), before, "mesh moved back by the centre");
  for (int i = 0; i < 8; i++) o->Vertices[i].tag = 0;
  run("RECENTERVERTICESCLOSE");
  expect_near(o->Coo, CVector{3.5f, 0.5f, 1}, 0, "no tags");
}

TEST_F(EditCentre, CloseCloseSnapsTheLastTaggedVertex) {
  scene->PreviousSelectedObject = 0;
  world(1)->Vertices[7].tag = 1;  // (1, 1, 1) at (4, 1, 1)
  world(1)->Vertices[2].tag = 1;  // an earlier tag: the last one counts
  TOGGLE_ADDED = 1;
  EXPECT_EQ(run("CLOSECLOSE"), 1);
  expect_near(world(1)->Coo, CVector{3, 0, 0}, 0, "added table: nothing");
  TOGGLE_ADDED = 0;
  run("CLOSECLOSE");  // nearest of object 0: (1, 1, 1)
  expect_near(world(1)->Coo, CVector{0, 0, 0}, 1e-6f, "snapped");
  for (int bad : {-1, 4, 1 << 20}) {
    scene->PreviousSelectedObject = bad;
    world(1)->Coo = CVector{3, 0, 0};
    EXPECT_EQ(run("CLOSECLOSE"), 1);
    expect_near(world(1)->Coo, CVector{3, 0, 0}, 0, "no previous object");
  }
}

// A ground of two triangles at y = 0 from -10 to 10 in x and z.
CObject3D* ground() {
  auto* o = new CObject3D();
  o->Init(4, 2);
  const float xz[4][2] = {{-10, -10}, {10, -10}, {10, 10}, {-10, 10}};
  for (int i = 0; i < 4; i++) o->Vertices[i].Stok = CVector{xz[i][0], 0, xz[i][1]};
  o->Faces[0].Init(0, 2, 1);
  o->Faces[1].Init(0, 3, 2);
  o->SetFaces();
  o->CalculateNormals(-1);
  return o;
}

TEST_F(EditCentre, FlattenDropsOntoTheGround) {
  world(0)->Free();
  delete world(0);
  scene->WorldObjects[0] = ground();
  scene->PreviousSelectedObject = 0;
  CObject3D* o = world(1);
  o->Coo = CVector{3, -0.5f, 0};  // y from -0.5 to 0.5
  EXPECT_EQ(run("FLATTEN 5"), 1);
  const std::vector<CVector> now = placed(o);
  for (int i = 0; i < 8; i++) EXPECT_NEAR(now[i].y, (i >> 1) & 1 ? 0.0f : -0.005f, 1e-5f) << i;
  // Off the ground: every vertex rises by 100 less the offset.
  o->Coo = CVector{50, 0, 0};
  const std::vector<CVector> before = placed(o);
  run("FLATTEN 5");
  const std::vector<CVector> after = placed(o);
  for (int i = 0; i < 8; i++) EXPECT_NEAR(after[i].y, before[i].y + 100 - 0.005f, 1e-3f) << i;
  scene->PreviousSelectedObject = 7;
  EXPECT_EQ(run("FLATTEN"), 1);
  expect_same_place(placed(o), after, "no ground");
}

}  // namespace
