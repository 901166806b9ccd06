// Picking built-ins through their registry rows: lines against spheres,
// clone picking with its distance bounds and empty records, the pointer's
// face search from the camera, and the mouse over an added object's
// screen rectangle.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "render/api/api.h"
#include "scene/builtins/builtins.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "script/runtime/hooks.h"
#include "tests/mesh/fixtures.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/scene/builtins/own_scene.h"

namespace {

using builtin_test::Args;
using builtin_test::call;
using builtin_test::callf;

// A wall facing -z (towards a camera at the origin looking along +z) at
// depth z over [-5, 5]^2, in the engine's normal convention.
CObject3D* wall_at(float z) {
  CObject3D* o = fx::Make({fx::V(-5, -5, z), fx::V(-5, 5, z), fx::V(5, 5, z), fx::V(5, -5, z)}, {0, 2, 1, 0, 3, 2});
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].Norm = o->Faces[f].NormCalc = fx::V(0, 0, -1);
  o->Coo = fx::V(0, 0, 0);
  o->Rot = fx::V(0, 0, 0);
  o->Radius = 1;
  return o;
}

class Picking : public builtin_test::OwnScene {
 protected:
  void SetUp() override {
    OwnScene::SetUp();
    camera = Camera;
    Camera = fx::V(0, 0, 0);
    engine_hooks.x_mouse = &mx;
    engine_hooks.y_mouse = &my;
  }
  void TearDown() override {
    engine_hooks.x_mouse = engine_hooks.y_mouse = nullptr;
    Camera = camera;
    OwnScene::TearDown();
  }
  void clone(int n, int object, int type, CVector at) {
    QORClone& c = scene->Clones[(size_t)n];
    c.object = (int16_t)object;
    c.type = (uint8_t)type;
    c.position = at;
    if (scene->nbClones <= n) scene->nbClones = n + 1;
  }
  CVector camera;
  int32_t mx = 0, my = 0;
};

TEST_F(Picking, LinesAgainstSpheres) {
  struct Case {
    CVector a, b, o;
    float r;
    int want;
  } cases[] = {
      {fx::V(0, 0, 0), fx::V(1, 0, 0), fx::V(5, 0.5f, 0), 1, 1},   // ahead
      {fx::V(0, 0, 0), fx::V(1, 0, 0), fx::V(-9, 0.5f, 0), 1, 1},  // wholly behind A: still the line
      {fx::V(0, 0, 0), fx::V(1, 0, 0), fx::V(3, 1, 0), 1, 1},      // touching
      {fx::V(0, 0, 0), fx::V(1, 0, 0), fx::V(3, 1.01f, 0), 1, 0},
      {fx::V(2, 0, 0), fx::V(2, 0, 0), fx::V(2, 0, 0), 1, 0},      // no direction: no line
  };
  for (const Case& c : cases) {
    float a[3] = {c.a.x, c.a.y, c.a.z}, b[3] = {c.b.x, c.b.y, c.b.z}, o[3] = {c.o.x, c.o.y, c.o.z};
    EXPECT_EQ(call("testSphereVectorIntersect", Args().s(a, 3).s(b, 3).s(o, 3).f(c.r)), c.want) << c.o.x << " " << c.o.y;
  }
}

