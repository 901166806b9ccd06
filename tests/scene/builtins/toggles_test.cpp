// Object switches through their registry rows: low bytes, the position-only
// animation value, groups, appearance bits, face normals and the partial
// drawing of a single-group buffer (with its level-of-detail buffer).
#include <gtest/gtest.h>

#include <memory>

#include "mesh/object3d.h"
#include "render/api/vertexbuffer.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "tests/scene/builtins/builtin_args.h"

namespace {

using builtin_test::Args;
using builtin_test::call;

class Toggles : public testing::Test {
 protected:
  static void SetUpTestSuite() { ScriptBuiltinsInstall(); }
  void SetUp() override {
    scene = std::make_unique<QOR>();
    for (int i = 0; i < 3; i++) {
      scene->WorldObjects[i] = new CObject3D();
      scene->AddedObjects[i] = new CObject3D();
      scene->WorldObjects[i]->Group = i % 2;
      scene->AddedObjects[i]->Group = 7;
    }
    scene->nbWorldObjects = scene->nbAddedObjects = 3;
    saved = ActualScene;
    ActualScene = scene.get();
  }
  void TearDown() override {
    ActualScene = saved;
    for (int i = 0; i < 3; i++) {
      delete scene->WorldObjects[i];
      delete scene->AddedObjects[i];
    }
    scene->nbWorldObjects = scene->nbAddedObjects = 0;
  }
  std::unique_ptr<QOR> scene;
  QOR* saved = nullptr;
};

TEST_F(Toggles, SwitchesTakeTheLowByteAndRefuseBadNumbers) {
  EXPECT_EQ(call("toggleAddedVisible", Args().i(1).i(1)), 0);
  EXPECT_EQ(call("toggleAddedVisible", Args().i(1).i(256)), 0);
  EXPECT_EQ(scene->AddedVisible[1], 0);
  EXPECT_EQ(call("toggleWorldVisible", Args().i(2).i(0x1FF)), 0);
  EXPECT_EQ(call("isWorldVisible", Args().i(2)), 255);
  const char* rows[] = {"toggleWorldVisible", "toggleAddedVisible", "toggleWorldOnlyShadows", "toggleAddedOnlyShadows",
                        "toggleWorldAnim", "toggleAddedAnim", "toggleAddedAnimRotation", "setWorldShadowed",
                        "setAddedShadow", "setAddedSecondary", "setAddedEnvTexture"};
  const uint8_t before = scene->AddedVisible[0];
  for (const char* row : rows)
    for (int n : {-1, 3, QOR_MAX_OBJECTS}) EXPECT_EQ(call(row, Args().i(n).i(1)), -1) << row << " " << n;
  for (const char* row : {"isWorldVisible", "isAddedAnimated", "isAddedMorph", "isAddedImpostor", "hasAddedLOD",
                          "setAddedGlass", "recreateVertexBufferAddedFaceNormals", "recreateVertexBufferFaceNormals"})
    EXPECT_EQ(call(row, Args().i(-1)), -1) << row;
  EXPECT_EQ(scene->AddedVisible[0], before);
}

TEST_F(Toggles, AnimationRotationGroupsAndSceneId) {
  scene->AddedAnimated[0] = 0;
  EXPECT_EQ(call("toggleAddedAnimRotation", Args().i(0).i(0)), 0);
  EXPECT_EQ(scene->AddedAnimated[0], 0);
  scene->AddedAnimated[0] = 1;
  EXPECT_EQ(call("toggleAddedAnimRotation", Args().i(0).i(1)), 0);
  EXPECT_EQ(scene->AddedAnimated[0], 1);
  EXPECT_EQ(call("toggleAddedAnimRotation", Args().i(0).i(0)), 0);
  EXPECT_EQ(call("isAddedAnimated", Args().i(0)), 111);

  EXPECT_EQ(call("setSceneID", Args().i(3)), 0);
  EXPECT_EQ(scene->SceneID, 2);
  EXPECT_EQ(call("getSceneID", Args()), 3);

  for (int i = 0; i < 3; i++) scene->WorldVisible[i] = 1;
  EXPECT_EQ(call("groupWorldVisible", Args().i(1).i(256)), 0);
  EXPECT_EQ(scene->WorldVisible[0], 1);
  EXPECT_EQ(scene->WorldVisible[1], 0);
  EXPECT_EQ(scene->WorldVisible[2], 1);
}

TEST_F(Toggles, AppearanceBits) {
  CObject3D& a = *scene->AddedObjects[1];
  a.Status = 3;
  EXPECT_EQ(call("setAddedGlass", Args().i(1)), 0);
  EXPECT_EQ(a.Status, 7);
  EXPECT_EQ(scene->AddedEnvMapping[1], 0);
  EXPECT_EQ(call("setAddedEnvMapping", Args().i(1)), 0);
  EXPECT_EQ(a.Status, 3);
  EXPECT_EQ(scene->AddedEnvMapping[1], 1);
  EXPECT_EQ(call("setAddedBasic", Args().i(1)), 0);
  EXPECT_EQ(scene->AddedEnvMapping[1], 0);
  EXPECT_EQ(call("setAddedSecondary", Args().i(1).i(8)), 0);
  EXPECT_EQ(scene->AddedStatus2[1], 8);
  a.ObjSecond = scene->AddedObjects[2];
  EXPECT_EQ(call("hasAddedLOD", Args().i(1)), 1);
  a.ObjSecond = nullptr;
  EXPECT_EQ(call("isAddedImpostor", Args().i(1)), -1);
}

TEST_F(Toggles, FaceNormalsTakeTheLastFace) {
  CObject3D& o = *scene->AddedObjects[0];
  o.Init(4, 2);
  o.Faces[0] = {};
  o.Faces[1] = {};
  o.Faces[0].v0 = &o.Vertices[0], o.Faces[0].v1 = &o.Vertices[1], o.Faces[0].v2 = &o.Vertices[2];
  o.Faces[1].v0 = &o.Vertices[1], o.Faces[1].v1 = &o.Vertices[2], o.Faces[1].v2 = &o.Vertices[3];
  o.Faces[0].Norm = {1, 0, 0};
  o.Faces[1].Norm = {0, 0, 1};
  EXPECT_EQ(call("recreateVertexBufferAddedFaceNormals", Args().i(0)), 0);
  EXPECT_FLOAT_EQ(o.Vertices[0].Norm.x, 1.0f);
  EXPECT_FLOAT_EQ(o.Vertices[1].Norm.z, 1.0f);
  EXPECT_FLOAT_EQ(o.Vertices[3].Norm.z, 1.0f);
  o.Free();
}

// A buffer of one draw group over 100 faces, and its level-of-detail
// buffer over 40.
struct Buffers {
  CVertexBuffer vb, lod;
  CIndicesSE g, h;
  Buffers() {
    g.end_index = 300;
    h.end_index = 120;
    vb.Groups.Add(&g);
    lod.Groups.Add(&h);
    vb.LodReplacement = &lod;
  }
  ~Buffers() {
    vb.LodReplacement = nullptr;
    vb.Groups.Free();
    lod.Groups.Free();
  }
};

TEST_F(Toggles, PartialFaceDrawing) {
  CObject3D& o = *scene->AddedObjects[0];
  CObject3D lodMesh;
  o.nFaces = 100;
  lodMesh.nFaces = 40;
  o.ObjSecond = &lodMesh;
  Buffers b;
  scene->AddedVB[0] = &b.vb;
  EXPECT_EQ(call("limitFacesVertexBuffer", Args().i(0).f(0.5f)), 1);
  EXPECT_EQ(b.g.end_index, 150);
  EXPECT_EQ(b.h.end_index, 60);
  EXPECT_EQ(call("limitFacesVertexBuffer", Args().i(0).f(0.25f)), 1);
  EXPECT_EQ(b.g.end_index, 75);
  EXPECT_EQ(call("startFacesVertexBuffer", Args().i(0).f(0.5f)), 1);
  EXPECT_EQ(b.g.start_index, 75);  // never past the end
  EXPECT_EQ(call("limitFacesVertexBufferResetAll", Args()), 1);
  EXPECT_EQ(b.g.start_index, 0);
  EXPECT_EQ(b.g.end_index, 300);
  EXPECT_EQ(b.h.end_index, 120);
  EXPECT_EQ(call("startFacesVertexBuffer", Args().i(0).f(0.5f)), 1);
  EXPECT_EQ(b.g.start_index, 150);
  EXPECT_EQ(b.g.end_index, 300);
  EXPECT_EQ(call("limitFacesVertexBuffer", Args().i(0).f(-1.0f)), 1);
  EXPECT_EQ(b.g.end_index, 300);
  EXPECT_EQ(call("limitFacesVertexBuffer", Args().i(0).f(NAN)), 1);
  EXPECT_EQ(b.g.end_index, 300);

  // Two groups: refused with nothing changed.
  CIndicesSE extra;
  b.vb.Groups.Add(&extra);
  EXPECT_EQ(call("limitFacesVertexBuffer", Args().i(0).f(0.5f)), 0);
  EXPECT_EQ(b.g.end_index, 300);
  scene->AddedVB[0] = nullptr;
  o.ObjSecond = nullptr;
  o.nFaces = 0;
  lodMesh.nFaces = 0;
}

}  // namespace
