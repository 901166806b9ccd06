#include "scene/classQOR.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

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
  EXPECT_GT(s->LZBatch, 1);
  EXPECT_NE(s->LightingScratch, nullptr);
  EXPECT_FLOAT_EQ(s->ShadowSqrtTable[255], 50.0f);
  float n = std::sqrt(1.2f * 1.2f + 1 + 1.3f * 1.3f);
  EXPECT_FLOAT_EQ(s->SunDirection.x, 1.2f / n);
  EXPECT_FLOAT_EQ(s->SunDirection.z, -1.3f / n);
  EXPECT_FLOAT_EQ(s->InteriorColor.x, 0.1f);
  EXPECT_EQ(s->InsideFiles.count, 0);
  EXPECT_EQ(s->TextBuffers[0], nullptr);
  EXPECT_EQ(ActualScene, &Scene);
}
