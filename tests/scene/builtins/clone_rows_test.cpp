// Clone shading, clone animation and clone bone rows: functions taken by
// name or by value from the running program, effect parameters, the
// scene-wide hooks and the pass queries; the clone's keys, its pivots and
// the altered world matrices; the bone queries posed from the clone.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "scene/builtins/anim_rows.h"
#include "scene/clone_functions.h"
#include "scene/draw/draw_frame.h"
#include "scene/scene_run.h"
#include "script/runtime/builtin_kit.h"
#include "scene/secondary_scenes.h"
#include "script/runtime/registry.h"
#include "script/runtime/script_session.h"
#include "tests/scene/builtins/bone_fixture.h"
#include "tests/scene/builtins/builtin_args.h"

using builtin_test::Args;
using builtin_test::call;
using builtin_test::callf;

namespace {

// A compiled script whose OPEN runs the rows under test.
struct Script {
  ScriptProgram s;
  ~Script() { ScriptRelease(&s); }
  bool run(const std::string& text) {
    if (!ScriptCompile(text, &s)) {
      for (auto& d : s.diagnostics) ADD_FAILURE() << d;
      return false;
    }
    ScriptStart(&s);
    ScriptRunOpen(&s);
    return true;
  }
  Fonction* fn(const char* name) { return ProgramUserFunction(s.program, name); }
};

class CloneRows : public builtin_test::BoneScene {
 protected:
  QORClone& clone_of(int c, int wo, uint8_t type = CLONE_WORLD) {
    QORClone& r = scene->Clones[c];
    r.object = (int16_t)wo;
    r.type = type;
    if (scene->nbClones <= c) scene->nbClones = c + 1;
    return r;
  }
};

}  // namespace

