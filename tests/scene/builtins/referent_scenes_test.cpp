// Referent scenes that cannot be loaded as asked: a file name longer than
// the old name field, a file gone since its virtual object was made, a
// file the loader refuses, and a table with no empty slot left.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "mesh/object3d.h"
#include "scene/classQOR.h"
#include "scene/secondary.h"
#include "scene/secondary_scenes.h"
#include "scene/virtual_objects.h"
#include "script/runtime/script_paths.h"
#include "tests/player/test_package.h"
#include "tests/scene/builtins/builtin_args.h"

namespace fs = std::filesystem;

namespace {

constexpr int kTop = QOR_SECONDARY_SLOTS - 1;

class ReferentScenes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ScriptBuiltinsInstall(); }
  fs::path dir;
  void SetUp() override {
    dir = fs::temp_directory_path() / ("qor_referents_" + std::to_string(getpid()));
    fs::create_directories(dir);
    ASSERT_TRUE(ScriptSetSceneRoot(dir.c_str()));
    std::snprintf(str_directory_qor, sizeof str_directory_qor, "%s", dir.c_str());
    ActualScene = &Scene;
    SecondaryScenesInit();
    for (int i = 0; i < 2; i++) {
      Scene.AddedObjects[i] = new CObject3D;
      Scene.AddedObjects[i]->Cube(0.5f, 0.5f, 0.5f);
    }
    Scene.nbAddedObjects = 2;
    ResetVirtualObjects();
    oldnbwoadded = 2;
  }
  void TearDown() override {
    secondarySceneLoadTerminate();
    ResetVirtualObjects();
    CleanSecondariesFromMain();
    for (int i = 0; i < 2; i++) {
      Scene.AddedObjects[i]->Free();
      delete Scene.AddedObjects[i];
      Scene.AddedObjects[i] = nullptr;
    }
    Scene.nbAddedObjects = 0;
    oldnbwoadded = -1;
    ActualScene = &Scene;
    fs::remove_all(dir);
  }
  void package(const std::string& name) {
    TestPackageOptions o;
    o.script = kEmptyScript;
    ASSERT_TRUE(WriteTestPackage((dir / name).string(), o));
  }
  static void passes(int n) {
    for (int k = 0; k < n; k++) ManageReferentScenes();
  }
};

// A file name of 200 characters is found again by every later pass: one
// load, whatever the number of passes.
TEST_F(ReferentScenes, ALongFileNameIsLoadedOnce) {
  const std::string name = std::string(196, 'r') + ".qor";
  package(name);
  ASSERT_EQ(AddVirtualObject(&Scene, 0, name.c_str(), "crate", ""), 0);
  ASSERT_EQ(AddVirtualObject(&Scene, 1, name.c_str(), "ground", ""), 1);
  EXPECT_EQ(ManageReferentScenes(), 1);
  secondarySceneLoadTerminate();
  passes(8);
  ASSERT_NE(SCENES[kTop], nullptr);
  EXPECT_EQ(SCENES[kTop]->referentName, name);
  EXPECT_EQ(SCENES[kTop]->referentState, 1);
  EXPECT_EQ(SCENES[kTop - 1], nullptr) << "no second load of the same file";
  EXPECT_EQ(OnTheFlyObjects[0].slot, kTop);
  EXPECT_EQ(OnTheFlyObjects[1].slot, kTop);
  EXPECT_EQ(OnTheFlyObjects[1].referentKind, 0) << "resolved in the loaded scene";
}

// A file removed after its virtual object was made starts no load and
// leaves no empty record; a refused file is loaded once, and its slot is
// freed once its virtual object is gone.
TEST_F(ReferentScenes, FilesThatCannotBeLoadedLeaveNoScene) {
  package("gone.qor");
  ASSERT_EQ(AddVirtualObject(&Scene, 0, "gone.qor", "crate", ""), 0);
  fs::remove(dir / "gone.qor");
  testing::internal::CaptureStderr();
  EXPECT_EQ(ManageReferentScenes(), 1) << "tried again later";
  EXPECT_EQ(ManageReferentScenes(), 1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("no such file"), std::string::npos);
  EXPECT_EQ(SCENES[kTop], nullptr);
  EXPECT_EQ(OnTheFlyObjects[0].slot, -1);
  EXPECT_EQ(OnTheFlyObjects[0].referentScene, nullptr);
  DeleteReferentOntheFly(&Scene, 0);

  std::ofstream(dir / "bad.qor", std::ios::binary) << std::string(600, 'Q');
  ASSERT_EQ(AddVirtualObject(&Scene, 1, "bad.qor", "crate", ""), 0);
  testing::internal::CaptureStderr();
  ManageReferentScenes();
  secondarySceneLoadTerminate();
  passes(4);
  testing::internal::GetCapturedStderr();
  ASSERT_NE(SCENES[kTop], nullptr);
  EXPECT_EQ(SCENES[kTop]->loadFailed, 1);
  EXPECT_EQ(SCENES[kTop - 1], nullptr) << "a refused file is not loaded again";
  EXPECT_EQ(OnTheFlyObjects[0].referentIndex, -1);
  DeleteReferentOntheFly(&Scene, 1);
  EXPECT_TRUE(isDelSceneItem(kTop));
  ManageReferentScenes();
  EXPECT_EQ(SCENES[kTop], nullptr) << "the failed load is freed";
  EXPECT_TRUE(DelSceneItems.empty());
}

// With every slot from 8,191 down to 1 taken, a pass starts no load and
// keeps the table dirty; the first slot that empties takes the load.
// Slots 1 to 8,191 taken by one record without a scene while it lives.
struct TakenSlots {
  SecondaryScene filler;
  TakenSlots() {
    for (int i = 1; i < QOR_SECONDARY_SLOTS; i++) SCENES[i] = &filler;
  }
  ~TakenSlots() {
    for (SecondaryScene*& s : SCENES)
      if (s == &filler) s = nullptr;
  }
};

TEST_F(ReferentScenes, AFullTableStartsNoLoadUntilASlotEmpties) {
  package("ref.qor");
  {
    auto taken = std::make_unique<TakenSlots>();
    ASSERT_EQ(AddVirtualObject(&Scene, 0, "ref.qor", "crate", ""), 0);
    EXPECT_EQ(ManageReferentScenes(), 1);
    EXPECT_EQ(ManageReferentScenes(), 1);
    EXPECT_EQ(OnTheFlyObjects[0].slot, -1);
    SCENES[kTop - 3] = nullptr;
    EXPECT_EQ(ManageReferentScenes(), 1);
    EXPECT_EQ(OnTheFlyObjects[0].slot, kTop - 3);
    secondarySceneLoadTerminate();
  }
  ASSERT_NE(SCENES[kTop - 3], nullptr);
  EXPECT_EQ(SCENES[kTop - 3]->referentState, 1);
}

}  // namespace
