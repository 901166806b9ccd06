// One-slot releases: a buffer two added objects hold is released once, by
// its last holder (ASan reports a second release), and a world object's
// drawing buffer doubling as its reflection buffer is released once.
#include <gtest/gtest.h>

#include <memory>

#include "foundation/maths.h"
#include "mesh/object3d.h"
#include "render/api/vertexbuffer.h"
#include "scene/classQOR.h"

TEST(SceneReset, SharedAddedBuffersAreReleasedOnce) {
  auto q = std::make_unique<QOR>();
  q->nbAddedObjects = 3;
  for (int n = 0; n < 3; n++) q->AddedObjects[n] = new CObject3D();
  CVertexBuffer* shared = new CVertexBuffer();
  CVertexBuffer* edges = new CVertexBuffer();
  q->AddedVB[0] = q->AddedVB[1] = shared;
  q->AddedEdgeVB[0] = q->AddedEdgeVB[2] = edges;
  q->CleanAdded(2);  // holds nothing: nothing changes
  q->KillAdded(0);
  EXPECT_FALSE(q->AddedObjects[0]);
  EXPECT_FALSE(q->AddedVB[0]);
  EXPECT_EQ(q->AddedVB[1], shared);  // still alive for its other holder
  EXPECT_EQ(q->AddedEdgeVB[2], edges);
  q->KillAddedVB(1);  // the last holder releases it
  q->KillAddedVB(2);
  EXPECT_FALSE(q->AddedVB[1]);
  EXPECT_FALSE(q->AddedEdgeVB[2]);
  // A holder above the count is not looked at: the test covers the count only.
  q->KillAdded(-1);
  q->KillAdded(QOR_MAX_OBJECTS);
  for (int n = 1; n < 3; n++) q->KillAdded(n);
}

TEST(SceneReset, WorldBufferUsedTwiceIsReleasedOnce) {
  auto q = std::make_unique<QOR>();
  CVertexBuffer* vb = new CVertexBuffer();
  q->WorldVB[4] = q->WorldShadowVB[4] = vb;
  q->WorldDiffuseVB[4] = new CVertexBuffer();
  q->SRCleanWO(4);
  EXPECT_FALSE(q->WorldVB[4]);
  EXPECT_FALSE(q->WorldShadowVB[4]);
  EXPECT_FALSE(q->WorldDiffuseVB[4]);
  q->SRCleanWO(9000);
}

TEST(SceneReset, TreeSnapshotAndPrecision) {
  auto q = std::make_unique<QOR>();
  CObject3D* o = new CObject3D();
  o->Coo = {1, 2, 3};
  o->Rot = {0, 45, 0};
  q->WorldObjects[2] = o;
  q->nbWorldObjects = 3;
  CTree* start = reinterpret_cast<CTree*>(0x1000);  // trees are only carried here
  q->WorldTrees[2] = start;
  q->StartTreePropsDuplicates();
  o->Coo = {9, 9, 9};
  o->Rot = {90, 0, 0};
  q->WorldTrees[2] = reinterpret_cast<CTree*>(0x2000);  // a script swapped it
  q->ResetTreePropsDuplicates();
  EXPECT_EQ(o->Coo.x, 1);
  EXPECT_EQ(o->Rot.y, 45);
  EXPECT_EQ(q->WorldTrees[2], start);
  EXPECT_FALSE(q->WorldTreesAlt[2]);
  q->WorldTrees[2] = nullptr;
  o->Free();
  delete o;
  q->WorldObjects[2] = nullptr;

  q->SetHighPrecision();
  EXPECT_FLOAT_EQ(SMALLF, 0.000001f);
  EXPECT_FLOAT_EQ(SMALLF2, 0.00001f);
  EXPECT_FLOAT_EQ(SMALLF3, 0.001f);
  EXPECT_EQ(q->HighPrecision, 1);
  q->SetLowPrecision();
  EXPECT_FLOAT_EQ(SMALLF, 0.00001f);
  EXPECT_FLOAT_EQ(SMALLF2, 0.001f);
  EXPECT_FLOAT_EQ(SMALLF3, 0.01f);
  EXPECT_EQ(q->HighPrecision, 0);
}

// A chain of scenes resets the one before each load: the preview buffers
// of the last scene's world and added objects go with it, whatever the
// next scene's object counts. Three scenes of falling counts leave no
// buffer alive.
TEST(SceneReset, PreviewBuffersGoWithTheReset) {
  auto q = std::make_unique<QOR>();
  q->RenderApi = nullptr;
  const int before = VertexBufferContainer.List.count;
  auto buffer = [] {
    CVertexBuffer* vb = new CVertexBuffer();
    vb->Type = VB_POSITION;
    vb->Init(3, 3);
    return vb;
  };
  const int counts[3][2] = {{4, 3}, {2, 1}, {1, 0}};  // world, added
  for (const auto& c : counts) {
    for (int i = 0; i < c[0]; i++) {
      q->WorldObjects[i] = new CObject3D();
      q->WorldPreviewVB[i] = buffer();
    }
    for (int i = 0; i < c[1]; i++) {
      q->AddedObjects[i] = new CObject3D();
      q->AddedPreviewVB[i] = buffer();
    }
    q->nbWorldObjects = c[0];
    q->nbAddedObjects = c[1];
    q->ResetWorldObjectsAnd(0);
    EXPECT_EQ(VertexBufferContainer.List.count, before);
    for (int i = 0; i < 4; i++) EXPECT_FALSE(q->WorldPreviewVB[i] || q->AddedPreviewVB[i]) << i;
  }
}