TEST_F(Picking, ClonesNearestToTheCamera) {
  CObject3D* ball = wall_at(0);
  ball->Radius = 2;
  const int wo = add_world(ball);
  const int ad = add_added(wall_at(0));
  scene->AddedObjects[ad]->Radius = 3;
  clone(0, wo, 0, fx::V(0, 0, 200));  // farther
  clone(1, -1, 0, fx::V(0, 0, 1));    // an empty record
  clone(2, wo, 1, fx::V(0, 0, 100));
  clone(3, ad, 2, fx::V(0, 0, 400));  // beyond the line form's bound
  clone(4, 9, 0, fx::V(0, 0, 5));     // an object that does not exist
  float a[3] = {0, 0, 0}, b[3] = {0, 0, 1};
  EXPECT_EQ(call("witchClonePicked", Args().s(a, 3).s(b, 3)), 2);
  EXPECT_FLOAT_EQ(callf("getCloneRadius", Args().i(3)), 3.0f);
  EXPECT_EQ(callf("getCloneRadius", Args().i(1)), -1.0f);
  EXPECT_EQ(callf("getCloneRadius", Args().i(99)), -1.0f);
  scene->Clones[0].object = scene->Clones[2].object = -1;
  EXPECT_EQ(call("witchClonePicked", Args().s(a, 3).s(b, 3)), -1);
  EXPECT_EQ(call("isClonePicked", Args().i(1)), 0);
  EXPECT_EQ(call("isClonePicked", Args().i(-3)), 0);
}

TEST_F(Picking, PointerFacesTheCamera) {
  const int near = add_world(wall_at(20));
  const int far = add_added(wall_at(10));
  (void)near;
  float u[3] = {0.1f, 0.05f, 1}, p[3];
  EXPECT_EQ(call("setPointerVector", Args().s(u, 3)), 1);
  EXPECT_EQ(call("isPointerAdded", Args()), 1);
  EXPECT_EQ(call("getPointerNum", Args()), far);
  EXPECT_GE(call("getPointerNumFace", Args()), 0);
  EXPECT_EQ(call("getPointerVector", Args().s(p, 3)), 0);
  EXPECT_NEAR(p[2], 10.0f, 1e-4f);
  // A direction of length 0.1 reaches 100 units: still both walls; of 0.005, 5 units: none.
  float shortu[3] = {0, 0, 0.005f};
  EXPECT_EQ(call("setPointerVector", Args().s(shortu, 3)), 0);
  EXPECT_EQ(call("isPointerAdded", Args()), 0);
  EXPECT_EQ(call("isPointerWorld", Args()), 0);
  EXPECT_EQ(call("getPointerNumFace", Args()), -1);
  EXPECT_EQ(call("getPointerNum", Args()), far);  // kept from the last find
  // Seen from behind: nothing, unless the world object's state reverses its faces.
  float back[3] = {0, 0, -1};
  Camera = fx::V(0, 0, 30);
  EXPECT_EQ(call("setPointerVector", Args().s(back, 3)), 0);
  scene->WorldObjects[0]->Status = 1;
  EXPECT_EQ(call("setPointerVector", Args().s(back, 3)), 1);
  EXPECT_EQ(call("isPointerWorld", Args()), 1);
  // No direction: nothing searched, the record as it was.
  float zero[3] = {0, 0, 0};
  EXPECT_EQ(call("setPointerVector", Args().s(zero, 3)), 0);
  EXPECT_EQ(call("isPointerWorld", Args()), 1);
}

TEST_F(Picking, MouseOverAnAddedObject) {
  C3DAPIBASE* api = scene->RenderApi;
  const CMatrix view = api->ViewMatrix, proj = api->ProjMatrix, port = api->ViewportMatrix;
  api->ViewMatrix.Id();
  api->ProjMatrix.Id();
  api->ViewportMatrix.Id();
  api->ViewportMatrix.Scaling(10, 10, 1);
  api->ViewportMatrix.Translation(100, 100, 0);
  // Corners at x, y in [-5, 5]: the rectangle is [50, 150]^2 on screen.
  const int ad = add_added(wall_at(0));
  mx = 100, my = 120;
  EXPECT_EQ(call("isMouseOnAdded", Args().i(ad)), 1);
  mx = 150;  // on the border
  EXPECT_EQ(call("isMouseOnAdded", Args().i(ad)), 0);
  EXPECT_EQ(call("isMouseOnAdded", Args().i(4)), 0);
  api->ViewMatrix = view, api->ProjMatrix = proj, api->ViewportMatrix = port;
}

}  // namespace
