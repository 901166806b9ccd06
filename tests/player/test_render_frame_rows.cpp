// The frame and render-target rows of scripts on the player's engine: a
// frame the script closes and opens again in order only, misordered calls
// answering -1 with the frame state kept, the nesting of render targets
// with its refusal past the saved depth, the way back to the screen, and
// the progress bars installed on the running function.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "tests/player/player_gl.h"
#include "player/prog.h"
#include "player/render.h"
#include "render/api/api.h"
#include "scene/builtins/builtins.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "scene/secondary_scenes.h"
#include "script/compiler/program.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/support/support.h"

namespace {

using builtin_test::Args;
using builtin_test::call;

class RenderFrameRows : public testing::Test {
 protected:
  static void SetUpTestSuite() { PlayerBuiltinsInstall(); }
  void SetUp() override {
    if (!player_test::engine_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
    RenderingClosed = 0;
    RenderTargetsForget();
  }
  void TearDown() override {
    RenderingClosed = 0;
    RenderTargetsForget();
    Render.SetParams(PARAM_TARGET, API_SCREEN_TARGET);
  }
};

TEST_F(RenderFrameRows, FramesCloseAndOpenInOrderOnly) {
  ASSERT_TRUE(Render.BEGIN());
  EXPECT_EQ(call("renderBEGIN", Args()), -1) << "the frame is open";
  EXPECT_EQ(RenderingClosed, 0);
  EXPECT_EQ(call("renderEND", Args()), 0);
  EXPECT_EQ(RenderingClosed, 1);
  EXPECT_EQ(call("renderEND", Args()), -1) << "no frame to end";
  EXPECT_EQ(call("renderToTexture", Args()), -1) << "no frame to draw into";
  EXPECT_EQ(RenderingClosed, 1);
  EXPECT_EQ(call("renderBEGIN", Args()), 0);
  EXPECT_EQ(RenderingClosed, 0);
  EXPECT_EQ(Render.GetSurfaceActive(), API_SCREEN_TARGET);
  Render.END();
}

TEST_F(RenderFrameRows, RenderTargetsNestToTheSavedDepth) {
  ASSERT_TRUE(Render.BEGIN());
  const int first = API_FIRST_SECONDARY + 1;
  for (int bad : {12, 14, API_FIRST_SECONDARY - 1, API_FIRST_SECONDARY + API_SECONDARY})
    EXPECT_EQ(call("setRenderTarget", Args().i(bad).i(0)), -1) << bad;
  EXPECT_EQ(Render.GetSurfaceActive(), API_SCREEN_TARGET) << "a refused surface changes nothing";
  EXPECT_EQ(call("setRenderTarget", Args().i(first).i(0)), 0);
  EXPECT_EQ(Render.GetSurfaceActive(), first);
  EXPECT_EQ(call("setRenderTargetNoClear", Args().i(first + 1).i(1)), 0);
  EXPECT_EQ(scale_rendertarget, 1);
  EXPECT_EQ(Render.GetSurfaceActive(), first + 1);
  EXPECT_EQ(call("restoreRenderTarget", Args().i(0)), 0);
  EXPECT_EQ(Render.GetSurfaceActive(), first) << "back to the surface the last setRenderTarget left";
  EXPECT_EQ(call("restoreRenderTarget", Args().i(0)), 0);
  EXPECT_EQ(Render.GetSurfaceActive(), API_SCREEN_TARGET);
  EXPECT_EQ(call("restoreRenderTarget", Args().i(0)), 0);
  EXPECT_EQ(Render.GetSurfaceActive(), API_SCREEN_TARGET) << "nothing saved: the screen";
  int accepted = 0;
  while (call("setRenderTarget", Args().i(first).i(0)) == 0 && accepted < 100) accepted++;
  EXPECT_EQ(accepted, 16) << "refused past the saved depth";
  EXPECT_EQ(call("setViewportRenderTarget", Args().i(0).i(0).i(0).i(10)), -1);
  Render.END();
}

// The bars are installed on the function that runs; a custom bar names a
// function of the running program.
TEST_F(RenderFrameRows, ProgressBarsGoToTheRunningFunction) {
  EXPECT_EQ(call("DrawProgress", Args()), -1) << "no function runs";
  Program program;
  Fonction* f = program.CreateFAnnexes("long", 0);
  f->program = &program;
  function_in_execution = f;
  ASSERT_EQ(call("DrawProgress", Args()), 0);
  EXPECT_NE(f->progress, nullptr);
  ProgressCallback builtin = f->progress;
  char name[] = "nothing";
  ASSERT_EQ(call("DrawCustomProgress", Args().t(name)), 0);
  EXPECT_NE(f->progress, builtin);
  function_in_execution = nullptr;
}

// A custom bar redraws only when the fraction passed the last drawn one by
// more than 0.1: 0.05, 0.12, 0.19 give two redraws. A bar function that
// calls the long function again is not re-entered by its statements.
TEST_F(RenderFrameRows, CustomBarsRedrawEveryTenthAndAreNotReentered) {
  Text_script_anim = strdup(
      "int bars;\nint depth;\n"
      "int bar(float x)\n{\n  bars = bars + 1;\n  if (depth < 3)\n  {\n    depth = depth + 1;\n    work();\n  }\n  return 0;\n}\n"
      "int work()\n{\n  int i;\n  i = 0;\n  i = i + 1;\n  return i;\n}\n"
      "int OPEN()\n{\n  return 0;\n}\nint LOOP()\n{\n  return 0;\n}\nint CLOSE()\n{\n  return 0;\n}\n");
  AnimScript(1);
  ASSERT_NE(AnimProg, nullptr);
  Fonction* work = ProgramUserFunction(AnimProg, "work");
  ASSERT_NE(work, nullptr);
  function_in_execution = work;
  char name[] = "bar";
  ASSERT_EQ(call("DrawCustomProgress", Args().t(name)), 0);
  ProgressCallback bar = work->progress;
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(Render.BEGIN());
  for (float x : {0.05f, 0.12f, 0.19f}) bar(x, 10);
  Render.END();
  const int bars = AnimProg->QuelleVariableGlobale("bars");
  ASSERT_GE(bars, 0);
  EXPECT_EQ(AnimProg->globals[bars].value_int, 2);
  function_in_execution = nullptr;
  AnimScript(0);
  free(Text_script_anim);
  Text_script_anim = nullptr;
}

// Every row of the rendering built-ins of this batch is bound by the
// player's install: none stays on its staged callback.
TEST(RenderRowsBound, EveryRowOfTheBatchIsBound) {
  PlayerBuiltinsInstall();
  const char* const names[] = {
    "DrawCustomProgress", "DrawProgress", "ToggleSuperRendu", "activateLOD", "both", "calculateExteriorShadows",
    "clearRender", "clearRenderRGBA", "clearStencil", "clearZBuffer", "distanceShadowsBuiltIn", "drawAdded",
    "drawAddedAnimMatrix", "drawAddedCalculateMatrix", "drawAddedCalculateMatrixSecondary", "drawAddedDraw",
    "drawAddedDrawShadows", "drawAddedExt", "drawAddedGetInterpolant", "drawAddedInterpolateKeys",
    "drawAddedIsEnvMapping", "drawAddedIsGlass", "drawAddedIsMorph", "drawAddedPropMatrix", "drawAddedSet3DText",
    "drawAddedSet3DTextEdges", "drawAddedSetDiffuseWO", "drawAddedSetMatrix", "drawAddedSetMetaball",
    "drawAddedSetPosition", "drawAddedSetPositionV", "drawAddedSetRotation", "drawAddedSetRotationV",
    "drawAddedSetScale", "drawAddedSetScaleV", "drawAddedSetShader", "drawAddedSetShaderPtr", "drawAddedSetVolum",
    "drawAddedSetVoxel", "drawAddedSetWO", "drawAddedSetWOEdges", "drawAddedSetWOEdgesSimple", "drawAddedSetWOTree",
    "drawCloneCalculateMatrix", "drawCloneDraw", "drawCloneEdgesSetWO", "drawCloneGetType", "drawCloneSetShader",
    "drawCloneSetWO", "drawCreateVertexBufferDiffuse", "drawEachEnviro", "drawEnvMappingInLight",
    "drawExteriorReflectionOcclusion", "drawExteriorReflections", "drawFreeVertexBufferDiffuse", "drawLight",
    "drawLightWithRange", "drawMainSceneAddedSetVoxel", "drawMainSceneAddedSetWO", "drawRenderSetExteriorMulti",
    "drawRenderSetLight", "drawRenderSetMulti", "drawRenderSetRef", "drawRenderShadows", "drawRenderShadowsBuiltIn",
    "drawSecondaryAddedEdgesSetWO", "drawSecondaryAddedSetWO", "drawSecondaryCloneEdgesSetWO",
    "drawSecondaryCloneSetWO", "drawSpotLight", "drawSpotLightWithRange", "drawSpotMap", "drawSpotMapWithRange",
    "drawTreeAddEulers", "drawTreeAddTranslate", "drawTreeAnimMatrix", "drawTreeCalculateMatrix", "drawTreeDraw",
    "drawTreeGetEulers", "drawTreeGetPositionPivotBone", "drawTreeGetRotationPivotBone", "drawTreeGetTranslate",
    "drawTreeInterpolateKeys", "drawTreeInterpolateKeysName", "drawTreeInterpolateTwoKeys", "drawTreeOwnerMatrix",
    "drawTreePropMatrix", "drawTreeSetEulers", "drawTreeSetMatrix", "drawTreeSetPosition", "drawTreeSetPositionV",
    "drawTreeSetRotation", "drawTreeSetRotationV", "drawTreeSetScale", "drawTreeSetScaleV", "drawTreeSetShader",
    "drawTreeSetShaderPtr", "drawTreeSetTranslate", "drawTreeSetWO", "drawWorldAnimMatrix",
    "drawWorldCalculateMatrix", "drawWorldDraw", "drawWorldIsMorph", "drawWorldIsTree", "drawWorldPropMatrix",
    "drawWorldSetMatrix", "drawWorldSetPosition", "drawWorldSetPositionV", "drawWorldSetRotation",
    "drawWorldSetRotationV", "drawWorldSetScale", "drawWorldSetScaleV", "drawWorldSetShader",
    "drawWorldSetShaderPtr", "drawWorldSetWO", "drawWorldSetWOTree", "forceShadowMapDistance",
    "frustumMatrixProjection", "fxDrawBubble", "fxDrawBubbleXYZ", "fxDrawChocWave", "fxDrawSmoky",
    "getAddedScriptTag", "getAmbient", "getAmbientSecond", "getBSPDayLight", "getBSPLight", "getCamera",
    "getCameraBasic", "getCameraIntrinsics", "getDayLightColor", "getDayLightVector", "getDaylightDistance",
    "getDynamicLightAttenuation", "getDynamicLightColor", "getDynamicLightPosition", "getDynamicLightWorldPosition",
    "getLightAttenuation", "getLightCloser", "getLightColor", "getLightExterior", "getLightPosition",
    "getLightRange", "getMatrixAnimAdded", "getNumberLights", "getRenderTargetFourty",
    "getRenderTargetFourtyCenter", "getSecondDynamicLightAttenuation", "getSecondDynamicLightColor",
    "getSecondDynamicLightPosition", "getSecondDynamicLightWorldPosition", "getSecondLightCloser", "getTarget",
    "getTargetBasic", "getUnderwaterColor", "getVRDecal", "getVREye", "getVRHandEulers", "getVRHandMatrix",
    "getVRHandMatrixOrientation", "getVRHandsInfos", "getVRHandsPosition", "getVectorIntrinsics", "getWOInsider",
    "getWOStatus", "heightmapSceneDraw", "intersectionSegment", "intersectionSegmentGetPointX",
    "intersectionSegmentGetPointY", "isAddedEnvMapping", "isDrawingCloneShadows", "isDynamicLight", "isGoogleVR",
    "isGoogleVROnly", "isInABox", "isSecondDynamicLight", "isVR", "lightDrawThresold", "mapDrawingCloneShadows",
    "optimizationsShadowsOne", "planeMatrixProjection", "reflexion", "render", "renderBEGIN",
    "renderDrawChooseMethodDynamic", "renderDrawChooseMethodStatic", "renderDrawCreateEdgesBuffers",
    "renderDrawDayLightToScreen", "renderDrawDaylight", "renderDrawDeleteEdgesBuffers", "renderDrawGlow",
    "renderDrawGlowPow2", "renderDrawGlowSurface", "renderDrawGlowSurfacePow2", "renderDrawInitializeShaders",
    "renderDrawLights", "renderDrawScene", "renderDrawSceneShadows", "renderDrawShadowMapping",
    "renderDrawShadowMappingDynamic", "renderDrawShadowMappingInterior", "renderEND",
    "renderOffScreenScaleParticles", "renderResetReflection", "renderResetReflectionBuiltIn",
    "renderResetReflectionPlane", "renderScaleParticles", "renderSetReflection", "renderSetReflectionABCD",
    "renderSetReflectionBuiltIn", "renderSetReflectionBuiltInABCD", "renderSetReflectionPlane", "renderSettings",
    "renderSkipDraw", "renderToTexture", "renderVRGetHeight", "renderVRGetWidth", "resetDrawFunctions",
    "resetSettings", "resetShaders", "resetViewForRendering", "restoreRenderTarget", "restoreViewForRendering",
    "secondarySceneClipping", "secondarySceneDrawClones", "setAmbient", "setAmbientSecond", "setAssociation",
    "setCameraV", "setClipping", "setDayLightColor", "setDayLightScale", "setDayLightSpot", "setDayLightVector",
    "setDaylightDistance", "setDaylightMinDistance", "setDistancePerspective", "setDynamicLight",
    "setDynamicLightParams", "setDynamicLightParamsNames", "setEnviroPrecalc", "setFallOffDynamicLight",
    "setFullDrawDynamicLight", "setFuncDrawReflectionInterior", "setGlow", "setGlowFunction", "setGlowMisc",
    "setGlowTextureShift", "setGlowTextureShiftReload", "setLight", "setLightAttenuation", "setLightColor",
    "setLightPosition", "setLightRange", "setMatrixViewForRendering", "setNiterRecursDynamicLight",
    "setOcclusionAgressive", "setPostRenderFunction", "setPreRenderFunction", "setPrimaryAmbient",
    "setPrimaryAmbientSecond", "setReflectionEffectDetails", "setRenderTarget", "setRenderTargetNoClear", "setRoll",
    "setSecondDynamicLight", "setSecondaryFourty", "setShadersMethod", "setShadowMappingDegrade",
    "setShadowMappingPrecision", "setShadows", "setShadowsGlow", "setShadowsInteriorPenumbra", "setShadowsLength",
    "setShadowsPenumbra", "setSoftShadowsInGlow", "setTargetV", "setTextureEnviro", "setTextureFourty",
    "setTextureReflection", "setTextureShadowMap", "setUnderwaterColor", "setVRHandsScaling", "setVRQuadsDecal",
    "setVRScaling", "setVRSingleEyeDraw", "setVarsLights", "setViewForRendering", "setViewportRenderTarget",
    "setWaterEffect", "setWaterEffectAspect", "setWaterEffectDetails", "setWaterEffectHypnosis",
    "setWaterEffectHypnosisSecond", "setWaterEffectLOD", "setWaterEffectLevel", "setWaterEffectMove",
    "setWaterEffectReset", "setWaterEffectScaling", "setWaterEffectSpeed", "setWaterEffectSpeedSecond",
    "setWaterEffectWave", "setZBias", "shadowMappingWide", "shadowMatrixProjection", "shadowsFourtyVerticalAngulus",
    "shadowsInteriorLOD", "shadowsLOD", "toggleDrawClones", "toggleDrawClonesInShadows",
    "toggleDrawClonesInShadowsFourty", "toggleDrawVRHands", "visibleLightsCalculate", "visibleLightsGetIndex",
    "visibleLightsGetNb", "visibleLightsReset", "zfar", "zfarGlow", "zfarLOD", "zfarParticles",
    "zfarParticlesCalculate", "zfarShadows", "zfarWaterDiv",
  };
  for (const char* n : names) {
    const int row = qor::registry::find_builtin(n);
    ASSERT_GE(row, 0) << n;
    EXPECT_FALSE(qor::registry::builtin_staged(row)) << n;
  }
}

}  // namespace
