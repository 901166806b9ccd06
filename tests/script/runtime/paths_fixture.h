#pragma once
// A scene folder, a data folder, the private temporary folder and a folder
// outside all three, made fresh for each test under the test's temporary
// directory, with the folder texts of the file built-ins pointed at them.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "foundation/textbuf.h"
#include "script/runtime/script_paths.h"

namespace rt_test {

struct FolderTree {
  std::string top, scene, data, temp, outside;
  char saved_temp[sizeof TEMPORARY_DIRECTORY_FOR_FILES_SLEEP_PACK] = {};

  FolderTree() {
    top = ::testing::TempDir() + "qor_rt2_" + std::to_string(getpid()) + "_" +
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(top);
    scene = top + "/scene";
    data = top + "/data";
    temp = top + "/temp";
    outside = top + "/outside";
    for (const std::string& d : {scene, data, temp, outside}) std::filesystem::create_directories(d);
    std::memcpy(saved_temp, TEMPORARY_DIRECTORY_FOR_FILES_SLEEP_PACK, sizeof saved_temp);
    qor::str_copy(TEMPORARY_DIRECTORY_FOR_FILES_SLEEP_PACK, (temp + "/").c_str());
    qor::str_copy(ExecutablePath, data.c_str());
    ScriptSetSceneRoot(scene.c_str());
    qor::str_copy(SCENE_FOLDER_PREFIX, (scene + "/").c_str());
    qor::str_copy(current_path, scene.c_str());
  }
  ~FolderTree() {
    std::memcpy(TEMPORARY_DIRECTORY_FOR_FILES_SLEEP_PACK, saved_temp, sizeof saved_temp);
    ExecutablePath[0] = SCENE_FOLDER_PREFIX[0] = current_path[0] = 0;
    ScriptSetSceneRoot("");
    std::filesystem::remove_all(top);
  }
  static void write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // Every entry below the top folder, for checks that nothing was created.
  std::string listing() const {
    std::string all;
    for (auto& e : std::filesystem::recursive_directory_iterator(top)) all += e.path().string() + "\n";
    return all;
  }
};

}  // namespace rt_test
