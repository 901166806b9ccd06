#include "scene/classQOR.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>

TEST(SceneRecord, ConstructionDefaults) {
  auto s = std::make_unique<QOR>();
  EXPECT_EQ(s->SelectedObject, -1);
  EXPECT_EQ(s->LastSelectedObject, -1);
  EXPECT_EQ(s->nbClones, 0);
  for (int i : {0, 8191, QOR_MAX_CLONES - 1}) {
    EXPECT_EQ(s->Clones[i].scale.x, 1.0f);
    EXPECT_EQ(s->Clones[i].scale.z, 1.0f);
    EXPECT_EQ(s->Clones[i].object, -1);
    EXPECT_EQ(s->Clones[i].occlusionMultiplier, -1.0f);
    EXPECT_EQ(s->Clones[i].height, 1.5f);
  }
  EXPECT_EQ(s->ZFar, 10000.0f);
  EXPECT_EQ(s->OrbitAngleY, -512);
  EXPECT_EQ(s->OrbitDistance, 500000.0f);
  EXPECT_EQ(s->AddedObjectKinds[100], 6);
  EXPECT_EQ(s->LightSoftShadow[3], 0.042f);
  EXPECT_EQ(s->SceneValueF[2], 15);
  EXPECT_EQ(s->SettingsExtension, 1);
  EXPECT_EQ(s->Textures[7].opacity, 100);
  EXPECT_EQ(s->Textures[7].colour, QOR_NO_TEXTURE_COLOR);
  EXPECT_EQ(s->Lights[5].CastsShadow, 1);
  EXPECT_EQ(s->AddedPhysicEnv[9], -666);
  EXPECT_EQ(s->PointCloudTexture, 1029);
  EXPECT_EQ(s->LZBatch, 0);                // measured when a load starts
  EXPECT_EQ(s->LightingScratch, nullptr);  // allocated when first used
  EXPECT_FLOAT_EQ(s->ShadowSqrtTable[255], 50.0f);
  float n = std::sqrt(1.2f * 1.2f + 1 + 1.3f * 1.3f);
  EXPECT_FLOAT_EQ(s->SunDirection.x, 1.2f / n);
  EXPECT_FLOAT_EQ(s->SunDirection.z, -1.3f / n);
  EXPECT_FLOAT_EQ(s->InteriorColor.x, 0.1f);
  EXPECT_EQ(s->InsideFiles.count, 0);
  EXPECT_EQ(s->TextBuffers[0], nullptr);
  EXPECT_EQ(ActualScene, &Scene);
}

