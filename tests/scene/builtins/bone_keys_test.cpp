// The bone-tree key rows and the vertex calculations: the key-slot edits,
// one node's keys, the hierarchy, interpolation, and the transformed
// vertices; poses, palettes and skinned vertices of a 40-node tree against
// numpy and scipy.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "animation/key_slots.h"
#include "scene/builtins/anim_rows.h"
#include "tests/scene/builtins/bone_fixture.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/support/support.h"
#include "script/runtime/registry.h"

using builtin_test::Args;
using builtin_test::call;

namespace {

class BoneKeys : public builtin_test::BoneScene {};

std::vector<float> Numbers(std::istringstream& in) {
  std::vector<float> x;
  for (std::string w; in >> w;)
    if (w != "|") x.push_back(std::stof(w));
  return x;
}

void PutQ(std::ostream& f, const CQuaternion& q) { f << q.s << ' ' << q.n.x << ' ' << q.n.y << ' ' << q.n.z; }
void PutV(std::ostream& f, const CVector& v) { f << v.x << ' ' << v.y << ' ' << v.z; }

void ExpectSameQuat(const CQuaternion& q, const float* want, const std::string& what) {
  const float dot = q.s * want[0] + q.n.x * want[1] + q.n.y * want[2] + q.n.z * want[3];
  const float s = dot < 0 ? -1.0f : 1.0f;
  EXPECT_NEAR(q.s * s, want[0], 1e-5f) << what;
  EXPECT_NEAR(q.n.x * s, want[1], 1e-5f) << what;
  EXPECT_NEAR(q.n.y * s, want[2], 1e-5f) << what;
  EXPECT_NEAR(q.n.z * s, want[3], 1e-5f) << what;
}

}  // namespace

// A 40-node tree posed between two key slots through setWOTreeInterpolate,
// its skinned vertices through worldCalculate, and the Euler/quaternion
// conversions of quatsKeyBonesTree and eulersKeyBonesTree, against numpy's
// products and scipy's Rotation and Slerp.
TEST_F(BoneKeys, PosesPalettesAndSkinningMatchNumpyAndScipy) {
  std::mt19937 rng(108);
  CTree* t = RandomTree(40, rng);
  CObject3D* o = SkinnedMesh(200, 40, rng);
  const int wo = add_tree_object(t, o);
  const float frac = 0.37f;
  ASSERT_EQ(call("setWOTreeInterpolate", Args().i(wo).i(1).i(2).f(frac)), 0);
  ASSERT_EQ(call("worldCalculate", Args().i(wo)), 0);

  const std::string path = testing::TempDir() + "bone_cases.txt";
  {
    std::ofstream f(path);
    f.precision(9);
    for (int i = 0; i < 40; i++) {
      const CNode* n = node(wo, i);
      f << "node " << i << ' ' << (n->parent ? n->parent->id : -1) << ' ';
      PutV(f, n->pivot);
      for (int k : {1, 2}) {
        f << " | ";
        PutQ(f, n->keyQuaternion[k]);
        f << ' ';
        PutV(f, n->keyEuler[k]);
        f << ' ';
        PutV(f, n->keyTranslate[k]);
      }
      f << '\n';
    }
    f << "t " << frac << '\n';
    f << "M";
    for (float x : o->M.m) f << ' ' << x;
    f << "\nMR";
    for (float x : o->MR.m) f << ' ' << x;
    f << '\n';
    for (int i = 0; i < o->nVertices; i++) {
      const CVertex& v = o->Vertices[i];
      uint16_t bones[4];
      UnpackBones(v.Map2, bones);
      const float w[4] = {v.Diffuse.r, v.Diffuse.g, v.Diffuse.b, v.Diffuse.a};
      const SkinWeights s = CleanSkinWeights(bones, w, 40);
      f << "vertex ";
      PutV(f, v.Stok);
      f << ' ';
      PutV(f, v.Norm);
      for (int k = 0; k < 4; k++) f << ' ' << s.bone[k];
      for (int k = 0; k < 4; k++) f << ' ' << s.weight[k];
      f << '\n';
    }
  }
  const std::string out =
      qor_test::run_output("/usr/bin/python3 " QOR_SOURCE_DIR "/tests/scene/builtins/bone_reference.py '" + path + "'");
  if (out.find("pose ") == std::string::npos) QOR_SKIP_OR_FAIL("python3-numpy or python3-scipy missing");

  // The conversions of key slot 1, compared after the pose was checked.
  std::vector<std::vector<float>> quats(40), combined(40);
  std::istringstream lines(out);
  std::string line;
  int poses = 0, skins = 0;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::string tag;
    in >> tag;
    if (tag == "pose" || tag == "quats" || tag == "combined") {
      int id;
      in >> id;
      const std::vector<float> x = Numbers(in);
      if (tag == "quats") {
        quats[id] = x;
        continue;
      }
      if (tag == "combined") {
        combined[id] = x;
        continue;
      }
      ExpectSameQuat(node(wo, id)->quaternion, x.data(), line);
      for (int k = 0; k < 16; k++) EXPECT_NEAR(t->matrices[id].m[k], x[4 + k], 1e-5f) << line << " element " << k;
      poses++;
    } else if (tag == "skin") {
      const std::vector<float> x = Numbers(in);
      const CVertex& v = o->Vertices[skins++];
      EXPECT_NEAR(v.Calc.x, x[0], 1e-5f) << line;
      EXPECT_NEAR(v.Calc.y, x[1], 1e-5f) << line;
      EXPECT_NEAR(v.Calc.z, x[2], 1e-5f) << line;
      EXPECT_NEAR(v.NormCalc.x, x[3], 1e-5f) << line;
      EXPECT_NEAR(v.NormCalc.y, x[4], 1e-5f) << line;
      EXPECT_NEAR(v.NormCalc.z, x[5], 1e-5f) << line;
    }
  }
  EXPECT_EQ(poses, 40);
  EXPECT_EQ(skins, 200);

  // eulersKeyBonesTree on a copy of slot 1: the rotation its Euler key
  // makes is the combined one, its quaternion the identity.
  ASSERT_EQ(call("copyKeyBonesTree", Args().i(wo).i(5).i(1)), 0);
  ASSERT_EQ(call("eulersKeyBonesTree", Args().i(wo).i(5)), 0);
  ASSERT_EQ(call("quatsKeyBonesTree", Args().i(wo).i(1)), 0);
  for (int i = 0; i < 40; i++) {
    const CNode* n = node(wo, i);
    ExpectSameQuat(n->keyQuaternion[1], quats[i].data(), "quats node " + std::to_string(i));
    EXPECT_EQ(n->keyEuler[1].x, 0);
    EXPECT_EQ(n->keyQuaternion[5].s, 1);
    CMatrix r;
    r.Id();
    r.BaseRotationDegre(n->keyEuler[5].x, n->keyEuler[5].y, n->keyEuler[5].z);
    // The script (column-vector) form is the transpose.
    for (int row = 0; row < 3; row++)
      for (int col = 0; col < 3; col++)
        EXPECT_NEAR(r.m[4 * col + row], combined[i][3 * row + col], 1e-5f) << "eulers node " << i;
  }
  std::remove(path.c_str());
}

