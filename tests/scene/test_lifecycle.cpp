// The scene's empty state and its resets, case by case: which tables a
// clean selector keeps, which shared buffers survive, which pixels a raw
// texture mode keeps. Double releases and leaks show under ASan.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "mesh/object3d.h"
#include "render/api/api.h"
#include "render/api/vertexbuffer.h"
#include "physics/world.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"

namespace {

CObject3D* mesh(int nv) {
  CObject3D* o = new CObject3D();
  o->Init(nv, 0);
  return o;
}

uint8_t* block(size_t n) { return (uint8_t*)calloc(n, 1); }

// The selectors as the "SceneClean" built-in sets them: 1 minus each
// argument (world, added, vegetation, textures, lights).
void scene_clean(QOR& q, int wo, int woadd, int veg, int textures, int light) {
  q.CleanFlags[QOR_CLEAN_WORLD] = 1 - wo;
  q.CleanFlags[QOR_CLEAN_ADDED] = 1 - woadd;
  q.CleanFlags[QOR_CLEAN_VEGETALS] = 1 - veg;
  q.CleanFlags[QOR_CLEAN_TEXTURES] = 1 - textures;
  q.CleanFlags[QOR_CLEAN_LIGHTS] = 1 - light;
  q.Clean();
  for (int32_t& f : q.CleanFlags) f = 1;
}

// Two world objects (object 1's drawing buffer doubles as its second
// buffer) and three added objects, 0 and 1 holding one main buffer, 2 a
// duplicate of 0 borrowing its edge buffer.
struct Populated {
  std::unique_ptr<QOR> q = std::make_unique<QOR>();
  CVertexBuffer* shared = new CVertexBuffer();
  CVertexBuffer* edges = new CVertexBuffer();
  CVertexBuffer* world1 = new CVertexBuffer();
  Populated() {
    QOR& s = *q;
    s.RenderApi = nullptr;
    for (int i = 0; i < 2; i++) s.WorldObjects[i] = mesh(3);
    s.WorldVB[0] = new CVertexBuffer();
    s.WorldShadowVB[1] = s.WorldVB[1] = world1;
    s.WorldMorphVB[0] = new CVertexBuffer();
    s.nbWorldObjects = 2;
    for (int i = 0; i < 3; i++) s.AddedObjects[i] = mesh(3);
    s.AddedVB[0] = s.AddedVB[1] = shared;
    s.AddedEdgeVB[0] = s.AddedEdgeVB[2] = edges;
    s.AddedInstanceOf[2] = 0;
    s.AddedPointLights[1][3] = new QORPointLight();
    s.AddedDiffuseVB[1] = new CVertexBuffer();
    s.nbAddedObjects = 3;
    s.AddedTagBytes[0] = 9;
    s.nbLights = 4;
    s.LightSoftShadow[3] = 0.5f;
    s.SelectedObject = 1;
    s.SceneValueF[2] = 3;
    // Two trees with their stored records, the second a copy of the first.
    s.VegetalData[0] = (VegetalRecord*)calloc(1, sizeof(VegetalRecord));
    s.VegetalData[1] = (VegetalRecord*)calloc(1, sizeof(VegetalRecord));
    s.nbVegetals = 2;
    s.Impostors[5] = new QORImpostorClone();
    s.Impostors[5]->body = new CPhysicObject();
    s.Impostors[5]->substitute = mesh(4);
    // Slot 7 lies past the counts: its writer raises the high-water mark.
    s.WorldTreeShadowVB[7] = new CVertexBuffer();
    s.VegetationShadowMapsTable[7] = block(64);
    s.NoteObjectSlot(7);
    s.Textures[2].used = 1;
    s.Textures[2].pixels = block(16);
    s.Textures[2].png = block(8);
    s.BumpTextures[2].used = 1;
    s.BumpTextures[2].pixels = block(4);
  }
  ~Populated() { q->Clean(); }
};

struct Case {
  const char* what;
  std::function<void(QOR&)> act;
  std::function<void(Populated&)> check;
};

}  // namespace

