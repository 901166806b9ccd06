// Metaball built-ins through their registry rows: the working region, the
// tube rule, the tables kept by a reset, the recalculation when the buffer
// format changes, the upload into a new added object and the full tables.
#include <gtest/gtest.h>

#include <memory>

#include "mesh/procedural/metaballs.h"
#include "scene/builtins/builtins.h"
#include "scene/classQOR.h"
#include "tests/scene/builtins/builtin_args.h"

extern CMetaballs META;
extern CVector CentreENV;
extern float RadiusENV;

namespace {

using builtin_test::Args;
using builtin_test::call;
using builtin_test::callf;

class MetaballRows : public testing::Test {
 protected:
  static void SetUpTestSuite() { ScriptBuiltinsInstall(); }
  void SetUp() override {
    META.Free();
    META.nBalls = META.nTubes = 0;
    CentreENV.Init(0, 0, 0);
    RadiusENV = 10;
    scene = std::make_unique<QOR>();
    scene->nbAddedObjects = 0;
    saved = ActualScene;
    ActualScene = scene.get();
  }
  void TearDown() override {
    ActualScene = saved;
    for (int i = 0; i < scene->nbAddedObjects; i++) {
      scene->AddedObjects[i]->Free();
      delete scene->AddedObjects[i];
    }
    scene->nbAddedObjects = 0;
    META.Free();
    META.nBalls = META.nTubes = 0;
  }
  std::unique_ptr<QOR> scene;
  QOR* saved = nullptr;
};

TEST_F(MetaballRows, WorkingRegionAndTubes) {
  EXPECT_EQ(call("metaballAdd", Args().f(3).f(1).f(0).f(1)), 0);  // squared distance 10: outside
  EXPECT_EQ(META.nBalls, 0);
  EXPECT_EQ(call("metaballAdd", Args().f(3).f(0).f(0).f(1)), 0);
  ASSERT_EQ(META.nBalls, 1);
  EXPECT_FLOAT_EQ(META.balls[0].strength, 1000);
  EXPECT_EQ(call("metaballReset", Args().f(0).f(0).f(0).f(5)), 0);
  EXPECT_EQ(META.nBalls, 0);
  EXPECT_EQ(call("metaballAdd", Args().f(5).f(0).f(0).f(1)), 0);  // on the border: outside
  EXPECT_EQ(META.nBalls, 0);
  float p[3] = {1, 1, 1}, a[3] = {9, 0, 0}, b[3] = {1, 0, 0}, c[3] = {9, 9, 0};
  EXPECT_EQ(call("metaballSubV", Args().s(p, 3).f(0.5f)), 0);
  EXPECT_EQ(META.balls[0].subtract, 1);
  EXPECT_EQ(call("metaballAddTube", Args().s(a, 3).s(b, 3).f(1).f(2)), 0);  // B inside
  EXPECT_EQ(call("metaballSubTube", Args().s(a, 3).s(c, 3).f(1).f(2)), 0);  // both outside
  ASSERT_EQ(META.nTubes, 1);
  EXPECT_FLOAT_EQ(META.tubes[0].sb, 2000);
  call("metaballReset", Args().f(0).f(0).f(0).f(5));
  EXPECT_EQ(META.nTubes, 1);  // tubes stay
}

TEST_F(MetaballRows, CalculateUploadAndField) {
  call("metaballAdd", Args().f(0).f(0).f(0).f(4));
  EXPECT_EQ(call("metaballCalculate", Args().f(1).f(5).i(0)), 0);
  EXPECT_FLOAT_EQ(META.step, 0.5f * 0.99999994f);
  EXPECT_GT(META.mesh.nFaces, 0);
  EXPECT_EQ(META.bufferFilled, 1);
  float p[3] = {1, 0, 0}, g[3] = {0, 0, 0};
  EXPECT_NEAR(callf("metaballPotential", Args().s(p, 3)), 4000, 1e-2f);
  EXPECT_EQ(call("metaballGradiant", Args().s(p, 3).s(g, 3)), 0);
  EXPECT_NEAR(g[0], 1, 1e-5f);
  int faces = META.mesh.nFaces;
  EXPECT_EQ(call("metaballUploadAdded", Args().i(7).i(3)), 0);
  ASSERT_EQ(scene->nbAddedObjects, 1);
  CObject3D* o = scene->AddedObjects[0];
  EXPECT_EQ(o->nFaces, faces);
  EXPECT_EQ(o->Faces[0].nT, 7);
  // Every face corner carries its vertex's coordinates, and no lightmap.
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& face = o->Faces[f];
    ASSERT_EQ(face.nL, 0) << f;
    const CVector2* corners[3] = {&face.mp0, &face.mp1, &face.mp2};
    const int at[3] = {face.n0, face.n1, face.n2};
    for (int k = 0; k < 3; k++) {
      ASSERT_EQ(corners[k]->x, o->Vertices[at[k]].Map.x) << f;
      ASSERT_EQ(corners[k]->y, o->Vertices[at[k]].Map.y) << f;
    }
  }
  // The second texture number is the added object's buffer build's to set.
  EXPECT_EQ(META.mesh.nFaces, faces);  // the result stays
  // A level the field cannot use answers -1 and leaves no result.
  EXPECT_EQ(call("metaballCalculate", Args().f(0).f(5).i(0)), -1);
  EXPECT_EQ(call("metaballCalculate", Args().f(1).f(0).i(0)), -1);
  EXPECT_EQ(call("metaballFree", Args()), 0);
  EXPECT_EQ(META.mesh.nFaces, 0);
  EXPECT_EQ(META.nBalls, 1);
}

TEST_F(MetaballRows, FullTablesAnswerMinusOne) {
  for (int i = 0; i < CMetaballs::MAX_BALLS; i++) ASSERT_EQ(call("metaballAdd", Args().f(0).f(0).f(0).f(1)), 0);
  EXPECT_EQ(call("metaballAdd", Args().f(0).f(0).f(0).f(1)), -1);
  EXPECT_EQ(META.nBalls, CMetaballs::MAX_BALLS);
}

}  // namespace
