// Every spatial row that takes an object, vertex, face or clone number,
// given numbers outside the scene's tables: the row's failure value, the
// result vectors untouched.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "scene/builtins/builtins.h"
#include "scene/classQOR.h"
#include "tests/mesh/fixtures.h"
#include "tests/scene/builtins/builtin_args.h"

namespace {

using builtin_test::Args;
using builtin_test::call;
using builtin_test::callf;

TEST(SpatialRefusals, BadNumbersAnswerTheFailureValue) {
  ScriptBuiltinsInstall();
  auto scene = std::make_unique<QOR>();
  QOR* saved = ActualScene;
  ActualScene = scene.get();
  // One object in each table, and an empty world slot 1.
  CObject3D* w = fx::Make({fx::V(0, 0, 0), fx::V(1, 0, 0), fx::V(0, 0, 1)}, {0, 2, 1});
  CObject3D* a = fx::Make({fx::V(0, 0, 0), fx::V(1, 0, 0), fx::V(0, 0, 1)}, {0, 2, 1});
  scene->WorldObjects[0] = w;
  scene->nbWorldObjects = 2;
  scene->AddedObjects[0] = a;
  scene->nbAddedObjects = 1;
  scene->nbClones = 1;
  float v[8][3];
  for (auto& r : v) r[0] = r[1] = r[2] = 7;
  float d[3] = {0, -1, 0};
  for (int bad : {-1, 1, 2, 8191, 8192, 1 << 30}) {
    // The mesh has three vertices: 1 and 2 are vertex numbers it holds.
    const int badv = bad == 1 || bad == 2 ? bad + 2 : bad;
    struct Row {
      const char* name;
      Args args;
      float fail;
      bool is_float;
    } rows[] = {
        {"textureBetween", Args().i(bad).f(0).f(1).f(0).f(0).f(-1).f(0), -1, false},
        {"intersectionWO", Args().i(bad).s(v[0], 3).s(d, 3).s(v[1], 3), 0, false},
        {"intersectionWOADD", Args().i(bad).s(v[0], 3).s(d, 3).s(v[1], 3), 0, false},
        {"getMappingInfos", Args().i(bad), 0, false},
        {"getMappingInfosAdded", Args().i(bad), 0, false},
        {"getI", Args().i(bad).s(v[0], 3), -1, false},
        {"getNormalI", Args().i(bad).s(v[0], 3), -1, false},
        {"getIAdded", Args().i(bad).s(v[0], 3), -1, false},
        {"getNormalIAdded", Args().i(bad).s(v[0], 3), -1, false},
        {"getIX", Args().i(bad), -1, true},
        {"getIZAdded", Args().i(bad), -1, true},
        {"getWorldNavMeshFace", Args().i(bad).s(v[0], 3), -1, false},
        {"getAddedNavMeshFace3D", Args().i(bad).s(v[0], 3).f(-2), -1, false},
        {"getWorldNavMeshNextFromVector", Args().i(0).i(bad).s(v[0], 3).s(v[1], 3).s(v[2], 3), -1, false},
        {"getWorldRecNavMeshNextFromVector", Args().i(0).i(bad).i(0).s(v[0], 3).s(v[1], 3).i(3).s(v[2], 3), -1, false},
        {"getWorldRecNavMeshNextFromVector", Args().i(0).i(0).i(bad).s(v[0], 3).s(v[1], 3).i(3).s(v[2], 3), -1, false},
        {"getAddedRecNavMeshNextFromVector", Args().i(bad).i(0).i(0).s(v[0], 3).s(v[1], 3).i(3).s(v[2], 3), -1, false},
        {"getCloserVertex", Args().i(bad).s(v[0], 3), -1, false},
        {"getCloserVertexAddedCalc", Args().i(bad).s(v[0], 3), -1, false},
        {"setWorldPrecalc", Args().i(bad), -1, false},
        {"setAddedPrecalcCalc", Args().i(bad), -1, false},
        {"getLongerDirection", Args().i(0).i(badv).s(v[0], 3), -1, false},
        {"getLongerDirectionCalc", Args().i(bad).i(0).s(v[0], 3), -1, false},
        {"getLongerDirectionFrom", Args().i(0).i(badv).s(d, 3).s(v[0], 3), -1, false},
        {"boundingsWorld", Args().i(bad).s(v[0], 3).s(v[1], 3).s(v[2], 3), -1, false},
        {"boundingsAddedCalc", Args().i(bad).s(v[0], 3).s(v[1], 3).s(v[2], 3), -1, false},
        {"distanceToAdded", Args().i(bad).s(v[0], 3), -1, true},
        {"distanceAddedToAdded", Args().i(0).i(bad), -1, true},
        {"isAddedInsideWorld", Args().i(0).i(bad), 0, false},
        {"isWorldInsideAdded", Args().i(bad).i(0), 0, false},
        {"calcWorld3DQuad", Args().i(bad).f(1).f(0).s(v[0], 3).s(d, 3).s(v[1], 3).s(v[2], 3).s(v[3], 3).s(v[4], 3), -666,
         true},
        {"calcAdded3DQuad", Args().i(bad).f(1).f(0).s(v[0], 3).s(d, 3).s(v[1], 3).s(v[2], 3).s(v[3], 3).s(v[4], 3), -666,
         true},
        {"getCloneRadius", Args().i(bad), -1, true},
        {"isClonePicked", Args().i(bad), 0, false},
        {"isMouseOnAdded", Args().i(bad), 0, false},
        {"setCloneOptimizedOclusion", Args().i(bad).f(1), -1, false},
        {"getPositionAnimAdded", Args().i(bad).s(v[0], 3), -1, false},
        {"getRotationAnimAdded", Args().i(bad).s(v[0], 3), -1, false},
    };
    for (Row& r : rows) {
      const std::string what = std::string(r.name) + " with " + std::to_string(bad);
      if (r.is_float) {
        EXPECT_EQ(callf(r.name, r.args), r.fail) << what;
      } else {
        EXPECT_EQ(call(r.name, r.args), (int)r.fail) << what;
      }
      for (auto& k : v) EXPECT_TRUE(k[0] == 7 && k[1] == 7 && k[2] == 7) << what;
    }
  }
  scene->WorldObjects[0] = scene->AddedObjects[0] = nullptr;
  scene->nbWorldObjects = scene->nbAddedObjects = scene->nbClones = 0;
  fx::Release(w);
  fx::Release(a);
  ActualScene = saved;
}

}  // namespace
