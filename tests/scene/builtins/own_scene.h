#pragma once
// A fixture whose test runs on a scene of its own as ActualScene, with the
// script rows bound; the objects a test adds are released at its end.
#include <gtest/gtest.h>

#include <memory>

#include "scene/builtins/builtins.h"
#include "scene/classQOR.h"
#include "tests/mesh/fixtures.h"

namespace builtin_test {

class OwnScene : public testing::Test {
 protected:
  static void SetUpTestSuite() { ScriptBuiltinsInstall(); }
  void SetUp() override {
    scene = std::make_unique<QOR>();
    saved = ActualScene;
    ActualScene = scene.get();
  }
  void TearDown() override {
    for (int i = 0; i < scene->nbWorldObjects; i++) fx::Release(scene->WorldObjects[i]);
    for (int i = 0; i < scene->nbAddedObjects; i++) fx::Release(scene->AddedObjects[i]);
    scene->nbWorldObjects = scene->nbAddedObjects = 0;
    scene->nbClones = 0;
    ActualScene = saved;
  }
  int add_world(CObject3D* o) {
    scene->WorldObjects[scene->nbWorldObjects] = o;
    return scene->nbWorldObjects++;
  }
  int add_added(CObject3D* o) {
    scene->AddedObjects[scene->nbAddedObjects] = o;
    return scene->nbAddedObjects++;
  }
  std::unique_ptr<QOR> scene;
  QOR* saved = nullptr;
};

}  // namespace builtin_test
