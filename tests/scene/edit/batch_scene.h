#pragma once
// A fixture whose test edits a scene of its own (ActualScene, the script
// rows bound) through the edit batch rows, as a scene script sends its
// command lines: every table mode off and no world object selected at the
// start; every object left in either table released at the end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/log.h"

#include "scene/anim_paths.h"
#include "scene/builtins/builtins.h"
#include "scene/classQOR.h"
#include "scene/current_object.h"
#include "scene/edit/edit_command.h"
#include "scene/preview_buffers.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/scene/builtins/own_scene.h"

namespace edit_test {

class BatchScene : public builtin_test::OwnScene {
 protected:
  void SetUp() override {
    OwnScene::SetUp();
    ResetEditNotices();  // each test is a scene run of its own
    TOGGLE_ADDED = TOGGLE_SELECTION = 0;
    std::memset(WorldObjectSelected, 0, sizeof WorldObjectSelected);
  }
  // Edits leave objects past the counts too (a slot emptied and refilled):
  // every slot is released.
  void TearDown() override {
    for (CObject3D** table : {scene->WorldObjects, scene->AddedObjects})
      for (int i = 0; i < QOR_MAX_OBJECTS; i++)
        if (CObject3D*& o = table[i]) o->Free(), delete o, o = nullptr;
    scene->nbWorldObjects = scene->nbAddedObjects = 0;
    TOGGLE_ADDED = TOGGLE_SELECTION = 0;
    builtin_test::call("GenScriptClean", builtin_test::Args());
    OwnScene::TearDown();
  }
  // The lines alone in the batch, run once.
  void batch(const std::string& lines) {
    builtin_test::call("GenScriptClean", builtin_test::Args());
    builtin_test::call("GenScriptAdd", builtin_test::Args().t(lines.c_str()));
    builtin_test::call("GenScriptDo", builtin_test::Args());
  }
};

// A batch scene that keeps the log lines said while its test runs, in
// order, in `said`.
class LoggedBatchScene : public BatchScene {
 protected:
  void SetUp() override {
    BatchScene::SetUp();
    listener() = &said;
    qor::set_log_sink([](const char*, qor::LogLevel, const char* line) { listener()->push_back(line); });
  }
  void TearDown() override {
    qor::set_log_sink(nullptr);
    listener() = nullptr;
    BatchScene::TearDown();
  }
  std::vector<std::string> said;

 private:
  static std::vector<std::string>*& listener() {
    static std::vector<std::string>* kept = nullptr;
    return kept;
  }
};

}  // namespace edit_test
