// Object heights, planes, lights, stored placements and the selected
// object's keys; the scene backup and the shuffled grid positions. Every
// number outside its table answers -1 (the heights -10000) and changes
// nothing; a restore without a backup of this scene is refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <unistd.h>

#include "foundation/random.h"
#include "scene/bounds.h"
#include "scene/builtins/builtins.h"
#include "scene/builtins/scene_effect_rows.h"
#include "scene/classQOR.h"
#include "scene/current_object.h"
#include "scene/scene_run.h"
#include "script/compiler/fault.h"
#include "script/compiler/program.h"
#include "script/runtime/script_session.h"
#include "tests/support/peer_server.h"
#include "tests/mesh/fixtures.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/scene/builtins/own_scene.h"
#include "tests/support/support.h"

namespace {

using builtin_test::Args;
using builtin_test::call;
using builtin_test::callf;

// A mesh of n vertices at heights y0, y0 + 1 ...
CObject3D* column(int n, float y0) {
  auto* o = new CObject3D;
  o->Init(n, 0);
  for (int i = 0; i < n; i++) o->Vertices[i].Stok = {0, y0 + float(i), 0};
  return o;
}

class SceneRows : public builtin_test::OwnScene {
 protected:
  void SetUp() override {
    OwnScene::SetUp();
    fn = program->CreateFAnnexes("caller", 0);
    fn->program = program.get();
    function_in_execution = fn;
    ClearCurrentObject();
  }
  void TearDown() override {
    function_in_execution = nullptr;
    ClearCurrentObject();
    SceneBackupClean();
    for (int i = 0; i < QOR_MAX_OBJECTS; i++)
      for (QORPointLight*& p : scene->AddedPointLights[i]) {
        delete p;
        p = nullptr;
      }
    OwnScene::TearDown();
  }
  std::unique_ptr<Program> program = std::make_unique<Program>();
  Fonction* fn = nullptr;
};

TEST_F(SceneRows, HeightsPlanesAndLights) {
  const int empty = add_world(column(0, 0));
  const int w = add_world(column(3, -2));
  const int a = add_added(column(2, 7));
  EXPECT_FLOAT_EQ(callf("getWorldMaxY", Args().i(empty)), -10000.0f);
  EXPECT_FLOAT_EQ(callf("getWorldMaxY", Args().i(w)), 0.0f);
  EXPECT_FLOAT_EQ(callf("getWorldDistanceToGround", Args().i(w)), 0.0f);
  EXPECT_FLOAT_EQ(callf("getAddedMaxY", Args().i(a)), 8.0f);
  EXPECT_FLOAT_EQ(callf("getAddedDistanceToGround", Args().i(a)), 8.0f);
  for (int bad : {-1, 3, 9000}) EXPECT_FLOAT_EQ(callf("getWorldMaxY", Args().i(bad)), -10000.0f) << bad;

  CObject3D* o = scene->WorldObjects[w];
  o->Planes[0].Init(0, 0, 1, -5);
  o->Planes[1].Init(0, 2, 0, 4);
  o->nPlanes = 2;
  EXPECT_EQ(call("getNbPlanesWorldObject", Args().i(w)), 2);
  EXPECT_EQ(call("getNbPlanesWorldObject", Args().i(99)), -1);
  float P[3], N[3];
  ASSERT_EQ(call("getNormalPositionPlane", Args().i(w).i(0).s(P, 3).s(N, 3)), 0);
  EXPECT_FLOAT_EQ(N[2], 1.0f);
  EXPECT_FLOAT_EQ(P[2], 5.0f);
  ASSERT_EQ(call("getNormalPositionPlane", Args().i(w).i(1).s(P, 3).s(N, 3)), 0);  // c = 0
  EXPECT_FLOAT_EQ(P[1], -2.0f);
  EXPECT_FLOAT_EQ(P[2], 0.0f);
  EXPECT_FLOAT_EQ(callf("getDPlane", Args().i(w).i(0)), -5.0f);
  EXPECT_FLOAT_EQ(callf("getBPlane", Args().i(w).i(1)), 2.0f);
  for (int np : {-1, 2, 6}) {
    EXPECT_EQ(call("getNormalPositionPlane", Args().i(w).i(np).s(P, 3).s(N, 3)), -1) << np;
    EXPECT_FLOAT_EQ(callf("getAPlane", Args().i(w).i(np)), -10000.0f) << np;
  }

  o->Params[LIGHT_BLOCK_LIGHTS + 2] = 17;
  EXPECT_EQ(call("getLightWorld", Args().i(w).i(2)), 17);
  EXPECT_EQ(call("getLightWorld", Args().i(w).i(3)), -1);
  EXPECT_EQ(call("getLightWorld", Args().i(w).i(-1)), -1);
  scene->AddedOwner[a] = -1;
  EXPECT_EQ(call("getLightAdded", Args().i(a).i(2)), -666);
  scene->AddedOwner[a] = w;
  EXPECT_EQ(call("getLightAdded", Args().i(a).i(2)), 17);
  EXPECT_EQ(call("getLightAdded", Args().i(a).i(3)), -1);
}

// The height rows from a script: each name has the one parameter list
// "(int n)", so the one-argument form reaches the object's highest vertex
// and the form with two keys and a factor is refused at compile time with
// the argument-count diagnostic, and nothing runs.
TEST_F(SceneRows, HeightRowsTakeOneArgumentFromAScript) {
  const int w = add_world(column(3, 4));
  const int a = add_added(column(2, 7));
  auto open = [](const std::string& body) {
    return "int OPEN()\n{\n" + body + "\n}\nint LOOP()\n{\n  return 0;\n}\nint CLOSE()\n{\n  return 0;\n}\n";
  };
  ScriptProgram p;
  ASSERT_TRUE(ScriptCompile(open("  return getWorldMaxY(" + std::to_string(w) + ") * 10 + getAddedMaxY(" +
                                 std::to_string(a) + ");"),
                            &p));
  ScriptStart(&p);
  EXPECT_EQ(ScriptRunOpen(&p), 6 * 10 + 8);
  ScriptRelease(&p);
  for (const char* keyed : {"getWorldMaxY", "getAddedMaxY"}) {
    ScriptProgram q;
    EXPECT_FALSE(ScriptCompile(open(std::string("  return ") + keyed + "(0,0,1,0.5);"), &q)) << keyed;
    bool told = false;
    for (const std::string& d : q.diagnostics)
      told = told || (d.find("invalid number of parameters") != std::string::npos && d.find(keyed) != std::string::npos);
    EXPECT_TRUE(told) << keyed;
    ScriptRelease(&q);
  }
}

TEST_F(SceneRows, StoredPlacements) {
  const int a = add_added(column(1, 0));
  float v[3] = {9, 9, 9};
  EXPECT_EQ(call("getPositionAdded1", Args().i(a).s(v, 3)), -1);  // absent
  EXPECT_FLOAT_EQ(v[0], 9.0f);
  scene->AddedPointLights[a][3] = new QORPointLight{{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}};
  EXPECT_EQ(call("getPositionAdded4", Args().i(a).s(v, 3)), 0);
  EXPECT_FLOAT_EQ(v[2], 3.0f);
  EXPECT_EQ(call("getRotationAdded4", Args().i(a).s(v, 3)), 0);
  EXPECT_FLOAT_EQ(v[0], 4.0f);
  EXPECT_EQ(call("getScalingAdded4", Args().i(a).s(v, 3)), 0);
  EXPECT_FLOAT_EQ(v[1], 8.0f);
  EXPECT_EQ(call("getScalingAdded4", Args().i(-1).s(v, 3)), -1);
  EXPECT_EQ(call("getScalingAdded4", Args().i(QOR_MAX_OBJECTS).s(v, 3)), -1);
  EXPECT_EQ(call("getScalingAdded4", Args().i(a).i(0)), -1);
}

TEST_F(SceneRows, SelectedObjectNameAndKeys) {
  float p[3] = {1, 2, 3};
  EXPECT_EQ(call("setName", Args().t("x")), -1);
  EXPECT_EQ(call("initKeys", Args().i(2)), -1);
  EXPECT_EQ(call("setVertexKey", Args().i(0).i(0).s(p, 3)), -1);
  const int w = add_world(column(3, 0));
  EXPECT_EQ(call("selectWorldObject", Args().i(w + 1)), -1);
  ASSERT_EQ(call("selectWorldObject", Args().i(w)), 0);
  const std::string longname(300, 'n');
  EXPECT_EQ(call("setName", Args().t(longname.c_str())), 0);
  EXPECT_EQ(std::strlen(scene->WorldObjects[w]->Name), size_t(127));
  EXPECT_EQ(call("initKeys", Args().i(1025)), -1);
  ASSERT_EQ(call("initKeys", Args().i(2)), 0);
  EXPECT_EQ(scene->WorldObjects[w]->nKeys, 2);
  EXPECT_EQ(call("setVertexKey", Args().i(2).i(1).s(p, 3)), 0);
  EXPECT_FLOAT_EQ(scene->WorldObjects[w]->Keys[1][2].Stok.y, 2.0f);
  for (auto [n, k] : {std::pair{3, 0}, std::pair{-1, 0}, std::pair{0, 2}, std::pair{0, -1}})
    EXPECT_EQ(call("setVertexKey", Args().i(n).i(k).s(p, 3)), -1) << n << " " << k;
  EXPECT_EQ(call("initKeys", Args().i(0)), 0);  // the keys go
  EXPECT_EQ(scene->WorldObjects[w]->nKeys, 0);
  scene->WorldObjects[w]->FreeKeys();
}

TEST_F(SceneRows, BackupRestoreAndClean) {
  add_world(column(2, 0));
  add_added(column(3, 0));
  EXPECT_EQ(call("restoreSceneData", Args()), -1);  // no backup: nothing lost
  EXPECT_EQ(scene->nbWorldObjects, 1);
  ASSERT_EQ(call("backupSceneData", Args()), 0);
  add_world(column(4, 0));
  ASSERT_EQ(call("backupSceneData", Args()), 0);  // the second backup replaces the first
  scene->WorldObjects[0]->Vertices[0].Stok.y = 55;
  fx::Release(scene->AddedObjects[0]);
  scene->AddedObjects[0] = nullptr;
  scene->nbAddedObjects = 0;
  ASSERT_EQ(call("restoreSceneData", Args()), 0);
  EXPECT_EQ(scene->nbWorldObjects, 2);
  EXPECT_EQ(scene->nbAddedObjects, 1);
  EXPECT_FLOAT_EQ(scene->WorldObjects[0]->Vertices[0].Stok.y, 0.0f);
  EXPECT_EQ(scene->AddedObjects[0]->nVertices, 3);
  // The backup stays intact: a change to the restored copy does not reach it.
  scene->WorldObjects[1]->Vertices[3].Stok.y = -7;
  ASSERT_EQ(call("restoreSceneData", Args()), 0);
  EXPECT_FLOAT_EQ(scene->WorldObjects[1]->Vertices[3].Stok.y, 3.0f);
  EXPECT_EQ(scene->WorldObjects[1]->nVertices, 4);
  // Another package loaded since the backup: refused, the scene kept.
  char kept[QOR_PATH_SIZE];
  std::memcpy(kept, NameOfQOR, sizeof kept);
  std::strcpy(NameOfQOR, "other.qor");
  EXPECT_EQ(call("restoreSceneData", Args()), -1);
  std::memcpy(NameOfQOR, kept, sizeof kept);
  EXPECT_EQ(scene->nbWorldObjects, 2);
  EXPECT_EQ(call("cleanSceneData", Args()), 0);
  EXPECT_EQ(call("restoreSceneData", Args()), -1);
  EXPECT_EQ(scene->nbWorldObjects, 2);
  EXPECT_EQ(call("calculateAll", Args()), 0);
}

// The package the engine writes before a backup, a change and a restore
// reads back, through the independent reader tools/qor_dump.py, the same as
// the package written after.
TEST_F(SceneRows, ARestoredSceneSavesAsBeforeTheChange) {
  add_world(fx::SplitCube());
  add_world(fx::SplitCube());
  add_added(fx::SplitCube());
  for (int i = 0; i < 2; i++) scene->WorldObjects[i]->Coo = {float(i), 0, 0};
  const std::string base = testing::TempDir() + "restore_" + std::to_string(getpid());
  auto dump = [&](const char* tag) {
    const std::string path = base + tag + ".qor";
    EXPECT_EQ(scene->Save(path.c_str(), false, 0, false, 0), QOR_SAVE_OK);
    std::string out = qor_peer::Run(QOR_SOURCE_DIR "/tools/qor_dump.py", "--flat " + path).out;
    std::remove(path.c_str());
    return out;
  };
  const std::string before = dump("a");
  ASSERT_FALSE(before.empty());
  ASSERT_EQ(call("backupSceneData", Args()), 0);
  scene->WorldObjects[1]->Vertices[2].Stok = {9, 9, 9};
  fx::Release(scene->AddedObjects[0]);
  scene->AddedObjects[0] = nullptr;
  scene->nbAddedObjects = 0;
  EXPECT_NE(dump("b"), before);
  ASSERT_EQ(call("restoreSceneData", Args()), 0);
  EXPECT_EQ(dump("c"), before);
}

TEST_F(SceneRows, ShuffledPositions) {
  float* tab = fn->NewVar1("tab", VAR_FLOAT_ARRAY, 24, 1)->data_float;
  pos_RAND = 100;
  EXPECT_EQ(call("hasardPositions", Args().t("none").i(8).i(1).i(1).i(1)), -1);
  EXPECT_EQ(pos_RAND, 100);  // no value drawn
  ASSERT_EQ(call("hasardPositions", Args().t("tab").i(8).i(1).i(1).i(1)), 0);
  EXPECT_EQ(pos_RAND, 164);
  std::set<std::tuple<float, float, float>> corners;
  for (int m = 0; m < 8; m++) {
    for (int k = 0; k < 3; k++) EXPECT_TRUE(tab[3 * m + k] == -0.5f || tab[3 * m + k] == 0.5f);
    corners.insert({tab[3 * m], tab[3 * m + 1], tab[3 * m + 2]});
  }
  EXPECT_EQ(corners.size(), size_t(8));
  const float kept = tab[0];
  pos_RAND = 0;
  EXPECT_EQ(call("hasardPositions", Args().t("tab").i(9).i(1).i(1).i(1)), -1);   // past the grid
  EXPECT_EQ(call("hasardPositions", Args().t("tab").i(9).i(2).i(2).i(2)), -1);   // past 24 floats
  EXPECT_EQ(call("hasardPositions", Args().t("tab").i(1).i(-1).i(1).i(1)), -1);  // empty grid
  EXPECT_EQ(call("hasardPositions", Args().t("tab").i(0).i(-1).i(1).i(1)), 0);
  EXPECT_EQ(pos_RAND, 0);
  EXPECT_FLOAT_EQ(tab[0], kept);
}

// A larger grid comes out as a permutation of its points: numpy's
// lexicographic sort of what the row wrote is the grid, centred, and the
// order is not the grid's own.
TEST_F(SceneRows, ShuffledPositionsPermuteTheGridAsNumpySortsThem) {
  if (!qor_test::have_python_modules("numpy")) QOR_SKIP_OR_FAIL("python3-numpy is not installed");
  const int n = 4 * 3 * 5;
  float* tab = fn->NewVar1("grid", VAR_FLOAT_ARRAY, 3 * n, 1)->data_float;
  pos_RAND = 9;
  ASSERT_EQ(call("hasardPositions", Args().t("grid").i(n).i(3).i(2).i(4)), 0);
  EXPECT_EQ(pos_RAND, 9 + n * n);
  const std::string base = testing::TempDir() + "hasard_" + std::to_string(getpid());
  {
    std::ofstream out(base + ".txt");
    for (int m = 0; m < n; m++) out << tab[3 * m] << " " << tab[3 * m + 1] << " " << tab[3 * m + 2] << "\n";
  }
  std::ofstream(base + ".py") <<
      "import numpy as np\n"
      "p = np.loadtxt('" + base + ".txt')\n"
      "g = np.array([(i, j, k) for i in range(4) for j in range(3) for k in range(5)], dtype=float) - [1.5, 1.0, 2.0]\n"
      "s = p[np.lexsort((p[:, 2], p[:, 1], p[:, 0]))]\n"
      "assert np.array_equal(s, g), 'not a permutation of the grid'\n"
      "assert not np.array_equal(p, g), 'not shuffled'\n"
      "print('permutation')\n";
  EXPECT_EQ(qor_test::run_output_line("/usr/bin/python3 " + base + ".py"), "permutation");
  std::remove((base + ".txt").c_str());
  std::remove((base + ".py").c_str());
}

TEST_F(SceneRows, LoopAndTimer) {
  EXPECT_EQ(call("getLoop", Args()), 0);
  EXPECT_EQ(call("resetTIMEDT", Args()), 0);
  EXPECT_EQ(call("waitParallels", Args()), 0);
}

}  // namespace