TEST_F(BoneKeys, KeySlotEdits) {
  std::mt19937 rng(5);
  const int a = add_tree_object(RandomTree(17, rng, 3, 4), new CObject3D);
  const int b = add_tree_object(RandomTree(12, rng, 3, 4), new CObject3D);
  add_world(new CObject3D);  // no tree

  // addKeyBonesTree(wo, k, k): the quaternion squared, Euler and
  // translation doubled.
  const CQuaternion q = node(a, 7)->keyQuaternion[3];
  const CVector e = node(a, 7)->keyEuler[3], tr = node(a, 7)->keyTranslate[3];
  ASSERT_EQ(call("addKeyBonesTree", Args().i(a).i(3).i(3)), 0);
  CQuaternion sq = QuatMul(q, q);
  sq.Normalise();
  EXPECT_NEAR(node(a, 7)->keyQuaternion[3].s, sq.s, 1e-6f);
  EXPECT_NEAR(node(a, 7)->keyQuaternion[3].n.y, sq.n.y, 1e-6f);
  EXPECT_FLOAT_EQ(node(a, 7)->keyEuler[3].z, 2 * e.z);
  EXPECT_FLOAT_EQ(node(a, 7)->keyTranslate[3].x, 2 * tr.x);

  ASSERT_EQ(call("resetKeyBonesTree", Args().i(a).i(4)), 0);
  EXPECT_EQ(node(a, 16)->keyQuaternion[4].s, 1);
  EXPECT_EQ(node(a, 16)->keyEuler[4].y, 0);
  EXPECT_EQ(node(a, 16)->keyScale[4].z, 1);

  // copyKeysBonesTree with nb -1, start 1000 and from 10: 24 slots; only
  // the ids both trees have (0..11) are copied.
  node(b, 11)->keyEuler[33].Init(9, 8, 7);
  node(b, 0)->keyEuler[10].Init(1, 2, 3);
  node(a, 12)->keyEuler[1000].Init(-5, -5, -5);
  EXPECT_EQ(CopyKeysLen(scene->WorldTrees[a], 1000, scene->WorldTrees[b], 10, -1), 24);
  EXPECT_FLOAT_EQ(node(a, 11)->keyEuler[1023].x, 9);
  EXPECT_FLOAT_EQ(node(a, 0)->keyEuler[1000].y, 2);
  EXPECT_FLOAT_EQ(node(a, 12)->keyEuler[1000].x, -5);
  EXPECT_EQ(call("copyKeysBonesTree", Args().i(a).i(0).i(b).i(0).i(0)), 0);

  // One node's keys; a node id that names nothing changes nothing.
  float v[3] = {1, 2, 3}, got[3] = {7, 7, 7};
  EXPECT_EQ(call("setEulersKeyBonesTree", Args().i(a).i(9).i(5).s(v, 3)), 0);
  EXPECT_EQ(call("getEulersKeyBonesTree", Args().i(a).i(9).i(5).s(got, 3)), 0);
  EXPECT_FLOAT_EQ(got[2], 3);
  EXPECT_EQ(call("setPivotsKeyBonesTree", Args().i(a).i(9).i(5).s(v, 3)), 0);
  EXPECT_FLOAT_EQ(node(a, 5)->keyTranslate[9].y, 2);
  EXPECT_EQ(call("resetNodeKeyBonesTree", Args().i(a).i(9).i(5)), 0);
  EXPECT_EQ(node(a, 5)->keyEuler[9].z, 0);
  got[0] = 7;
  EXPECT_EQ(call("getEulersKeyBonesTree", Args().i(a).i(9).i(99).s(got, 3)), 0);
  EXPECT_EQ(got[0], 7);

  // Bad numbers: -1, nothing changed.
  const CVector before = node(a, 2)->keyEuler[3];
  struct Case {
    const char* row;
    Args args;
  };
  const Case cases[] = {
      {"resetKeyBonesTree", Args().i(a).i(1024)},
      {"resetKeyBonesTree", Args().i(a).i(-1)},
      {"resetKeyBonesTree", Args().i(2).i(3)},
      {"resetKeyBonesTree", Args().i(8192).i(3)},
      {"copyKeyBonesTree", Args().i(a).i(3).i(5000)},
      {"addKeyBonesTree", Args().i(2).i(3).i(3)},
      {"quatsKeyBonesTree", Args().i(a).i(-3)},
      {"eulersKeyBonesTree", Args().i(-1).i(3)},
      {"copyKeysBonesTree", Args().i(a).i(3).i(2).i(0).i(4)},
      {"setEulersKeyBonesTree", Args().i(a).i(2000).i(2).s(v, 3)},
      {"setWOTreeInterpolate", Args().i(a).i(0).i(1024).f(0.5f)},
      {"setWOTreeInterpolate", Args().i(2).i(0).i(1).f(0.5f)},
      {"setWOTreeTwoInterpolate", Args().i(a).i(0).i(1).f(0).i(0).i(-4).f(0).f(0)},
  };
  for (const Case& c : cases) EXPECT_EQ(call(c.row, c.args), -1) << c.row;
  EXPECT_FLOAT_EQ(node(a, 2)->keyEuler[3].x, before.x);
}

