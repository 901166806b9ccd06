// Shader contexts through their registry rows: the field, slot entry and
// marker each setter writes, clearing and resetting, material carriers,
// shader references, the settings rows, the refusal of bad numbers and
// empty slots, and freeing a slot that contexts and references still name.
#include <gtest/gtest.h>

#include "mesh/object3d.h"
#include "render/api/vertexbuffer.h"
#include "scene/builtins/builtins.h"
#include "render/api/api.h"
#include "scene/classQOR.h"
#include "scene/draw/draw_frame.h"
#include "scene/scene_run.h"
#include "scene/effect_contexts.h"
#include "scene/release_steps.h"
#include "scene/script_effects.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/scene/builtins/own_scene.h"

namespace {

using builtin_test::Args;
using builtin_test::call;

class Contexts : public builtin_test::OwnScene {
 protected:
  void SetUp() override {
    OwnScene::SetUp();
    for (int n : {2, 3, 7}) scene->LightEffects[n] = new CVertexBuffer();
    add_world(new CObject3D());
    add_added(new CObject3D());
  }
  void TearDown() override {
    ScriptEffectsFreeAll(scene.get());
    for (CObject3D*& m : scene->MaterialObjects) ReleaseSceneMesh(m);
    OwnScene::TearDown();
  }
  CVertexBuffer* slot(int n) { return scene->LightEffects[n]; }
};

TEST_F(Contexts, EachSetterWritesItsFieldSlotAndMarker) {
  struct Case {
    const char* pass;
    CVertexBuffer* CObject3D::*field;
    int index, kind;
  } cases[] = {
      {"Ambient", &CObject3D::AmbientContext, CONTEXT_AMBIENT, 1},
      {"Light", &CObject3D::LightContext, CONTEXT_LIGHT, 1},
      {"LightSpotMapping", &CObject3D::SpotMappingContext, CONTEXT_SPOT_MAPPING, 1},
      {"Daylight", &CObject3D::DaylightContext, CONTEXT_DAYLIGHT, 1},
      {"LightAndAmbient", &CObject3D::LightAndAmbientContext, CONTEXT_LIGHT_AND_AMBIENT, 3},
      {"LightShadowOne", &CObject3D::ShadowOneContext, CONTEXT_SHADOW_ONE, 2},
      {"LightShadowFourty", &CObject3D::ShadowFourtyContext, CONTEXT_SHADOW_FOURTY, 1},
      {"LightShadowSpotlight", &CObject3D::ShadowSpotlightContext, CONTEXT_SHADOW_SPOTLIGHT, 1},
      {"LightShadowSpot", &CObject3D::ShadowSpotContext, CONTEXT_SHADOW_SPOT, 1},
  };
  for (const Case& c : cases)
    for (const char* target : {"World", "Added", "Material"}) {
      const std::string row = std::string("set") + target + "ShaderContext" + c.pass;
      const int n = target[0] == 'M' ? 5 : 0;
      slot(3)->ContextKind = -1;
      ASSERT_EQ(call(row.c_str(), Args().i(n).i(3)), 0) << row;
      CObject3D* o = target[0] == 'W' ? scene->WorldObjects[0] : target[0] == 'A' ? scene->AddedObjects[0]
                                                                                  : scene->MaterialObjects[5];
      ASSERT_NE(o, nullptr) << row;  // the first material context made the carrier
      EXPECT_EQ(o->*c.field, slot(3)) << row;
      EXPECT_EQ(o->ContextSlots[c.index], 3) << row;
      EXPECT_EQ(slot(3)->ContextKind, c.kind) << row;
      // A negative slot clears the context.
      ASSERT_EQ(call(row.c_str(), Args().i(n).i(-1)), 0) << row;
      EXPECT_EQ(o->*c.field, nullptr) << row;
      EXPECT_EQ(o->ContextSlots[c.index], -1) << row;
    }
}

TEST_F(Contexts, DepthAndEdgesContexts) {
  CObject3D* a = scene->AddedObjects[0];
  slot(2)->ContextKind = -1;
  ASSERT_EQ(call("setAddedShaderContextZBuffer", Args().i(0).i(2)), 0);
  ASSERT_EQ(call("setAddedShaderContextZBufferMapping", Args().i(0).i(2)), 0);
  ASSERT_EQ(call("setAddedShaderContextEdgesDG", Args().i(0).i(7)), 0);
  EXPECT_EQ(slot(2)->ContextKind, -1);  // objects' depth contexts leave the marker
  // -1 clears the depth-with-mapping context alone.
  ASSERT_EQ(call("setAddedShaderContextZBufferMapping", Args().i(0).i(-1)), 0);
  EXPECT_EQ(a->ZBufferMappingContext, nullptr);
  EXPECT_EQ(a->ZBufferContext, slot(2));
  EXPECT_EQ(a->EdgesDGContext, slot(7));
  for (int k = 0; k < CONTEXT_PASSES; k++) EXPECT_EQ(a->ContextSlots[k], -1) << k;
  ASSERT_EQ(call("setWorldShaderContextZBufferMapping", Args().i(0).i(2)), 0);
  EXPECT_EQ(scene->WorldObjects[0]->ZBufferMappingContext, slot(2));
  ASSERT_EQ(call("setMaterialShaderContextZBuffer", Args().i(9).i(7)), 0);
  EXPECT_EQ(scene->MaterialObjects[9]->ZBufferContext, slot(7));
  EXPECT_EQ(slot(7)->ContextKind, 77);
  ASSERT_EQ(call("setMaterialShaderContextEdgesDG", Args().i(9).i(2)), 0);
  ASSERT_EQ(call("setMaterialShaderContextZBufferMapping", Args().i(9).i(2)), 0);
  EXPECT_EQ(scene->MaterialObjects[9]->EdgesDGContext, slot(2));
  EXPECT_EQ(slot(2)->ContextKind, 77);

  // The material reset keeps depth and edges; the object resets clear all.
  ASSERT_EQ(call("setMaterialShaderContextLight", Args().i(9).i(3)), 0);
  EXPECT_EQ(call("resetMaterialShaderContext", Args().i(9)), 0);
  EXPECT_EQ(scene->MaterialObjects[9]->LightContext, nullptr);
  EXPECT_EQ(scene->MaterialObjects[9]->ContextSlots[CONTEXT_LIGHT], -1);
  EXPECT_EQ(scene->MaterialObjects[9]->ZBufferContext, slot(7));
  EXPECT_EQ(call("resetMaterialShaderContext", Args().i(10)), -1);  // never had a carrier
  EXPECT_EQ(scene->MaterialObjects[10], nullptr);
  ASSERT_EQ(call("setAddedShaderContextDaylight", Args().i(0).i(3)), 0);
  EXPECT_EQ(call("resetAddedShaderContext", Args().i(0)), 0);
  EXPECT_EQ(a->DaylightContext, nullptr);
  EXPECT_EQ(a->ZBufferContext, nullptr);
  EXPECT_EQ(a->EdgesDGContext, nullptr);
}

TEST_F(Contexts, AmbientSkippedThenBack) {
  CObject3D* w = scene->WorldObjects[0];
  ASSERT_EQ(call("setWorldShaderContextAmbient", Args().i(0).i(2)), 0);
  ASSERT_EQ(call("setWorldShaderContextAmbientNull", Args().i(0)), 0);
  EXPECT_EQ(w->AmbientContext, nullptr);
  EXPECT_EQ(w->ContextSlots[CONTEXT_AMBIENT], 666);
  ASSERT_EQ(call("setWorldShaderContextAmbient", Args().i(0).i(3)), 0);
  EXPECT_EQ(w->AmbientContext, slot(3));
  EXPECT_EQ(w->ContextSlots[CONTEXT_AMBIENT], 3);
  ASSERT_EQ(call("setAddedShaderContextAmbientNull", Args().i(0)), 0);
  EXPECT_EQ(scene->AddedObjects[0]->ContextSlots[CONTEXT_AMBIENT], 666);
}

TEST_F(Contexts, VectorsReferencesAndSettings) {
  ASSERT_EQ(call("setWorldVSParam", Args().i(0).f(1).f(2).f(3).f(4)), 0);
  ASSERT_EQ(call("setAddedPSParam", Args().i(0).f(5).f(6).f(7).f(8)), 0);
  EXPECT_EQ(scene->WorldObjects[0]->VSParams.w, 4.0f);
  EXPECT_EQ(scene->AddedObjects[0]->PSParams.x, 5.0f);

  CVertexBuffer builtin;
  scene->Effects[12] = scene->EffectBackups[12] = &builtin;
  ASSERT_EQ(call("setShaderReference", Args().i(12).i(7)), 0);
  EXPECT_EQ(scene->Effects[12], slot(7));
  EXPECT_EQ(scene->ShaderReferenceSlots[12], 7);
  ASSERT_EQ(call("restoreShaderReference", Args().i(12)), 0);
  EXPECT_EQ(scene->Effects[12], &builtin);
  EXPECT_EQ(scene->ShaderReferenceSlots[12], 7);  // left as it was
  scene->RestoreShaders();
  EXPECT_EQ(scene->ShaderReferenceSlots[12], -1);
  scene->Effects[12] = scene->EffectBackups[12] = nullptr;

  EXPECT_EQ(call("getShadowMapOne", Args()), -1);
  EXPECT_EQ(call("getShadowMapFourty", Args()), -1);
  scene->ShadowMapSizeFourty = 1024;
  EXPECT_EQ(call("getShadowMapFourty", Args()), 1024);
  ASSERT_EQ(call("setShadowMapSizeVarName", Args().t("SIZE")), 0);
  EXPECT_STREQ(scene->ShadowMapSizeVarName, "SIZE");
  const std::string long_name(200, 'x');
  EXPECT_EQ(call("setShadowMapSizeVarName", Args().t(long_name.c_str())), -1);
  EXPECT_STREQ(scene->ShadowMapSizeVarName, "SIZE");
  EXPECT_EQ(call("sameShaderForLOD", Args().i(5)), 0);
  EXPECT_EQ(scene->SameShaderForLOD, 1);
  EXPECT_EQ(call("sameShaderForLOD", Args().i(0)), 0);
  EXPECT_EQ(scene->SameShaderForLOD, 0);
}

// Bad object, material, slot and reference numbers and empty slots answer
// -1 and change nothing (no carrier is made either).
TEST_F(Contexts, BadNumbersChangeNothing) {
  struct Case {
    const char* row;
    Args args;
  } cases[] = {
      {"setWorldShaderContextLight", Args().i(1).i(3)},      {"setWorldShaderContextLight", Args().i(-1).i(3)},
      {"setWorldShaderContextLight", Args().i(8192).i(3)},   {"setWorldShaderContextLight", Args().i(0).i(64)},
      {"setWorldShaderContextLight", Args().i(0).i(5)},      // empty slot
      {"setAddedShaderContextLight", Args().i(3).i(-1)},     {"setMaterialShaderContextLight", Args().i(4096).i(3)},
      {"setMaterialShaderContextLight", Args().i(-1).i(3)},  {"setMaterialShaderContextLight", Args().i(8).i(5)},
      {"setMaterialShaderContextZBuffer", Args().i(8).i(99)}, {"setWorldShaderContextZBuffer", Args().i(4).i(2)},
      {"setAddedShaderContextEdgesDG", Args().i(0).i(40)},   {"setWorldShaderContextAmbientNull", Args().i(9)},
      {"resetWorldShaderContext", Args().i(-3)},             {"resetMaterialShaderContext", Args().i(5000)},
      {"setWorldVSParam", Args().i(2).f(1).f(1).f(1).f(1)},  {"setShaderReference", Args().i(128).i(3)},
      {"setShaderReference", Args().i(-1).i(3)},             {"setShaderReference", Args().i(3).i(5)},
      {"restoreShaderReference", Args().i(128)},
  };
  void* effects[QOR_REPLACEABLE_EFFECTS];
  for (int r = 0; r < QOR_REPLACEABLE_EFFECTS; r++) effects[r] = scene->Effects[r];
  for (Case& c : cases) {
    EXPECT_EQ(call(c.row, c.args), -1) << c.row;
    const CObject3D* w = scene->WorldObjects[0];
    EXPECT_EQ(w->LightContext, nullptr) << c.row;
    EXPECT_EQ(w->ContextSlots[CONTEXT_LIGHT], -1) << c.row;
    EXPECT_EQ(w->VSParams.x, 0.0f) << c.row;
    EXPECT_EQ(scene->MaterialObjects[8], nullptr) << c.row;
    for (int r = 0; r < QOR_REPLACEABLE_EFFECTS; r++) ASSERT_EQ(scene->Effects[r], effects[r]) << c.row;
  }
  // A negative slot on a material that has no carrier clears nothing and
  // makes none.
  EXPECT_EQ(call("setMaterialShaderContextLight", Args().i(8).i(-1)), 0);
  EXPECT_EQ(scene->MaterialObjects[8], nullptr);
}

// Freeing a slot clears every context and reference that names it (ASan
// sees any use after the release).
TEST_F(Contexts, FreedSlotLeavesNoUsers) {
  CVertexBuffer builtin;
  scene->Effects[4] = scene->EffectBackups[4] = &builtin;
  ASSERT_EQ(call("setWorldShaderContextLightShadowOne", Args().i(0).i(3)), 0);
  ASSERT_EQ(call("setAddedShaderContextZBuffer", Args().i(0).i(3)), 0);
  ASSERT_EQ(call("setMaterialShaderContextDaylight", Args().i(6).i(3)), 0);
  ASSERT_EQ(call("setAddedShaderContextLight", Args().i(0).i(7)), 0);
  ASSERT_EQ(call("setShaderReference", Args().i(4).i(3)), 0);
  ASSERT_TRUE(ScriptEffectFree(scene.get(), 3));
  EXPECT_EQ(scene->WorldObjects[0]->ShadowOneContext, nullptr);
  EXPECT_EQ(scene->WorldObjects[0]->ContextSlots[CONTEXT_SHADOW_ONE], -1);
  EXPECT_EQ(scene->AddedObjects[0]->ZBufferContext, nullptr);
  EXPECT_EQ(scene->MaterialObjects[6]->DaylightContext, nullptr);
  EXPECT_EQ(scene->AddedObjects[0]->LightContext, slot(7));  // another slot's context stays
  EXPECT_EQ(scene->Effects[4], &builtin);
  EXPECT_EQ(scene->ShaderReferenceSlots[4], -1);
  scene->Effects[4] = scene->EffectBackups[4] = nullptr;
}

// The screen aspect kept as the water passes' aspect, the quad flip switch,
// the blur of reflection planes and the reflection pass's switches.
TEST_F(Contexts, AspectFlipBlurAndReflectionSwitches) {
  const int keep_x = RENDERX, keep_y = RENDERY;
  RENDERX = 2 * Render.GetWidth(), RENDERY = Render.GetHeight() / 2;
  scene->AspectVector.z = 3.5f;
  EXPECT_EQ(call("setAspect", Args().i(64).t("ASPECT")), -1);
  EXPECT_EQ(DrawFrameOf(*scene).waterAspect.x, 1.0f);
  EXPECT_EQ(call("setAspect", Args().i(3).t("ASPECT")), 0);
  const CVector a = DrawFrameOf(*scene).waterAspect;
  EXPECT_FLOAT_EQ(a.x, 2.0f);
  EXPECT_FLOAT_EQ(a.y, (float)(Render.GetHeight() / 2) / (float)Render.GetHeight());
  EXPECT_EQ(a.z, 3.5f);
  RENDERX = keep_x, RENDERY = keep_y;

  EXPECT_EQ(call("setQuadFlip", Args().i(0)), 0);
  EXPECT_EQ(Render.QuadFlip, 1);
  EXPECT_EQ(call("setQuadFlip", Args().i(4)), 0);
  EXPECT_EQ(Render.QuadFlip, 0);

  CObject3D* w = scene->WorldObjects[0];
  w->nPlanes = 3;
  EXPECT_EQ(call("setReflectionParameterAll", Args().i(0).i(4).f(0.25f)), 0);
  for (int p = 0; p < 6; p++) {
    EXPECT_EQ(w->PlaneBlurCount[p], p < 3 ? 4 : 0) << p;
    EXPECT_EQ(w->PlaneBlurStep[p], p < 3 ? 0.25f : 0.0f) << p;
  }
  EXPECT_EQ(call("setReflectionParameter", Args().i(0).i(5).i(2).f(0.5f)), 0);
  EXPECT_EQ(w->PlaneBlurCount[5], 2);
  for (Args bad : {Args().i(0).i(6).i(2).f(0.5f), Args().i(0).i(-1).i(2).f(0.5f), Args().i(1).i(0).i(2).f(0.5f)})
    EXPECT_EQ(call("setReflectionParameter", bad), -1);
  EXPECT_EQ(call("setReflectionParameterAll", Args().i(7).i(1).f(1)), -1);
  EXPECT_EQ(w->PlaneBlurCount[0], 4);

  EXPECT_EQ(call("setupDrawReflectionsDynamicLights", Args().i(1)), 0);
  EXPECT_EQ(call("setupDrawReflectionsSecondaries", Args().i(2)), 0);
  EXPECT_EQ(call("setupDrawReflectionsClones", Args().i(3)), 0);
  EXPECT_EQ(scene->ReflectionDrawDynamicLights, 1);
  EXPECT_EQ(scene->ReflectionDrawSecondaries, 2);
  EXPECT_EQ(scene->ReflectionDrawClones, 3);
}

}  // namespace
