#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/linux/app.h"

namespace fs = std::filesystem;

namespace {

// A scratch folder, with HOME and XDG_DATA_HOME saved and put back.
struct FolderTest : ::testing::Test {
  fs::path root;
  std::string home, xdg;
  bool had_xdg = false;
  void SetUp() override {
    char tmpl[] = "/tmp/qor_folders_XXXXXX";
    root = mkdtemp(tmpl);
    home = std::getenv("HOME") ? std::getenv("HOME") : "";
    had_xdg = std::getenv("XDG_DATA_HOME") != nullptr;
    if (had_xdg) xdg = std::getenv("XDG_DATA_HOME");
    setenv("HOME", (root / "home").c_str(), 1);
  }
  void TearDown() override {
    setenv("HOME", home.c_str(), 1);
    if (had_xdg) setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
    fs::remove_all(root);
  }
  static unsigned mode_of(const fs::path& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
  }
};

TEST_F(FolderTest, DataHomeFallsBackToTheHomeFolderUnlessAbsolute) {
  const std::string fallback = (root / "home/.local/share").string();
  struct Case {
    const char* xdg;  // nullptr: unset
    std::string expected;
  } cases[] = {
      {nullptr, fallback},
      {"", fallback},
      {"relative/data", fallback},
      {"/srv/data", "/srv/data"},
  };
  for (const Case& c : cases) {
    if (c.xdg) setenv("XDG_DATA_HOME", c.xdg, 1);
    else unsetenv("XDG_DATA_HOME");
    char out[4096];
    ASSERT_TRUE(AppSupportFolderC(out, sizeof out));
    EXPECT_EQ(out, c.expected) << (c.xdg ? c.xdg : "(unset)");
  }
}

TEST_F(FolderTest, TemporaryFolderIsOwnerOnlyAndEndsWithASlash) {
  const fs::path base = root / "home/.local/share";
  char out[4096];
  ASSERT_TRUE(MakeTemporaryFolderC(base.c_str(), out, sizeof out));
  EXPECT_EQ(std::string(out), (base / "RTQ/QORPlayer/temporary/").string());
  for (const char* sub : {"RTQ", "RTQ/QORPlayer", "RTQ/QORPlayer/temporary"})
    EXPECT_EQ(mode_of(base / sub), 0700u) << sub;
}

TEST_F(FolderTest, ExistingFoldersAreKept) {
  const fs::path base = root / "data";
  fs::create_directories(base / "RTQ/QORPlayer");
  chmod((base / "RTQ").c_str(), 0755);
  std::FILE* f = std::fopen((base / "RTQ/QORPlayer/keep.txt").c_str(), "w");
  std::fclose(f);
  char out[4096];
  ASSERT_TRUE(MakeTemporaryFolderC(base.c_str(), out, sizeof out));
  EXPECT_EQ(mode_of(base / "RTQ"), 0755u);
  EXPECT_TRUE(fs::exists(base / "RTQ/QORPlayer/keep.txt"));
  EXPECT_TRUE(fs::is_directory(base / "RTQ/QORPlayer/temporary"));
}

TEST_F(FolderTest, BundleResourcesBecomeTheWorkingDirectory) {
  const fs::path bundle = root / "QORPlayer";
  fs::create_directories(bundle / "Contents/Resources");
  const fs::path before = fs::current_path();
  const bool entered = EnterBundleC((bundle / "QORPlayer").c_str());
  const fs::path now = fs::current_path();
  fs::current_path(before);
  EXPECT_TRUE(entered);
  EXPECT_EQ(std::string(bundleurl), bundle.string());
  EXPECT_EQ(now, fs::canonical(bundle / "Contents/Resources"));
}

TEST_F(FolderTest, BundleWithoutResourcesKeepsTheWorkingDirectory) {
  const fs::path before = fs::current_path();
  EXPECT_FALSE(EnterBundleC((root / "QORPlayer").c_str()));
  EXPECT_EQ(fs::current_path(), before);
  EXPECT_EQ(std::string(bundleurl), root.string());
}

}  // namespace