TEST_F(BoneKeys, HierarchyAndSettings) {
  std::mt19937 rng(9);
  const int wo = add_tree_object(RandomTree(17, rng), new CObject3D);
  add_world(new CObject3D);
  EXPECT_EQ(call("getNbNodesBonesTree", Args().i(wo)), 17);
  EXPECT_EQ(call("getNbNodesBonesTree", Args().i(1)), 0);
  EXPECT_EQ(call("getNbNodesBonesTree", Args().i(9000)), 0);
  EXPECT_EQ(call("getDepthNodeBonesTree", Args().i(wo).i(0)), 0);
  const CNode* child = node(wo, 0)->children[0];
  EXPECT_EQ(call("getDepthNodeBonesTree", Args().i(wo).i(child->id)), 1);
  EXPECT_EQ(call("getDepthNodeBonesTree", Args().i(wo).i(40)), -1);
  EXPECT_EQ(call("getDepthNodeBonesTree", Args().i(1).i(0)), -1);

  EXPECT_EQ(call("setBonesTreeRootFixed", Args().i(1)), 0);
  EXPECT_EQ(CalculatePhysicBonesTreeRoot, 0);
  for (int toggle : {0, 2}) {
    EXPECT_EQ(call("setBonesTreeRootFixed", Args().i(toggle)), 0);
    EXPECT_EQ(CalculatePhysicBonesTreeRoot, 1);
  }
  EXPECT_EQ(call("setPhysicBonesTreeAttenuation", Args().f(0.25f)), 0);
  EXPECT_EQ(AttenuationBonesTrees[0], 0.25f);
  EXPECT_EQ(call("setPhysicBonesTreeAttenuation", Args().f(NAN)), -1);
  EXPECT_EQ(AttenuationBonesTrees[0], 0.25f);
}