TEST(Lifecycle, ResetsByCase) {
  const Case cases[] = {
      {"a full clean empties every table and leaves the resting values",
       [](QOR& q) { q.Clean(); },
       [](Populated& p) {
         QOR& q = *p.q;
         EXPECT_EQ(q.nbWorldObjects, 0);
         EXPECT_EQ(q.nbAddedObjects, 0);
         EXPECT_EQ(q.nbLights, 0);
         EXPECT_EQ(q.nbVegetals, 0);
         for (int i = 0; i < 3; i++) EXPECT_FALSE(q.AddedObjects[i] || q.AddedVB[i] || q.AddedEdgeVB[i]);
         EXPECT_FALSE(q.WorldVB[1] || q.WorldShadowVB[1] || q.WorldMorphVB[0] || q.AddedPointLights[1][3]);
         EXPECT_FALSE(q.Impostors[5] || q.WorldTreeShadowVB[7] || q.VegetationShadowMapsTable[7]);
         EXPECT_FALSE(q.VegetalData[0] || q.VegetalData[1]);
         EXPECT_FALSE(q.Textures[2].used || q.Textures[2].pixels || q.BumpTextures[2].pixels);
         for (int i : {0, 1023}) EXPECT_FLOAT_EQ(q.LightSoftShadow[i], 0.042f);
         for (int m : q.SceneValueF) EXPECT_EQ(m, 15);
         EXPECT_EQ(q.SelectedObject, -1);
         EXPECT_EQ(q.LastSelectedObject, -1);
         for (int i : {0, 1, 8191}) EXPECT_EQ(q.AddedTagBytes[i], 6);
         for (int i : {0, 8191}) EXPECT_EQ(q.WorldDynamic[i], 1);
         EXPECT_EQ(q.AddedInstanceOf[2], -1);
       }},
      {"SceneClean(1,0,1,1,1) cleans the added objects only",
       [](QOR& q) { scene_clean(q, 1, 0, 1, 1, 1); },
       [](Populated& p) {
         QOR& q = *p.q;
         EXPECT_EQ(q.nbWorldObjects, 2);
         EXPECT_TRUE(q.WorldObjects[0] && q.WorldObjects[1]);
         EXPECT_EQ(q.WorldVB[1], p.world1);
         EXPECT_EQ(q.WorldShadowVB[1], p.world1);
         EXPECT_TRUE(q.WorldMorphVB[0]);
         EXPECT_EQ(q.nbAddedObjects, 0);
         for (int i = 0; i < 3; i++) EXPECT_FALSE(q.AddedObjects[i] || q.AddedVB[i] || q.AddedEdgeVB[i]);
         EXPECT_EQ(q.nbLights, 4);
         EXPECT_EQ(q.nbVegetals, 2);
         EXPECT_TRUE(q.VegetationShadowMapsTable[7]);
         EXPECT_TRUE(q.Textures[2].used && q.Textures[2].pixels);
       }},
      {"SceneClean(0,1,1,1,1) cleans the world objects and keeps the added ones with their buffers",
       [](QOR& q) { scene_clean(q, 0, 1, 1, 1, 1); },
       [](Populated& p) {
         QOR& q = *p.q;
         EXPECT_EQ(q.nbWorldObjects, 0);
         EXPECT_FALSE(q.WorldObjects[0] || q.WorldVB[1] || q.WorldShadowVB[1]);
         EXPECT_EQ(q.nbAddedObjects, 3);
         EXPECT_EQ(q.AddedVB[0], p.shared);
         EXPECT_EQ(q.AddedVB[1], p.shared);
         EXPECT_EQ(q.AddedEdgeVB[0], p.edges);
         // The duplicate's borrowed buffers always go, never freed through it.
         EXPECT_FALSE(q.AddedEdgeVB[2]);
         EXPECT_EQ(q.AddedTagBytes[0], 9);
       }},
      {"CleanAll_Obj_Vb releases a buffer two added objects hold once",
       [](QOR& q) { q.CleanAll_Obj_Vb(); },
       [](Populated& p) {
         QOR& q = *p.q;
         EXPECT_FALSE(q.AddedVB[0] || q.AddedVB[1] || q.WorldVB[1]);
         for (int i = 0; i < 3; i++) EXPECT_EQ(q.AddedTagBytes[i], 0);
         EXPECT_EQ(q.SelectedObject, -1);
       }},
      {"KillAdded on one holder of a shared buffer leaves it to the other",
       [](QOR& q) { q.KillAdded(1); },
       [](Populated& p) {
         QOR& q = *p.q;
         EXPECT_FALSE(q.AddedObjects[1] || q.AddedVB[1]);
         EXPECT_EQ(q.AddedVB[0], p.shared);
       }},
      {"CleanRRD keeps the objects and drops their buffers",
       [](QOR& q) { q.CleanRRD(); },
       [](Populated& p) {
         QOR& q = *p.q;
         EXPECT_EQ(q.nbWorldObjects, 2);
         EXPECT_EQ(q.nbAddedObjects, 3);
         EXPECT_TRUE(q.WorldObjects[1] && q.AddedObjects[2]);
         EXPECT_FALSE(q.WorldVB[1] || q.WorldMorphVB[0] || q.AddedVB[0] || q.AddedVB[1] || q.AddedEdgeVB[0]);
         EXPECT_FALSE(q.AddedDiffuseVB[1] || q.WorldTreeShadowVB[7] || q.VegetationShadowMapsTable[7]);
         EXPECT_TRUE(q.AddedPointLights[1][3]);
       }},
      {"CleanAllExceptObjects keeps the objects and drops the key records",
       [](QOR& q) { q.CleanAllExceptObjects(); },
       [](Populated& p) {
         QOR& q = *p.q;
         EXPECT_TRUE(q.WorldObjects[0] && q.AddedObjects[0]);
         EXPECT_FALSE(q.AddedPointLights[1][3] || q.AddedVB[0]);
         EXPECT_EQ(q.AddedTagBytes[0], 0);
       }},
      {"ResetWorldObjectsAnd(0) frees objects, trees and lights but keeps the texture slots",
       [](QOR& q) { q.ResetWorldObjectsAnd(0); },
       [](Populated& p) {
         QOR& q = *p.q;
         EXPECT_EQ(q.nbWorldObjects + q.nbAddedObjects + q.nbLights + q.nbVegetals, 0);
         EXPECT_FALSE(q.VegetalData[1] || q.Impostors[5]);
         EXPECT_TRUE(q.Textures[2].used && q.Textures[2].png);
       }},
      {"ResetWorldObjectsAnd keeps the lights once when the load asked for it",
       [](QOR& q) {
         q.KeepLightsOnce = 1;
         q.ResetWorldObjectsAnd(1);
       },
       [](Populated& p) {
         QOR& q = *p.q;
         EXPECT_EQ(q.nbLights, 4);
         EXPECT_EQ(q.KeepLightsOnce, 0);
         EXPECT_FALSE(q.Textures[2].used || q.Textures[2].pixels);
       }},
      {"rawTextureMode 1 keeps texture and bump pixels through the reset",
       [](QOR& q) {
         q.RawTextureMode = 1;
         q.ResetWorldObjectsAndTextures();
       },
       [](Populated& p) {
         QOR& q = *p.q;
         EXPECT_FALSE(q.Textures[2].used);
         EXPECT_FALSE(q.Textures[2].png);
         EXPECT_TRUE(q.Textures[2].pixels);
         EXPECT_TRUE(q.BumpTextures[2].pixels);
         q.RawTextureMode = 0;
         free(q.Textures[2].pixels);
         free(q.BumpTextures[2].pixels);
         q.Textures[2].pixels = q.BumpTextures[2].pixels = nullptr;
       }},
      {"rawTextureMode 555 frees texture pixels and keeps bump pixels",
       [](QOR& q) {
         q.RawTextureMode = 555;
         q.ResetWorldObjectsAndTextures();
       },
       [](Populated& p) {
         QOR& q = *p.q;
         EXPECT_FALSE(q.Textures[2].pixels);
         EXPECT_TRUE(q.BumpTextures[2].pixels);
         q.RawTextureMode = 0;
         free(q.BumpTextures[2].pixels);
         q.BumpTextures[2].pixels = nullptr;
       }},
      {"FreeTexture releases a slot and its bump slot",
       [](QOR& q) { q.FreeTexture(2); },
       [](Populated& p) {
         QOR& q = *p.q;
         EXPECT_FALSE(q.Textures[2].used || q.Textures[2].pixels || q.Textures[2].png);
         EXPECT_FALSE(q.BumpTextures[2].used || q.BumpTextures[2].pixels);
         q.FreeTexture(-1);
         q.FreeTexture(QOR_TEXTURE_SLOTS);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Populated p;
    c.act(*p.q);
    c.check(p);
  }
}

TEST(Lifecycle, TextureSlotLookupStaysInTheTable) {
  auto q = std::make_unique<QOR>();
  EXPECT_EQ(q->GetIndexTextureNotUsed(), 0);
  for (InfoTexture& t : q->Textures) t.used = 1;
  EXPECT_EQ(q->GetIndexTextureNotUsed(), -1);
  q->Textures[447].used = 0;
  EXPECT_EQ(q->GetIndexTextureNotUsed(), 447);
  for (InfoTexture& t : q->Textures) t.used = 0;
}

// A swapped tree comes back with the placement of the start, and the mesh
// and its drawing buffer go back to the first bone.
TEST(Lifecycle, TreeSnapshotRestoresIdentityWeights) {
  auto q = std::make_unique<QOR>();
  q->RenderApi = nullptr;
  CObject3D* o = mesh(2);
  o->Coo = {1, 2, 3};
  o->Vertices[1].Diffuse = {0.2f, 0.8f, 0, 0};
  q->WorldObjects[0] = o;
  q->nbWorldObjects = 1;
  CVertexBuffer* vb = new CVertexBuffer();
  vb->nVertices = 2;
  vb->Weights = (float*)calloc(8, sizeof(float));
  vb->Skin = (float*)calloc(8, sizeof(float));
  vb->Bones = (uint8_t*)malloc(8);
  memset(vb->Bones, 3, 8);
  q->WorldVB[0] = vb;
  CTree* start = reinterpret_cast<CTree*>(0x1000);  // trees are only carried here
  q->WorldTrees[0] = start;
  q->StartTreePropsDuplicates();
  o->Coo = {9, 9, 9};
  q->WorldTrees[0] = reinterpret_cast<CTree*>(0x2000);
  q->ResetTreePropsDuplicates();
  EXPECT_EQ(q->WorldTrees[0], start);
  EXPECT_EQ(o->Coo.y, 2);
  EXPECT_EQ(o->Vertices[1].Diffuse.r, 1);
  EXPECT_EQ(o->Vertices[1].Diffuse.g, 0);
  EXPECT_EQ(vb->Weights[4], 1);
  EXPECT_EQ(vb->Weights[5], 0);
  EXPECT_EQ(vb->Bones[5], 0);
  q->WorldTrees[0] = nullptr;
  q->Clean();
}

// A reset of the lights switches off the render API's lights it counted,
// so a later, smaller scene does not inherit them; a secondary scene leaves
// the API's lights alone.
TEST(Lifecycle, LightResetSwitchesTheApiLightsOff) {
  C3DAPIBASE api;
  for (int secondary : {0, 1}) {
    auto q = std::make_unique<QOR>();
    q->RenderApi = &api;
    q->IsSecondary = secondary;
    for (int i = 0; i < 5; i++) {
      api.SetLightPoint(i, {0, 0, 0}, 1, 1, 1, 1, 10);
      api.EnableLight(i);
    }
    api.LightCount = 5;
    q->nbLights = 5;
    scene_clean(*q, 1, 1, 1, 1, 0);
    EXPECT_EQ(q->nbLights, 0);
    EXPECT_EQ(api.LightCount, secondary ? 5 : 0);
    for (int i = 0; i < 5; i++) EXPECT_EQ(api.Lights[i].Enabled, secondary) << i;
    q->RenderApi = nullptr;
  }
}

// A scene destroyed without a reset releases its buffers once each: a
// buffer two added objects share, the edge buffer a duplicate borrows, a
// world buffer that doubles as its second buffer, and the morph and
// diffuse buffers. ASan reports a double release or a leak.
TEST(Lifecycle, DestructionReleasesSharedBuffersOnce) {
  auto q = std::make_unique<QOR>();
  q->RenderApi = nullptr;
  CVertexBuffer* shared = new CVertexBuffer();
  CVertexBuffer* edges = new CVertexBuffer();
  q->AddedVB[0] = q->AddedVB[1] = shared;
  q->AddedEdgeVB[0] = q->AddedEdgeVB[2] = edges;
  q->AddedInstanceOf[2] = 0;
  q->AddedMorphVB[1] = new CVertexBuffer();
  q->AddedDiffuseVB[2] = new CVertexBuffer();
  q->nbAddedObjects = 3;
  q->WorldVB[0] = q->WorldShadowVB[0] = new CVertexBuffer();
  q->WorldMorphVB[0] = new CVertexBuffer();
  q->nbWorldObjects = 1;
  q.reset();
}

// The scene's workers are joined before its tables go: the wait blocks
// until a sorter hands back the buffer of an added object, and the
// sorter's last write happens before the wait returns.
TEST(Lifecycle, JoinWorkersWaitsForBufferSorters) {
  auto q = std::make_unique<QOR>();
  q->RenderApi = nullptr;
  CVertexBuffer* vb = new CVertexBuffer();
  q->AddedMorphVB[1] = vb;
  q->nbAddedObjects = 2;
  vb->BeginSort();
  std::atomic<bool> handed_back{false};
  std::thread sorter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    handed_back = true;
    vb->EndSort();
  });
  q->JoinWorkers();
  EXPECT_TRUE(handed_back);
  EXPECT_GE(vb->SortState.load(), 0);
  sorter.join();
}
namespace {

// The script's stop deletes the scene's physics environments; a body they
// listed forgets its world, so deleting it later touches no freed world.
TEST(Lifecycle, StopFreesPhysicEnvironments) {
  auto q = std::make_unique<QOR>();
  auto body = std::make_unique<CPhysicBody>();
  q->PhysicEnvironments[3] = new CPhysic();
  q->PhysicEnvironments[3]->addTemporary(body.get());
  FreePhysicEnvironments(*q);
  EXPECT_EQ(q->PhysicEnvironments[3], nullptr);
  EXPECT_EQ(body->world, nullptr);
}

}  // namespace
