// The script file built-ins against a real scene's embedded files: a bare
// name reads the package copy, insideAddFile adds a disk file once and never
// replaces one, and the added file serves every later open.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

#include "foundation/textbuf.h"
#include "scene/classQOR.h"
#include "script/runtime/builtins.h"
#include "script/runtime/script_paths.h"
#include "script/runtime/warpfile.h"

namespace {

struct SceneFiles : ::testing::Test {
  QOR* before = ActualScene;
  std::unique_ptr<QOR> q = std::make_unique<QOR>();
  std::string dir = ::testing::TempDir() + "qor_scene_files_" + std::to_string(getpid());
  void SetUp() override {
    std::filesystem::create_directories(dir);
    ActualScene = q.get();
    ScriptSetSceneRoot(dir.c_str());
    qor::str_copy(SCENE_FOLDER_PREFIX, (dir + "/").c_str());
  }
  void TearDown() override {
    ScriptFileCloseAll();
    ActualScene = before;
    ScriptSetSceneRoot("");
    SCENE_FOLDER_PREFIX[0] = 0;
    std::filesystem::remove_all(dir);
  }
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
  }
  static Variable text_arg(const char* s) {
    Variable v;
    v.type = VAR_TEXT;
    v.text = const_cast<char*>(s);
    return v;
  }
  int call(int32_t (*fn)(Variable*), const char* name, int rw = 0) {
    Variable args[2] = {text_arg(name), {}};
    args[1].type = VAR_INT;
    args[1].value_int = rw;
    return fn(args);
  }
  std::string first_bytes(int h) {
    char buf[16];
    return std::string(buf, WARPfread(buf, sizeof buf, ScriptFileHandle(h)));
  }
};

TEST_F(SceneFiles, PackageCopyFirstAndAddedFilesServeLaterOpens) {
  q->AddInsideFile("levels/both.dat", reinterpret_cast<const uint8_t*>("PKG"), 3);
  write("both.dat", "DISK");
  write("new.dat", "NEW");
  EXPECT_EQ(call(script_file_exists, "both.dat"), 3);
  int h = call(script_file_open, "both.dat", SCRIPT_READ);
  EXPECT_EQ(first_bytes(h), "PKG");

  const std::string both = dir + "/both.dat", added = dir + "/new.dat";
  EXPECT_EQ(call(script_inside_add_file, both.c_str()), 0);  // the base name is there already
  EXPECT_EQ(q->LoadingInsideFile("both.dat")->size, 3);
  EXPECT_EQ(call(script_inside_add_file, (dir + "/missing").c_str()), -1);
  EXPECT_EQ(call(script_inside_add_file, added.c_str()), 1);
  EXPECT_STREQ(q->InsideFiles.last->data.name, added.c_str());
  std::filesystem::remove(added);
  EXPECT_EQ(call(script_file_exists, "new.dat"), 3);
  EXPECT_EQ(call(script_full_path_file_exist, added.c_str()), -1);
  h = call(script_file_open, "new.dat", SCRIPT_READ);
  EXPECT_EQ(first_bytes(h), "NEW");
  EXPECT_EQ(nfs, 2);
}

TEST_F(SceneFiles, TextureCopiesAreFreedOnlyForSlotsOfTheTable) {
  Variable slot;
  slot.type = VAR_INT;
  for (int n : {0, QOR_TEXTURE_SLOTS - 1}) {
    slot.value_int = n;
    EXPECT_EQ(script_free_obsolete_data_texture(&slot), 0) << n;
  }
  for (int n : {-1, QOR_TEXTURE_SLOTS, 1 << 30}) {
    slot.value_int = n;
    EXPECT_EQ(script_free_obsolete_data_texture(&slot), -1) << n;
  }
}

}  // namespace