TEST_F(CloneRows, FunctionsByNameAndByValue) {
  scene->resetClone(3);
  Script sc;
  ASSERT_TRUE(sc.run(R"(int pre()
{
  return 0;
}
int OPEN()
{
  setCloneShader(3, 5, "nosuch");
  setCloneShader(4, 5, "pre");
  setClonePolling(5, "pre");
  setClonePolling(6, "pre");
  setClonePolling(6, "VOID");
  setClonePollingPtr(7, 5);
  setClonePreShaderPtr(8, getFunctionPtr("pre"));
  setClonePreShaderPtr(9, getFunctionPtr("pre") + 1000);
  setClonePreShaderPtrParam(10, 3, 7);
  setClonePreShaderShadows(11, "pre");
  setCloneGenerateFBX(12, "pre");
  setPreShaderExterior("pre");
  setPreShaderLighting("nosuch");
  setAfterShaderDynamic("pre");
  setAfterShaderLighting("pre");
  resetPreShader();
}
int LOOP()
{
}
int CLOSE()
{
}
)"));
  Fonction* pre = sc.fn("pre");
  ASSERT_NE(pre, nullptr);
  const QORClone* c = &scene->Clones[0];
  EXPECT_EQ(c[3].functions[CLONE_FN_SHADER], nullptr);
  EXPECT_EQ(c[3].effect, -1);
  EXPECT_EQ(c[4].functions[CLONE_FN_SHADER], pre);
  EXPECT_EQ(call("getCloneShader", Args().i(4)), 5);
  EXPECT_EQ(call("getCloneShader", Args().i(5)), -666);
  EXPECT_EQ(call("getCloneShader", Args().i(6)), -1);
  EXPECT_EQ(scene->Clones[6].functions[CLONE_FN_SHADER], nullptr);
  EXPECT_EQ(scene->Clones[7].functions[CLONE_FN_SHADER], nullptr);
  EXPECT_EQ(scene->Clones[8].functions[CLONE_FN_PRESHADER], pre);
  // A value past the program's function table names nothing.
  EXPECT_EQ(scene->Clones[9].functions[CLONE_FN_PRESHADER], nullptr);
  EXPECT_EQ(scene->Clones[10].param, 7);
  EXPECT_EQ(scene->Clones[10].functions[CLONE_FN_PRESHADER], nullptr);
  EXPECT_EQ(scene->Clones[11].functions[CLONE_FN_PRESHADER_SHADOW], pre);
  EXPECT_EQ(scene->Clones[12].functions[CLONE_FN_GENERATE], pre);
  // resetPreShader keeps the dynamic after-shader.
  const QORDrawFrame& f = DrawFrameOf(*scene);
  EXPECT_EQ(f.preShaderExterior, nullptr);
  EXPECT_EQ(f.afterShaderLighting, nullptr);
  EXPECT_EQ(f.afterShaderDynamic, pre);
  EXPECT_EQ(call("resetAfterShader", Args()), 0);
  EXPECT_EQ(f.afterShaderDynamic, nullptr);
  EXPECT_EQ(call("execCloneShaderFn", Args().i(14)), 0);
  EXPECT_EQ(call("setClonePreShader", Args().i(16384).t("pre")), -1);
}

TEST_F(CloneRows, EffectParametersAndPassQueries) {
  float v[3] = {1, 2, 3};
  EXPECT_EQ(call("setCloneVSParam", Args().i(2).f(1).f(2).f(3).f(4)), 0);
  EXPECT_EQ(callf("getCloneVSParam", Args().i(2).i(3)), 4);
  EXPECT_EQ(callf("getCloneVSParam", Args().i(2).i(4)), 0);
  EXPECT_EQ(call("setClonePSParamV", Args().i(2).s(v, 3).f(9)), 0);
  EXPECT_EQ(callf("getClonePSParam", Args().i(2).i(3)), 9);
  EXPECT_EQ(call("setCloneVSParamVNB", Args().i(5).i(0).s(v, 3).f(7)), 0);
  EXPECT_EQ(scene->Clones[5].vsParam[3], 0);
  EXPECT_EQ(call("setCloneVSParamVNB", Args().i(5).i(3).s(v, 3).f(7)), 0);
  for (int c : {5, 6, 7}) EXPECT_EQ(scene->Clones[c].vsParam[3], 7) << c;
  EXPECT_EQ(scene->Clones[8].vsParam[3], 0);
  // A run past the clone table changes nothing.
  EXPECT_EQ(call("setClonePSParamVNB", Args().i(16380).i(10).s(v, 3).f(7)), -1);
  EXPECT_EQ(scene->Clones[16383].psParam[3], 0);
  EXPECT_EQ(call("setCloneVSParam", Args().i(-1).f(1).f(2).f(3).f(4)), -1);
  EXPECT_EQ(callf("getCloneVSParam", Args().i(16384).i(0)), 0);

  struct Case {
    const char* row;
    int32_t light;
  };
  const Case cases[] = {{"isWhileDrawingAmbient", 0},         {"isWhileDrawingDayLight", -666},
                        {"isWhileDrawingLight", 1},           {"isWhileDrawingLightSecondary", 2},
                        {"isWhileDrawingDynamicLight", -1},   {"isWhileDrawingDynamicLightSecondary", 3},
                        {"isWhileDrawingSpot", -2},           {"isWhileDrawingSpotMap", -3}};
  const int32_t saved = globalActualLight;
  for (const Case& c : cases) {
    globalActualLight = c.light;
    for (const Case& d : cases) EXPECT_EQ(call(d.row, Args()), c.light == d.light ? 1 : 0) << d.row;
  }
  globalActualLight = saved;
  scene->InverseCulling = 1;
  EXPECT_EQ(call("isWhileDrawingReflection", Args()), 1);
  QORDrawFrame& f = DrawFrameOf(*scene);
  f.preShaderLightIndex = -666, f.preShaderShadowing = 1, f.preShaderDetails = 5, f.preShaderLightType = 3;
  EXPECT_EQ(call("getPreShaderLightIndex", Args()), -666);
  EXPECT_EQ(call("getPreShaderShadowing", Args()), 1);
  EXPECT_EQ(call("getPreShaderDetails", Args()), 5);
  EXPECT_EQ(call("getPreShaderLightType", Args()), 3);
}

TEST_F(CloneRows, AnimationKeysAndPivots) {
  std::mt19937 rng(3);
  CTree* t = RandomTree(17, rng, 0, 1);
  const int wo = add_tree_object(t, new CObject3D);
  const int bare = add_world(new CObject3D);
  const int added = add_added(new CObject3D);
  clone_of(0, wo);
  clone_of(1, added, CLONE_ADDED);
  clone_of(2, bare);

  EXPECT_EQ(call("setCloneAnim", Args().i(0).i(0).i(1).f(1.7f)), 0);
  EXPECT_EQ(callf("getCloneInterpolate", Args().i(0)), 1);
  EXPECT_NEAR(node(wo, 5)->euler.x, node(wo, 5)->keyEuler[1].x, 1e-4f);
  EXPECT_EQ(call("setCloneAnim", Args().i(0).i(0).i(1).f(-0.2f)), 0);
  EXPECT_EQ(callf("getCloneInterpolate", Args().i(0)), 0);
  EXPECT_EQ(call("getCloneKey2", Args().i(0)), 1);
  // A clone of an added object stores the keys and poses nothing.
  const CVector before = node(wo, 5)->euler;
  EXPECT_EQ(call("setCloneAnim", Args().i(1).i(1).i(1).f(0.5f)), 0);
  EXPECT_EQ(call("getCloneKey1", Args().i(1)), 1);
  EXPECT_EQ(node(wo, 5)->euler.x, before.x);
  EXPECT_EQ(call("setCloneAnimTwo", Args().i(0).i(0).i(1).f(2).i(1).i(0).f(-1).f(0.5f)), 0);
  EXPECT_EQ(scene->Clones[0].animMode, 1);
  EXPECT_EQ(scene->Clones[0].interpolation1, 1);
  EXPECT_EQ(scene->Clones[0].interpolation2, 0);
  EXPECT_EQ(call("setCloneAnim", Args().i(0).i(0).i(1).f(0.5f)), 0);
  EXPECT_EQ(scene->Clones[0].animMode, 0);
  // Key slots outside 0 .. 1,023, NaN fractions and bad clones: -1, kept.
  EXPECT_EQ(call("setCloneAnim", Args().i(0).i(0).i(1024).f(0.5f)), -1);
  EXPECT_EQ(call("setCloneAnim", Args().i(0).i(0).i(1).f(NAN)), -1);
  EXPECT_EQ(call("setCloneAnimTwo", Args().i(0).i(-1).i(1).f(0).i(0).i(0).f(0).f(0)), -1);
  EXPECT_EQ(call("setCloneAnim", Args().i(16384).i(0).i(1).f(0)), -1);
  EXPECT_EQ(call("getCloneKey2", Args().i(0)), 1);
  EXPECT_EQ(scene->Clones[0].interpolation, 0.5f);

  EXPECT_EQ(call("getCloneNbPivots", Args().i(0)), 17);
  EXPECT_EQ(call("getCloneNbPivots", Args().i(1)), 0);
  EXPECT_EQ(call("getCloneNbPivots", Args().i(2)), 0);
  float v[3] = {10, 20, 30};
  // An id that no node has changes nothing, the pose mode included.
  EXPECT_EQ(call("setClonePivotEulers", Args().i(0).i(40).s(v, 3)), 0);
  EXPECT_EQ(scene->Clones[0].pivotsInUse, 0);
  EXPECT_EQ(scene->Clones[0].pivots.m, nullptr);
  EXPECT_EQ(call("setClonePivotEulers", Args().i(0).i(4).s(v, 3)), 0);
  EXPECT_EQ(scene->Clones[0].pivotsInUse, 2);
  const CMatrix* pose = scene->Clones[0].pivots.m;
  ASSERT_NE(pose, nullptr);
  EXPECT_EQ(pose[4].m[0], t->matrices[4].m[0]);
  EXPECT_EQ(call("addClonePivotTranslate", Args().i(0).i(4).s(v, 3)), 0);
  EXPECT_EQ(scene->Clones[0].pivots.m, pose);  // reused
  float got[3];
  EXPECT_EQ(call("getClonePivotTranslate", Args().i(0).i(4).s(got, 3)), 0);
  EXPECT_FLOAT_EQ(got[1], node(wo, 4)->translate.y);
  EXPECT_EQ(call("getClonePivotEulers", Args().i(0).i(4).s(got, 3)), 0);
  EXPECT_FLOAT_EQ(got[2], 30);
}

TEST_F(CloneRows, AlteredWorldMatrices) {
  const int wo = add_world(new CObject3D);
  QORClone& c = clone_of(3, wo);
  c.position = {1, 2, 3};
  c.rotation = {0, 90, 0};
  float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, res[16];
  // Outside a clone draw pass: 0 and the result left alone.
  for (float& x : res) x = 5;
  EXPECT_EQ(call("alterCloneWorldPaletteMatrix", Args().s(id, 16).s(res, 16)), 0);
  EXPECT_EQ(res[0], 5);
  DrawFrameOf(*scene).actualClone = 3;
  EXPECT_EQ(call("alterCloneWorldPaletteMatrix", Args().s(id, 16).s(res, 16)), 0);
  for (int k = 0; k < 16; k++) EXPECT_NEAR(res[k], id[k], 1e-5f) << k;
  // A turn of 90 degrees about z with a translation: t = 0 gives the
  // identity, t = 1 the turn about the clone's placement (no translation).
  CMatrix T;
  T.Id();
  T.RotationDegre(0, 0, 90);
  T.Translation(4, 5, 6);
  float mul[16];
  builtins::ToScript(T, mul);
  EXPECT_EQ(call("alterCloneWorldPaletteMatrixInterpole", Args().s(mul, 16).s(res, 16).f(0)), 0);
  for (int k = 0; k < 16; k++) EXPECT_NEAR(res[k], id[k], 1e-5f) << k;
  EXPECT_EQ(call("alterCloneWorldPaletteMatrixInterpole", Args().s(mul, 16).s(res, 16).f(1)), 0);
  CMatrix P;
  P.Id();
  P.Translation(1, 2, 3);
  CMatrix R = T;
  R.m[12] = R.m[13] = R.m[14] = 0;
  const CMatrix want = P.Inverse4x4() * R * P;
  const CMatrix got = builtins::FromScript(res);
  for (int k = 0; k < 16; k++) EXPECT_NEAR(got.m[k], want.m[k], 1e-5f) << k;
  // The world matrix with T after the clone's rotation.
  EXPECT_EQ(call("alterCloneWorldMatrix", Args().s(id, 16).s(res, 16)), 0);
  CMatrix W;
  W.Id();
  W.RotationDegre(0, 90, 0);
  W.Translation(1, 2, 3);
  const CMatrix world = builtins::FromScript(res);
  for (int k = 0; k < 16; k++) EXPECT_NEAR(world.m[k], W.m[k], 1e-5f) << k;
  DrawFrameOf(*scene).actualClone = -1;
}

TEST_F(CloneRows, BoneQueriesPosedFromTheClone) {
  std::mt19937 rng(11);
  CTree* t = RandomTree(17, rng, 0, 1);
  CObject3D* o = SkinnedMesh(10, 17, rng);
  const int wo = add_tree_object(t, o);
  const int bare = add_world(new CObject3D);
  QORClone& c = clone_of(0, wo);
  c.position = {3, 0, -2};
  c.rotation = {10, 20, 30};
  c.scale = {2, 2, 2};
  c.key1 = 0, c.key2 = 1, c.interpolation = 0.3f;
  clone_of(1, bare);
  clone_of(2, -1);

  float p[3], r[3], p2[3], r2[3];
  EXPECT_EQ(call("getCloneTransformationPivotBone", Args().i(0).i(6).s(p, 3).s(r, 3)), 0);
  // Another pose, then setCloneBonesPose: the N query answers the same.
  t->InterpolateKeys(1, 1, 0);
  EXPECT_EQ(call("setCloneBonesPose", Args().i(0)), 0);
  EXPECT_EQ(call("getCloneTransformationPivotBoneN", Args().i(0).i(6).s(p2, 3).s(r2, 3)), 0);
  for (int k = 0; k < 3; k++) {
    EXPECT_FLOAT_EQ(p[k], p2[k]);
    EXPECT_FLOAT_EQ(r[k], r2[k]);
  }
  // The node bent in the shared tree, then re-posed by the next query.
  float eul[3] = {0, 0, 80};
  EXPECT_EQ(call("setCloneBonesNodeEulers", Args().i(0).i(6).s(eul, 3).s(p2, 3).s(r2, 3)), 0);
  EXPECT_NE(p2[0], p[0]);
  EXPECT_EQ(call("getClonePositionPivotBone", Args().i(0).i(6).s(p2, 3)), 0);
  EXPECT_FLOAT_EQ(p2[0], p[0]);

  // The root's local matrix is its own local transform, transposed.
  float m[16];
  EXPECT_EQ(call("getLocalMatrixPivotBonesTreeClone", Args().i(0).i(0).s(m, 16)), 0);
  t->MatrixPalette();
  const CMatrix back = builtins::FromScript(m);
  for (int k = 0; k < 16; k++) EXPECT_NEAR(back.m[k], t->matrices[0].m[k], 1e-5f) << k;
  // The root has no parent joint: its orientation is its joint's direction
  // from the object's origin.
  float joint[3], ori[3];
  EXPECT_EQ(call("getLocalXYZPivotBonesTreeClone", Args().i(0).i(0).s(joint, 3)), 0);
  EXPECT_EQ(call("getLocalOrientationPivotBonesTreeClone", Args().i(0).i(0).s(ori, 3)), 0);
  for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(ori[k], joint[k]);

  // A vertex through the palette matrix of its bone, then the clone.
  float vtx[3] = {7, 7, 7};
  EXPECT_EQ(call("getClonePositionVertexBoneBase", Args().i(0).i(4).s(vtx, 3)), 0);
  uint16_t bones[4];
  UnpackBones(o->Vertices[4].Map2, bones);
  const CVector want = o->Vertices[4].Stok * t->matrices[bones[0]];
  EXPECT_NEAR(vtx[0], want.x, 1e-5f);
  EXPECT_NEAR(vtx[2], want.z, 1e-5f);
  EXPECT_EQ(call("getCloneNbVerticesBone", Args().i(0)), 10);

  // Failure values: a clone of no object, of an object without tree, a
  // pivot past the node count, a bad clone number.
  for (float& x : vtx) x = 7;
  EXPECT_EQ(call("getClonePositionVertexBoneBase", Args().i(2).i(0).s(vtx, 3)), 0);
  EXPECT_EQ(vtx[0], 0);
  EXPECT_EQ(call("getCloneNbVerticesBone", Args().i(2)), 0);
  EXPECT_EQ(call("getCloneIndexBoneByName", Args().i(1).t("node3")), -1);
  EXPECT_EQ(call("getCloneIndexBoneByName", Args().i(0).t("node3")), 3);
  for (float& x : p) x = 7;
  struct Case {
    const char* row;
    int clone, pivot, want;
  };
  const Case cases[] = {
      {"getXYZPivotBonesTreeClone", 0, 17, 0},       {"getXYZPivotBonesTreeClone", 1, 0, 0},
      {"getXYZPivotBonesTreeClone", 16384, 0, -1},   {"getClonePositionPivotBone", 0, -1, 0},
      {"getClonePositionPivotBoneN", 1, 0, 0},       {"getCloneRotationPivotBone", 0, 99, 0},
      {"getEulersPivotBonesTreeClone", 0, 17, 0},    {"getOrientationPivotBonesTreeClone", -3, 0, -1},
      {"getOrientationEulersPivotBonesTreeClone", 0, 17, 0},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(call(k.row, Args().i(k.clone).i(k.pivot).s(p, 3)), k.want) << k.row << " " << k.clone;
    EXPECT_EQ(p[0], 7) << k.row;
  }
  EXPECT_EQ(call("getLocalMatrixPivotBonesTree", Args().i(0).i(17).i(0).i(1).f(0.5f).s(m, 16)), 0);
  EXPECT_EQ(call("getLocalOrientationPivotBonesTree", Args().i(0).i(2).i(0).i(1024).f(0.5f).s(p, 3)), -1);
  EXPECT_EQ(p[0], 7);
}

namespace {

// A row the test's hook calls: the scene's program is replaced, as a scene
// change does, while the hook runs.
int32_t replace_program(Variable*, ...) {
  AnimScript(ANIM_SCRIPT_COMPILE);
  return 0;
}

}  // namespace

// A drawing hook that replaces the program under it: the replacement waits
// until the hook has returned, the program's hooks are then dropped, and
// the caller goes on (under AddressSanitizer: nothing freed is touched).
TEST_F(CloneRows, AHookThatReplacesTheProgramIsCleared) {
  // The player binds this name; this binary does not link the player.
  ASSERT_TRUE(qor::registry::bind_builtin("setBackground", replace_program));
  char* saved = Text_script_anim;
  std::string text = R"(int hook()
{
  setBackground(0);
  return 1;
}
int OPEN()
{
}
int LOOP()
{
}
int CLOSE()
{
}
)";
  Text_script_anim = text.data();
  AnimScript(ANIM_SCRIPT_COMPILE);
  ASSERT_EQ(init_anim_prog, 1);
  Fonction* hook = ProgramUserFunction(AnimProg, "hook");
  ASSERT_NE(hook, nullptr);
  QORDrawFrame& f = DrawFrameOf(Scene);
  f.preShaderExterior = hook;
  Scene.Clones[0].functions[CLONE_FN_PRESHADER] = hook;
  const Program* before = AnimProg;
  RunScriptHook(f.preShaderExterior);
  EXPECT_EQ(f.preShaderExterior, nullptr);
  EXPECT_EQ(Scene.Clones[0].functions[CLONE_FN_PRESHADER], nullptr);
  EXPECT_EQ(init_anim_prog, 1);
  EXPECT_NE(ProgramUserFunction(AnimProg, "hook"), nullptr);
  (void)before;
  RunScriptHook(f.preShaderExterior);  // nothing: cleared
  Text_script_anim = saved;
  AnimScript(0);
}