// A scene made on storage that is not zero (placed there, not from operator
// new) writes its zero tables itself, so it starts as a scene from new does.
TEST(SceneRecord, AScenePlacedOnDirtyStorageStartsAsOneFromNew) {
  auto fresh = std::make_unique<QOR>();
  const size_t bytes = (sizeof(QOR) + alignof(QOR) - 1) / alignof(QOR) * alignof(QOR);
  void* block = std::aligned_alloc(alignof(QOR), bytes);
  ASSERT_NE(block, nullptr);
  std::memset(block, 0xA5, bytes);
  QOR* placed = ::new (block) QOR;
  auto same = [&](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  EXPECT_TRUE(same(placed->WorldObjects, fresh->WorldObjects));
  EXPECT_TRUE(same(placed->WorldTrees, fresh->WorldTrees));
  EXPECT_TRUE(same(placed->WorldLinks, fresh->WorldLinks));
  EXPECT_TRUE(same(placed->LightLists, fresh->LightLists));
  EXPECT_TRUE(same(placed->WorldLightPairs, fresh->WorldLightPairs));
  EXPECT_TRUE(same(placed->AddedRecords, fresh->AddedRecords));
  EXPECT_TRUE(same(placed->VegetalPositions, fresh->VegetalPositions));
  EXPECT_TRUE(same(placed->WorldBufferWords, fresh->WorldBufferWords));
  EXPECT_TRUE(same(placed->AddedInstanceOf, fresh->AddedInstanceOf));
  EXPECT_TRUE(same(placed->AddedPhysicEnv, fresh->AddedPhysicEnv));
  EXPECT_TRUE(same(placed->Lights, fresh->Lights));
  EXPECT_TRUE(same(placed->Lightmaps, fresh->Lightmaps));
  EXPECT_TRUE(same(placed->Textures, fresh->Textures));
  EXPECT_TRUE(same(placed->BumpTextures, fresh->BumpTextures));
  EXPECT_TRUE(same(placed->AddedObjectKinds, fresh->AddedObjectKinds));
  EXPECT_TRUE(same(placed->DeferredJobs, fresh->DeferredJobs));
  EXPECT_TRUE(same(placed->KeptLightmapUpload, fresh->KeptLightmapUpload));
  EXPECT_TRUE(same(placed->SaveRequest, fresh->SaveRequest));
  EXPECT_TRUE(same(placed->LoadNote, fresh->LoadNote));
  EXPECT_TRUE(same(placed->SlotUploadPending, fresh->SlotUploadPending));
  EXPECT_TRUE(same(placed->DynamicDetailRecords, fresh->DynamicDetailRecords));
  EXPECT_EQ(placed->Frame, nullptr);
  EXPECT_EQ(placed->LightingScratch, nullptr);
  EXPECT_EQ(fresh->WorldLightPairs[8191][5].light, 0);
  EXPECT_EQ(fresh->WorldObjects[4000], nullptr);
  for (QOR* s : {placed, fresh.get()}) {
    EXPECT_EQ(s->Clones[QOR_MAX_CLONES - 1].object, -1);
    EXPECT_EQ(s->Clones[QOR_MAX_CLONES - 1].visible, 1);
    EXPECT_EQ(s->AttachedLights[QOR_MAX_OBJECTS - 1][1].attenuation, -1.0f);
    EXPECT_EQ(s->AttachedLights[QOR_MAX_OBJECTS - 1][1].shadowTexture, 1023);
  }
  // The tables whose zero bytes are their defaults read those defaults on
  // every kind of storage, the static scene's included (its last records
  // are left alone by the other tests).
  for (QOR* s : {placed, fresh.get(), &Scene}) {
    const LightRecord& l = s->Lights[QOR_MAX_LIGHTS - 1];
    EXPECT_EQ(l.CastsShadow, 1);
    EXPECT_EQ(l.Enabled, 0);
    EXPECT_EQ(l.Range, 0.0f);
    EXPECT_EQ(s->AddedInstanceOf[QOR_MAX_OBJECTS - 1], -1);
    EXPECT_EQ(s->AddedPhysicEnv[QOR_MAX_OBJECTS - 1], -666);
    EXPECT_EQ(s->Lightmaps[QOR_MAX_LIGHTMAPS - 1].factor, 4);
    EXPECT_EQ(s->Lightmaps[QOR_MAX_LIGHTMAPS - 1].pixels, nullptr);
    for (const InfoTexture& t : {s->Textures[QOR_TEXTURE_SLOTS - 1], s->BumpTextures[QOR_TEXTURE_SLOTS - 1]}) {
      EXPECT_EQ(t.used, 0);
      EXPECT_EQ(t.opacity, 100);
      EXPECT_EQ(t.fullDetail, 1);
      EXPECT_EQ(t.colour, QOR_NO_TEXTURE_COLOR);
    }
    EXPECT_EQ(s->AddedObjectKinds[QOR_MAX_OBJECTS - 1], 6);
    EXPECT_EQ(s->DeferredJobs[QOR_TEXTURE_SLOTS - 1].state.load(), -1);
    EXPECT_EQ(s->DeferredLoadFlags, -1);
    EXPECT_EQ(s->DeferredThreadLimit, 1);
    EXPECT_EQ(s->BumpMappingEnabled, 1);
  }
  placed->AddedPhysicEnv[3] = 0;
  placed->Lights[2].CastsShadow = 0;
  EXPECT_EQ(placed->AddedPhysicEnv[3], 0);
  EXPECT_EQ(placed->AddedPhysicEnv[4], -666);
  EXPECT_EQ(placed->Lights[2].CastsShadow, 0);
  EXPECT_EQ(placed->Lights[3].CastsShadow, 1);
  placed->~QOR();
  std::free(block);
}

namespace {

std::atomic<int> records_built{0};
struct CountedRecord {
  int value = 7;
  CountedRecord() { records_built.fetch_add(1); }
};

}  // namespace

// Threads reaching the same records together see them built once, with
// their defaults; a record written keeps its value.
TEST(SceneRecord, LazyRecordsAreBuiltOnceWhenThreadsReachThemTogether) {
  records_built = 0;
  auto table = std::make_unique<LazyRecords<CountedRecord, 100, 16>>();
  EXPECT_EQ(records_built.load(), 0);
  EXPECT_EQ((*table)[20].value, 7);
  EXPECT_EQ(records_built.load(), 16);  // only the block of record 20
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; t++)
    threads.emplace_back([&] {
      for (int i = 0; i < 100; i++)
        if ((*table)[i].value != 7) wrong++;
    });
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(records_built.load(), 100);  // every block once, the last one short
  (*table)[99].value = 9;
  EXPECT_EQ((*table)[99].value, 9);
  int visited = 0;
  table->each_built([&](CountedRecord&) { visited++; });
  EXPECT_EQ(visited, 100);
}

// A reset of the clone table resets the clones reached so far and has the
// others built reset: every clone reads as reset, and the blocks never
// reached stay unbuilt until used.
TEST(SceneRecord, ResetClonesReachesEveryCloneWithoutBuildingThemAll) {
  auto q = std::make_unique<QOR>();
  q->Clones[3].shadow = 0;
  q->Clones[3].effect = 5;
  q->Clones[3].tag = 42;  // what the last draw computed stays
  q->resetClones();
  int built = 0;
  q->Clones.each_built([&](QORClone&) { built++; });
  EXPECT_EQ(built, 16);  // the block of clone 3 only
  for (int i : {3, 4, 17, 5000, QOR_MAX_CLONES - 1}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(q->Clones[i].shadow, 1);
    EXPECT_EQ(q->Clones[i].drawEnviro, 1);
    EXPECT_EQ(q->Clones[i].effect, -1);
    EXPECT_EQ(q->Clones[i].shadowEffect, -1);
  }
  EXPECT_EQ(q->Clones[3].tag, 42);
  q->Clones[17].effect = 2;
  q->resetClones();
  EXPECT_EQ(q->Clones[17].effect, -1);
}
