// The resolver of script-given names: what each root lets through, what is
// refused, and that refusing creates nothing.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

#include "paths_fixture.h"
#include "script/runtime/script_paths.h"

namespace {

struct ScriptPaths : ::testing::Test {
  rt_test::FolderTree tree;
  std::string real(const std::string& p) {
    char r[PATH_MAX];
    return realpath(p.c_str(), r) ? r : "";
  }
};

TEST_F(ScriptPaths, RootsLetTheirOwnFilesThrough) {
  const std::string scene = real(tree.scene), data = real(tree.data), temp = real(tree.temp);
  struct Case { std::string base, name; unsigned flags; std::string want; } cases[] = {
      {tree.scene + "/", "a.dat", SCRIPT_PATH_PLAIN, scene + "/a.dat"},
      {tree.scene, "sub/b.dat", SCRIPT_PATH_SLASH, scene + "/sub/b.dat"},
      {tree.scene + "/", "sub\\c.dat", SCRIPT_PATH_BACKSLASHES, scene + "/sub/c.dat"},
      {tree.scene + "/./", "d", SCRIPT_PATH_PLAIN, scene + "/d"},
      {"", tree.data + "/preset.txt", SCRIPT_PATH_PLAIN, data + "/preset.txt"},
      {"", tree.temp + "/x", SCRIPT_PATH_PLAIN, temp + "/x"},
      {tree.temp, "", SCRIPT_PATH_SLASH, ""},  // no name
      {"", tree.scene, SCRIPT_PATH_PLAIN, scene},  // the root itself
      // A base that climbs out and back in is judged by where it lands.
      {tree.outside + "/../scene/", "e", SCRIPT_PATH_PLAIN, scene + "/e"},
  };
  for (const auto& c : cases) {
    char out[1024] = "junk";
    bool ok = ScriptResolvePath(out, sizeof out, c.base.c_str(), c.name.c_str(), c.flags);
    EXPECT_EQ(ok, !c.want.empty()) << c.base << " | " << c.name;
    EXPECT_EQ(out, c.want) << c.base << " | " << c.name;
  }
}

TEST_F(ScriptPaths, HostileNamesAreRefused) {
  const std::string before = tree.listing();
  std::filesystem::create_directory_symlink(tree.outside, tree.scene + "/escape");
  const std::string long_name(2000, 'n');
  struct Case { std::string base, name; unsigned flags; } cases[] = {
      {tree.scene + "/", "../outside/x", SCRIPT_PATH_PLAIN},
      {tree.scene + "/", "sub/..\\..\\x", SCRIPT_PATH_BACKSLASHES},
      {tree.scene + "/", "a/..", SCRIPT_PATH_PLAIN},
      {tree.scene, "/etc/passwd", SCRIPT_PATH_SLASH},
      {"", "/etc/passwd", SCRIPT_PATH_PLAIN},
      {"", tree.outside + "/x", SCRIPT_PATH_PLAIN},
      {"", "relative-to-the-working-directory", SCRIPT_PATH_PLAIN},
      {tree.outside + "/", "x", SCRIPT_PATH_PLAIN},  // a base a script set elsewhere
      {tree.scene + "/../outside/", "x", SCRIPT_PATH_PLAIN},
      {tree.scene + "/", "escape/x", SCRIPT_PATH_PLAIN},  // a link out of the folder
      {tree.scene + "/", long_name, SCRIPT_PATH_PLAIN},
      {tree.scene + "x/", "y", SCRIPT_PATH_PLAIN},  // a sibling that shares the prefix
  };
  for (const auto& c : cases) {
    char out[1024] = "junk";
    EXPECT_FALSE(ScriptResolvePath(out, sizeof out, c.base.c_str(), c.name.c_str(), c.flags)) << c.name;
    EXPECT_STREQ(out, "") << c.name;
  }
  std::filesystem::remove(tree.scene + "/escape");
  EXPECT_EQ(tree.listing(), before);
}

TEST_F(ScriptPaths, EmptyRootsAllowNothingAndSmallBuffersRefuse) {
  char out[1024];
  ScriptSetSceneRoot("");
  EXPECT_FALSE(ScriptResolvePath(out, sizeof out, SCENE_FOLDER_PREFIX, "a"));
  EXPECT_TRUE(ScriptResolvePath(out, sizeof out, tree.data.c_str(), "a", SCRIPT_PATH_SLASH));
  char small[8];
  EXPECT_FALSE(ScriptResolvePath(small, sizeof small, tree.data.c_str(), "a", SCRIPT_PATH_SLASH));
  EXPECT_STREQ(small, "");
  EXPECT_FALSE(ScriptSetSceneRoot(std::string(SCRIPT_FOLDER_SIZE, 'x').c_str()));
  EXPECT_STREQ(ScriptSceneRoot(), "");
}

}  // namespace