// getChildsNodeBonesTree writes at most as many ids as the named array
// holds and answers the node's full child count.
TEST_F(CloneRows, ChildIdsFitTheNamedArray) {
  CTree* t = new CTree();
  t->Biped();
  add_tree_object(t, new CObject3D);
  add_world(new CObject3D);
  const CNode* root = node(0, 0);
  ASSERT_EQ(root->nbChildren, 3);
  Script sc;
  ASSERT_TRUE(sc.run(R"(int kids[2];
int wide[8];
int OPEN()
{
  wide[2] = -5;
  setCloneValue(0, 0, getChildsNodeBonesTree(0, 0, "kids"));
  setCloneValue(0, 1, kids[0]);
  setCloneValue(0, 2, kids[1]);
  setCloneValue(1, 0, getChildsNodeBonesTree(0, 0, "wide"));
  setCloneValue(1, 1, wide[2]);
  setCloneValue(1, 2, wide[3]);
  setCloneValue(2, 0, getChildsNodeBonesTree(0, 0, "nosuch"));
  setCloneValue(2, 1, getChildsNodeBonesTree(1, 0, "wide"));
  setCloneValue(2, 2, getChildsNodeBonesTree(0, 99, "wide"));
}
int LOOP()
{
}
int CLOSE()
{
}
)"));
  const QORClone* c = &scene->Clones[0];
  EXPECT_EQ(c[0].values[0], 3);
  EXPECT_EQ(c[0].values[1], root->children[0]->id);
  EXPECT_EQ(c[0].values[2], root->children[1]->id);
  EXPECT_EQ(c[1].values[0], 3);
  EXPECT_EQ(c[1].values[1], root->children[2]->id);
  EXPECT_EQ(c[1].values[2], 0);
  for (int k = 0; k < 3; k++) EXPECT_EQ(c[2].values[k], -1) << k;
}