TEST_F(BoneKeys, AddedMatricesAndImpostors) {
  CObject3D* a = new CObject3D;
  a->Rot = {10, 20, 30};
  a->Coo = {1, 2, 3};
  const int n = add_added(a);
  CObject3D* b = new CObject3D;
  b->Impostor = 7;
  const int m = add_added(b);
  EXPECT_EQ(call("addedImpostor", Args().i(n)), n);
  EXPECT_EQ(call("addedImpostor", Args().i(m)), 7);
  EXPECT_EQ(call("addedImpostor", Args().i(99)), -1);
  float mat[16];
  ASSERT_EQ(call("addedMatrix", Args().i(n).s(mat, 16)), 0);
  CMatrix P;
  P.Id();
  P.RotationDegre(10, 20, 30);
  P.Translation(1, 2, 3);
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) EXPECT_FLOAT_EQ(mat[4 * i + j], P.m[4 * j + i]);
  ASSERT_EQ(call("addedOrientationMatrix", Args().i(n).s(mat, 16)), 0);
  EXPECT_FLOAT_EQ(mat[3], 0);
  EXPECT_FLOAT_EQ(mat[1], P.m[4]);
  // The impostor's mesh is calculated with the object's placement; an
  // impostor number that names nothing answers -1.
  EXPECT_EQ(call("addedCalculate", Args().i(m)), -1);
}

