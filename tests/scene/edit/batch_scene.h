#pragma once
// A fixture whose test edits a scene of its own (ActualScene, the script
// rows bound) through the edit batch rows, as a scene script sends its
// command lines: every table mode off and no world object selected at the
// start; every object left in either table released at the end.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "scene/builtins/builtins.h"
#include "scene/classQOR.h"
#include "scene/current_object.h"
#include "scene/preview_buffers.h"
#include "tests/scene/builtins/builtin_args.h"

namespace edit_test {

class BatchScene : public testing::Test {
 protected:
  static void SetUpTestSuite() { ScriptBuiltinsInstall(); }
  void SetUp() override {
    scene = std::make_unique<QOR>();
    saved = ActualScene;
    ActualScene = scene.get();
    TOGGLE_ADDED = TOGGLE_SELECTION = 0;
    std::memset(WorldObjectSelected, 0, sizeof WorldObjectSelected);
  }
  void TearDown() override {
    ActualScene = saved;
    for (CObject3D** table : {scene->WorldObjects, scene->AddedObjects})
      for (int i = 0; i < QOR_MAX_OBJECTS; i++)
        if (CObject3D*& o = table[i]) o->Free(), delete o, o = nullptr;
    scene->nbWorldObjects = scene->nbAddedObjects = 0;
    TOGGLE_ADDED = TOGGLE_SELECTION = 0;
    builtin_test::call("GenScriptClean", builtin_test::Args());
  }
  // The lines alone in the batch, run once.
  void batch(const std::string& lines) {
    builtin_test::call("GenScriptClean", builtin_test::Args());
    builtin_test::call("GenScriptAdd", builtin_test::Args().t(lines.c_str()));
    builtin_test::call("GenScriptDo", builtin_test::Args());
  }
  std::unique_ptr<QOR> scene;
  QOR* saved = nullptr;
};

}  // namespace edit_test
