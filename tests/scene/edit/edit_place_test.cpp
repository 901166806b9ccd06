// The placement, merge and replacement commands: baked placements, the
// origin set on the top or bottom, the merge of the previous object, the
// bank replacements, the vegetation and lights turned into added objects
// (stopping at a full table), and the random moves and stretches.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/random.h"
#include "mesh/object3d.h"
#include "mesh/procedural/vegetal.h"
#include "render/api/api.h"
#include "scene/anim_paths.h"
#include "scene/edit/edit_command.h"
#include "scene/edit/edit_command_rebuild.h"
#include "scene/edit/edit_command_tools.h"
#include "scene/classQOR.h"
#include "scene/current_object.h"
#include "scene/preview_buffers.h"
#include "tests/scene/edit/edit_scene.h"

namespace edit_place_test {

using edit_test::expect_near;
using edit_test::faced_cube;
using edit_test::placed;
using EditPlace = edit_test::FacedScene;

TEST_F(EditPlace, ApplyBakesThePlacement) {
  CObject3D* o = world(1);
  o->Coo = {10, 0, 0};
  o->Rot = {0, 90, 0};
  const std::vector<CVector> before = placed(o);
  EXPECT_EQ(run("APPLY"), 1);
  const std::vector<CVector> after = placed(o);
  for (size_t v = 0; v < before.size(); v++) expect_near(after[v], before[v], 1e-5f, "vertex " + std::to_string(v));
  expect_near(o->Rot, {0, 0, 0}, 0, "rotation");
  CVector mean{0, 0, 0};
  for (const CVector& p : before) mean += p;
  expect_near(o->Coo, mean * (1.0f / float(before.size())), 1e-5f, "position is the vertex average");
  CVector centre = o->Center();
  expect_near(centre, {0, 0, 0}, 1e-5f, "vertices about the origin");

  // With morph keys, and for APPLY ROTATION: the position stays and only
  // the turn goes into the vertices.
  for (const char* line : {"APPLY", "APPLY ROTATION"}) {
    CObject3D* k = world(2);
    k->FreeKeys();
    ASSERT_TRUE(k->AllocKeys(line[5] ? 1 : 2));
    k->Rot = {0, 0, 90};
    k->Coo = {6, 1, 0};
    const std::vector<CVector> was = placed(k);
    scene->SelectedObject = 2;
    EXPECT_EQ(run(line), 1);
    expect_near(k->Coo, {6, 1, 0}, 0, line);
    expect_near(k->Rot, {0, 0, 0}, 0, line);
    const std::vector<CVector> now = placed(k);
    for (size_t v = 0; v < was.size(); v++) expect_near(now[v], was[v], 1e-5f, line);
  }
}

TEST_F(EditPlace, GroundAndTopMoveTheOriginAndContinue) {
  CObject3D* o = world(1);
  for (int v = 0; v < o->nVertices; v++) o->Vertices[v].Stok.y = o->Vertices[v].Stok.y * 5 - 2;  // -2 .. 3
  o->Coo.y = 10;
  o->Faces[0].tag2 = 1;
  EXPECT_EQ(run("GROUND"), 0);
  EXPECT_FLOAT_EQ(o->Coo.y, 13);
  float lo = 1e9f, hi = -1e9f;
  for (int v = 0; v < o->nVertices; v++) lo = std::min(lo, o->Vertices[v].Stok.y), hi = std::max(hi, o->Vertices[v].Stok.y);
  EXPECT_FLOAT_EQ(lo, -5);
  EXPECT_FLOAT_EQ(hi, 0);
  EXPECT_EQ(o->Faces[0].tag2, 0) << "the editing tags are cleared";
  EXPECT_EQ(run("TOP"), 0);
  EXPECT_FLOAT_EQ(o->Coo.y, 8);
  // Under multiple selection of the added table: exactly the selected ones.
  TOGGLE_ADDED = TOGGLE_SELECTION = 1;
  WorldObjectSelected[0] = WorldObjectSelected[2] = 1;
  for (int i = 0; i < 4; i++) added(i)->Coo.y = 0;
  run("GROUND");
  for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(added(i)->Coo.y, i == 0 || i == 2 ? 1.0f : 0.0f) << i;
}

TEST_F(EditPlace, AddToSelectedMergesAPlacedCopy) {
  struct Case {
    int current, previous;
    bool inverted;
  };
  for (const Case& c : {Case{1, 0, true}, Case{0, 0, false}, Case{2, 2, false}}) {
    SCOPED_TRACE(std::to_string(c.current) + " " + std::to_string(c.previous));
    world(1)->Status = c.current;
    world(0)->Status = c.previous;
    world(0)->Rot = {0, 30, 0};
    world(1)->Rot = {10, 0, 0};
    const std::vector<CVector> b = placed(world(0));
    const int faces = world(1)->nFaces;
    EXPECT_EQ(run("ADDTOSELECTED"), 1);
    CObject3D* a = world(1);
    ASSERT_EQ(a->nFaces, faces + 12);
    const std::vector<CVector> merged = placed(a);
    for (int v = 0; v < 8; v++) expect_near(merged[size_t(a->nVertices - 8 + v)], b[size_t(v)], 1e-4f, "placed");
    // The copy's faces turn over exactly when one of the two is EMPTY:
    // b's first face (0, 1, 2) follows a's eight vertices.
    const CFace& f = a->Faces[faces];
    EXPECT_EQ(f.n0, 8);
    EXPECT_EQ(f.n1, c.inverted ? 10 : 9);
    world(1)->Free();
    delete world(1);
    world(1) = faced_cube({3, 0, 0});
  }
  // The same object, a number out of the table, a third table: nothing.
  const int faces = world(1)->nFaces;
  for (int prev : {1, 4, -1}) {
    scene->PreviousSelectedObject = prev;
    EXPECT_EQ(run("ADDTOSELECTED"), 1);
  }
  scene->PreviousSelectedObject = 0;
  TOGGLE_ADDED = 2;
  run("ADDTOSELECTED");
  TOGGLE_ADDED = 0;
  EXPECT_EQ(world(1)->nFaces, faces);
}

TEST_F(EditPlace, ReplaceTakesABankCopy) {
  CObject3D* model = faced_cube({0, 0, 0});
  for (int v = 0; v < model->nVertices; v++) model->Vertices[v].Stok = model->Vertices[v].Stok * 2.0f;
  Bank_Object[1] = model;
  world(1)->Coo = {5, 6, 7};
  world(1)->Rot = {0, 45, 0};
  world(1)->nGroup = 3;
  world(1)->Status = 2;  // EXTERIOR: an inverted copy
  EXPECT_EQ(run("REPLACE2"), 1);
  CObject3D* n = world(1);
  EXPECT_NE(n, model);
  EXPECT_EQ(n->nFaces, 12);
  expect_near(n->Coo, {5, 6, 7}, 0, "position");
  expect_near(n->Rot, {0, 45, 0}, 0, "rotation");
  EXPECT_EQ(n->Status, 2);
  EXPECT_EQ(n->nGroup, 3);
  EXPECT_EQ(n->Faces[0].n0, model->Faces[0].n0);
  EXPECT_NE(n->Faces[0].n1, model->Faces[0].n1) << "inverted winding";
  TOGGLE_ADDED = 1;
  added(1)->Status = 2;
  run("REPLACE2");
  EXPECT_EQ(added(1)->Faces[0].n1, model->Faces[0].n1) << "an added object gets a plain copy";
  CObject3D* kept = added(1);
  run("REPLACE3");  // an empty bank
  EXPECT_EQ(added(1), kept);
  TOGGLE_ADDED = 0;
  Bank_Object[1] = nullptr;
  model->Free();
  delete model;
}

class EditLights : public EditPlace {
 protected:
  void SetUp() override {
    EditPlace::SetUp();
    api = std::make_unique<C3DAPIBASE>();
    scene->RenderApi = api.get();
  }
  void TearDown() override {
    scene->RenderApi = &Render;
    EditPlace::TearDown();
  }
  std::unique_ptr<C3DAPIBASE> api;
};

TEST_F(EditLights, LightsBecomeMarkerCubes) {
  for (int i = 0; i < 3; i++)
    api->SetLightPoint(i, {float(i), 2, 3}, 0.5f, 0.25f, 1, 0.125f, 40.0f + float(i));
  api->LightCount = 3;
  scene->nbLights = 3;
  EXPECT_EQ(run("REPLACE LIGHTS"), 1);
  ASSERT_EQ(scene->nbAddedObjects, 7);
  EXPECT_EQ(api->LightCount, 0);
  EXPECT_EQ(scene->nbLights, 0);
  for (int i = 0; i < 3; i++) {
    CObject3D* o = added(4 + i);
    EXPECT_STREQ(o->Name, "LIGHTREPLACE");
    expect_near(o->Coo, {float(i), 2, 3}, 0, "at the light");
    ASSERT_NE(o->AnimString, nullptr);
    const std::string want = "INIT : LIGHT CENTER 0.50 0.25 1.00 RANGE " + std::to_string(40 + i) +
                             ".00 ATT 0.125 MEDIUMD PENUMBRA2 NOTTHIS";
    EXPECT_EQ(std::string(o->AnimString), want);
    EXPECT_EQ(o->nFaces, 12);
    EXPECT_EQ(o->Faces[5].nT, 1023);
    EXPECT_EQ(o->Status, 0);
  }
  // A table with room for one: the first light turns, the others stay in
  // their order.
  for (int i = 0; i < 3; i++) api->SetLightPoint(i, {float(i), 0, 0}, 1, 1, 1, 1, 1);
  api->LightCount = 3;
  scene->nbAddedObjects = QOR_MAX_OBJECTS - 1;
  run("REPLACE LIGHTS");
  EXPECT_EQ(scene->nbAddedObjects, QOR_MAX_OBJECTS);
  ASSERT_EQ(api->LightCount, 2);
  EXPECT_EQ(api->Lights[0].Position.x, 1);
  EXPECT_EQ(api->Lights[1].Position.x, 2);
  scene->nbAddedObjects = 7;
}

CVegetal* tree_at(const CVector& p, int texture) {
  auto* t = new CVegetal();
  t->position = p;
  t->params = new CVegetalParams();
  t->params->levels = 1;  // levels 0 and 1
  for (int l = 0; l < 2; l++) {
    t->meshes[l] = faced_cube({0, 0, 0});
    t->meshes[l]->Coo = {9, 9, 9};
    t->owners[l].reset(t->meshes[l], [](CObject3D* m) {
      m->Free();
      delete m;
    });
    t->textures[l] = texture + l;
  }
  return t;
}

TEST_F(EditPlace, VegetationBecomesAddedObjects) {
  scene->nbVegetals = 0;
  EXPECT_EQ(run("REPLACE VEGETALS"), 0);
  EXPECT_EQ(scene->nbVegetals, 0);
  EXPECT_EQ(scene->nbAddedObjects, 4);
  for (const bool asAdded : {false, true}) {
    SCOPED_TRACE(asAdded);
    for (int k = 0; k < 3; k++) {
      scene->Vegetals[k][0] = tree_at({float(k), 0, 5}, 10 * k);
      scene->Vegetals[k][1] = nullptr;
      scene->VegetalData[k] = static_cast<VegetalRecord*>(calloc(1, sizeof(VegetalRecord)));
      scene->VegetationShadowMapsTable[k] = malloc(16);
    }
    scene->nbVegetals = 3;
    // Room for two: the third entry stays, moved to the front.
    scene->nbAddedObjects = QOR_MAX_OBJECTS - 2;
    EXPECT_EQ(run(asAdded ? "REPLACE VEGETALS AS ADDED" : "REPLACE VEGETALS"), 0);
    EXPECT_EQ(scene->nbAddedObjects, QOR_MAX_OBJECTS);
    ASSERT_EQ(scene->nbVegetals, 1);
    ASSERT_NE(scene->Vegetals[0][0], nullptr);
    EXPECT_EQ(scene->Vegetals[0][0]->position.x, 2);
    EXPECT_NE(scene->VegetalData[0], nullptr);
    EXPECT_EQ(scene->Vegetals[2][0], nullptr);
    for (int k = 0; k < 2; k++) {
      CObject3D* o = added(QOR_MAX_OBJECTS - 2 + k);
      EXPECT_STREQ(o->Name, "VEGETAL");
      expect_near(o->Coo, {float(k), 0, 5}, 0, "at the tree");
      if (asAdded) {
        ASSERT_EQ(o->nFaces, 24);
        EXPECT_EQ(o->Faces[0].nT, 10 * k);
        EXPECT_EQ(o->Faces[23].nT, 10 * k + 1);
      } else {
        EXPECT_EQ(o->Faces[0].nT, 1023);
      }
    }
    for (int i = QOR_MAX_OBJECTS - 2; i < QOR_MAX_OBJECTS; i++) ReleaseObject(added(i)), added(i) = nullptr;
    // The rest turned with room.
    scene->nbAddedObjects = 4;
    run("REPLACE VEGETALS");
    EXPECT_EQ(scene->nbVegetals, 0);
    EXPECT_EQ(scene->nbAddedObjects, 5);
    for (int k = 0; k < 3; k++) EXPECT_EQ(scene->VegetalData[k], nullptr);
    for (int i = 4; i < 5; i++) ReleaseObject(added(i)), added(i) = nullptr;
    scene->nbAddedObjects = 4;
  }
}

TEST_F(EditPlace, AlterUnderMultipleSelection) {
  TOGGLE_SELECTION = 1;
  WorldObjectSelected[0] = WorldObjectSelected[2] = 1;
  // Stretch along y by 1 + 0.1 x smallest extent x 0.025.
  world(0)->Vertices[1].Stok.x = 2;  // the extents of 0: 2, 1, 1
  EXPECT_EQ(run("ALTER SCALEY OBJECT"), 0);
  for (int i : {0, 2}) {
    float hi = 0;
    for (int v = 0; v < world(i)->nVertices; v++) hi = std::max(hi, world(i)->Vertices[v].Stok.y);
    EXPECT_FLOAT_EQ(hi, 1.0f + 0.0025f) << i;
  }
  float hi = 0;
  for (int v = 0; v < world(1)->nVertices; v++) hi = std::max(hi, world(1)->Vertices[v].Stok.y);
  EXPECT_FLOAT_EQ(hi, 1.0f) << "unselected";
  // Moves: one draw per object, the smallest extent times (r mod 20 - 10)
  // times the amount (1 without a number), along the axis the first
  // object's smallest extent fixes (here z, strictly the smallest).
  pos_RAND = 0;
  const int r0 = DudedIzov::alea(), r2 = DudedIzov::alea();
  pos_RAND = 0;
  const CVector c0 = world(0)->Coo, c2 = world(2)->Coo;
  CVector lo, hi0, hi2;
  BoxCalc(world(0), lo, hi0);
  const float s0 = std::min({hi0.x - lo.x, hi0.y - lo.y, hi0.z - lo.z});
  BoxCalc(world(2), lo, hi2);
  const float s2 = std::min({hi2.x - lo.x, hi2.y - lo.y, hi2.z - lo.z});
  run("ALTER AUTO");
  EXPECT_FLOAT_EQ(world(0)->Coo.z - c0.z, s0 * float(r0 % 20 - 10));
  EXPECT_FLOAT_EQ(world(2)->Coo.z - c2.z, s2 * float(r2 % 20 - 10));
  EXPECT_EQ(world(2)->Coo.y, c2.y);
  EXPECT_EQ(world(0)->Coo.x, c0.x);
}

// Without multiple selection the toolbox alteration takes the amount: a
// number as it is, a named amount scaled by the smallest extent for moves.
TEST_F(EditPlace, AlterOfTheCurrentObject) {
  static float amount;
  static CVector direction;
  static int calls;
  calls = 0;
  edit_test::HookKeeper hooks;
  hooks.keep(edit_ops::AlterWorldObject);
  hooks.keep(edit_ops::AlterScaleWorldObject);
  edit_ops::AlterWorldObject = [](CObject3D*, float a, CVector d) { amount = a, direction = d, calls++; };
  edit_ops::AlterScaleWorldObject = [](CObject3D*, float a, CVector d) { amount = -a, direction = d, calls++; };
  world(1)->Vertices[1].Stok.x = 3;  // extents 3, 1 and 0.5
  for (int v = 0; v < world(1)->nVertices; v++) world(1)->Vertices[v].Stok.z *= 0.5f;
  struct Case {
    const char* line;
    float amount;
    CVector dir;
  };
  const Case cases[] = {{"ALTER X 2", 2, {1, 0, 0}},        {"ALTER Z OBJECT", 0.5f * 0.025f, {0, 0, 1}},
                        {"ALTER SCALEY MUL", -0.05f, {0, 1, 0}}, {"ALTER Y", 0, {0, 1, 0}},
                        {"ALTER SCALEZ 3", -3, {0, 0, 1}}};
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.line), 0) << c.line;
    EXPECT_FLOAT_EQ(amount, c.amount) << c.line;
    expect_near(direction, c.dir, 0, c.line);
  }
  EXPECT_EQ(calls, 5);
  edit_ops::AlterWorldObject = edit_ops::AlterScaleWorldObject = nullptr;
  run("ALTER X 2");
  EXPECT_EQ(calls, 5);
}

}  // namespace edit_place_test