// Morph keys and plain placement in the tree-less calculations; bad morph
// keys answer -1 with the transformed vertices left alone.
TEST_F(BoneKeys, CalculateTreeMorph) {
  CObject3D* o = fx::Make({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
  ASSERT_TRUE(o->AllocKeys(2));
  for (int i = 0; i < 3; i++) {
    o->Keys[0][i].Stok = o->Vertices[i].Stok;
    o->Keys[1][i].Stok = o->Vertices[i].Stok + CVector{0, 0, 2};
    o->Keys[0][i].Norm = o->Keys[1][i].Norm = {0, 1, 0};
  }
  o->Coo = {10, 0, 0};
  const int n = add_added(o);
  ASSERT_EQ(call("addedCalculateTreeMorph", Args().i(n).i(0).i(1).f(0.25f)), 0);
  EXPECT_FLOAT_EQ(o->Vertices[1].Calc.x, 11);
  EXPECT_FLOAT_EQ(o->Vertices[1].Calc.z, 0.5f);
  EXPECT_EQ(o->Vertices[1].Stok.z, 0);  // the vertices themselves stay
  float p[3] = {0, 5, 0}, r[3] = {0, 0, 0};
  ASSERT_EQ(call("addedCalculateTreeMorphMatrix", Args().i(n).s(p, 3).s(r, 3).i(1).i(1).f(0)), 0);
  EXPECT_FLOAT_EQ(o->Vertices[2].Calc.y, 6);
  EXPECT_EQ(call("addedCalculateTreeMorph", Args().i(n).i(0).i(2).f(0.5f)), -1);
  EXPECT_FLOAT_EQ(o->Vertices[2].Calc.y, 6);
}

// Every row of these units is bound to its native (none left staged, no
// name misspelt).
TEST_F(BoneKeys, EveryRowIsBound) {
  static const char* const kNames[] = {
      "VBlock",
      "VBunlock",
      "VIlock",
      "VIunlock",
      "addClonePivotEulers",
      "addClonePivotTranslate",
      "addKeyBonesTree",
      "addedCalculate",
      "addedCalculateTreeMorph",
      "addedCalculateTreeMorphMatrix",
      "addedImpostor",
      "addedMatrix",
      "addedOrientationMatrix",
      "alterCloneWorldMatrix",
      "alterCloneWorldPaletteMatrix",
      "alterCloneWorldPaletteMatrixInterpole",
      "copyKeyBonesTree",
      "copyKeysBonesTree",
      "eulersKeyBonesTree",
      "execCloneShaderFn",
      "execCloneShaderShadowFn",
      "getAnimCamera",
      "getAnimNb",
      "getAnimPositions",
      "getAnimPositionsAdded",
      "getAnimRotations",
      "getAnimRotationsAdded",
      "getAnimTarget",
      "getChildsNodeBonesTree",
      "getCloneIndexBoneByName",
      "getCloneInterpolate",
      "getCloneKey1",
      "getCloneKey2",
      "getCloneNbPivots",
      "getCloneNbVerticesBone",
      "getClonePSParam",
      "getClonePivotEulers",
      "getClonePivotTranslate",
      "getClonePositionPivotBone",
      "getClonePositionPivotBoneN",
      "getClonePositionVertexBone",
      "getClonePositionVertexBoneBase",
      "getCloneRotationPivotBone",
      "getCloneRotationPivotBoneN",
      "getCloneShader",
      "getCloneShaderShadow",
      "getCloneTransformationPivotBone",
      "getCloneTransformationPivotBoneN",
      "getCloneVSParam",
      "getDepthNodeBonesTree",
      "getEulersKeyBonesTree",
      "getEulersPivotBonesTreeClone",
      "getLocalMatrixPivotBonesTree",
      "getLocalMatrixPivotBonesTreeClone",
      "getLocalOrientationPivotBonesTree",
      "getLocalOrientationPivotBonesTreeClone",
      "getLocalXYZPivotBonesTreeClone",
      "getMatrixPivotBonesTreeClone",
      "getNbNodesBonesTree",
      "getOrientationEulersPivotBonesTreeClone",
      "getOrientationPivotBonesTreeClone",
      "getPivotsKeyBonesTree",
      "getXYZPivotBonesTreeClone",
      "globalAnimationCoo",
      "globalAnimationRot",
      "interpolationAnimCamera",
      "interpolationAnimWorldObject",
      "interpolationAnimWorldObjectAdded",
      "isWhileDrawingAmbient",
      "isWhileDrawingDayLight",
      "isWhileDrawingDynamicLight",
      "isWhileDrawingDynamicLightSecondary",
      "isWhileDrawingLight",
      "isWhileDrawingLightSecondary",
      "isWhileDrawingReflection",
      "isWhileDrawingSpot",
      "isWhileDrawingSpotMap",
      "orientationAnimWorldObjectAdded",
      "orientationMatrixAnimWorldObject",
      "orientationMatrixAnimWorldObjectAdded",
      "positionAnimWorldObject",
      "positionAnimWorldObjectAdded",
      "positionMatrixAnimWorldObject",
      "positionMatrixAnimWorldObjectAdded",
      "quatsKeyBonesTree",
      "resetBonesAnim",
      "resetKeyBonesTree",
      "resetMorphAnim",
      "resetNodeKeyBonesTree",
      "rotationAnimWorldObject",
      "rotationAnimWorldObjectAdded",
      "setAddedMorph",
      "setAnimBonesKey",
      "setAnimCamera",
      "setAnimMorphKey",
      "setAnimPositions",
      "setAnimPositionsAdded",
      "setAnimRotations",
      "setAnimRotationsAdded",
      "setAnimTarget",
      "setAnimZoom",
      "setBonesAnim",
      "setBonesTreeRootFixed",
      "setCloneAnim",
      "setCloneAnimPlus",
      "setCloneAnimTwo",
      "setCloneBonesNodeEulers",
      "setCloneBonesPose",
      "setCloneGenerate",
      "setCloneGenerateFBX",
      "setClonePSParam",
      "setClonePSParamV",
      "setClonePSParamVNB",
      "setClonePivotEulers",
      "setClonePivotScale",
      "setClonePivotTranslate",
      "setClonePolling",
      "setClonePollingPtr",
      "setClonePreShader",
      "setClonePreShaderPtr",
      "setClonePreShaderPtrParam",
      "setClonePreShaderShadows",
      "setClonePreShaderShadowsPtr",
      "setCloneShader",
      "setCloneShaderPtr",
      "setCloneShaderShadowed",
      "setCloneShaderShadowedPtr",
      "setCloneVSParam",
      "setCloneVSParamV",
      "setCloneVSParamVNB",
      "setEulersKeyBonesTree",
      "setIndices",
      "setMorphAnim",
      "setNormal",
      "setPhysicBonesTreeAttenuation",
      "setPivotsKeyBonesTree",
      "setTexCoo",
      "setWOTreeInterpolate",
      "setWOTreeTwoInterpolate",
      "worldCalculate",
      "worldCalculateTreeMorph",
      "worldCalculateTreeMorphMatrix",
  };
  for (const char* name : kNames) {
    const int row = qor::registry::find_builtin(name);
    ASSERT_GE(row, 0) << name;
    EXPECT_FALSE(qor::registry::builtin_staged(row)) << name;
  }
}
