// What a scene script reads of the player through the runtime's hooks: a
// script run in the player, offscreen and in a window on an X server,
// writes what xRender(), yRender(), the mouse after mouseCenter(),
// hasGamePad(), getGFLOPS(), randomTextureUpdate() and NBFRAMES answer;
// the values are the frame's size (the screenshot's, read back by
// libpng), its centre, no pad, a positive score, success and the
// package's last key.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "formats/png.h"
#include "tests/platform/linux/xserver.h"
#include "tests/player/test_package.h"
#include "tests/support/support.h"

namespace fs = std::filesystem;

namespace {

constexpr int kKeyFrames = 600;

// Frame 2 centres the mouse; frame 4 reads the values back and writes them
// as one line to hooks.txt in the scene folder.
constexpr char kHooksScript[] =
    "int n;\nint f;\nchar s[256];\n"
    "int OPEN()\n{\n  n = 0;\n}\n"
    "int LOOP()\n{\n  n = n + 1;\n"
    "  if (n == 2)\n  {\n    mouseCenter();\n  }\n"
    "  if (n == 4)\n  {\n"
    "    sprintf(s, \"%d %d %d %d %d %d %d %d\", xRender(), yRender(), xMouse(), yMouse(), hasGamePad(),"
    " getGFLOPS(), randomTextureUpdate(), NBFRAMES);\n"
    "    f = fileOpen(\"hooks.txt\", WRITE);\n    filePutS(f, \"s\");\n    fileClose(f);\n  }\n}\n"
    "int CLOSE()\n{\n}\n";

struct Values {
  int x_render = -2, y_render = -2, x_mouse = -2, y_mouse = -2, pad = -2, gflops = -2, random = -2, frames = -2;
};

struct PlayerHooks : ::testing::Test {
  const fs::path built = fs::path(QOR_BINARY_DIR) / "player/QORPlayer/QORPlayer";
  fs::path scratch;
  void SetUp() override {
    char tmpl[] = "/tmp/qor_hooks_XXXXXX";
    scratch = mkdtemp(tmpl);
    ASSERT_TRUE(fs::exists(built)) << built;
    TestPackageOptions o;
    o.script = kHooksScript;
    o.key_frames = kKeyFrames;
    ASSERT_TRUE(WriteTestPackage((scratch / "hooks.qor").string(), o));
  }
  void TearDown() override { fs::remove_all(scratch); }

  std::string text(const char* name) const {
    std::ifstream in(scratch / name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Runs the player on the package for 6 frames, offscreen or in a window,
  // and reads what the script wrote and the last frame's size.
  void run(bool headless, Values& v, int& w, int& h) {
    const std::string shot = (scratch / "last.png").string();
    std::vector<std::string> args{built.string(), (scratch / "hooks.qor").string(), "--frames", "6",
                                  "--screenshot", shot};
    if (headless) args.push_back("--headless");
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("XDG_DATA_HOME", (scratch / "home").c_str(), 1);
      if (headless) unsetenv("DISPLAY");
      std::freopen((scratch / "stderr.txt").c_str(), "w", stderr);
      std::vector<char*> argv;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << text("stderr.txt");
    const std::string line = text("hooks.txt");
    ASSERT_EQ(std::sscanf(line.c_str(), "%d %d %d %d %d %d %d %d", &v.x_render, &v.y_render, &v.x_mouse,
                          &v.y_mouse, &v.pad, &v.gflops, &v.random, &v.frames),
              8)
        << line << "\n" << text("stderr.txt");
    IMAGE_DATAS img;
    ASSERT_EQ(READ_PNG(shot.c_str(), &img, 0), 0);
    w = img.width;
    h = img.height;
    free(img.data);
  }

  void expect_values(bool headless) {
    Values v;
    int w = 0, h = 0;
    run(headless, v, w, h);
    EXPECT_EQ(v.x_render, w);
    EXPECT_EQ(v.y_render, h);
    EXPECT_EQ(v.x_mouse, w / 2);
    EXPECT_EQ(v.y_mouse, h / 2);
    EXPECT_EQ(v.pad, 0);
    EXPECT_GT(v.gflops, 0);
    EXPECT_EQ(v.random, 0);
    EXPECT_EQ(v.frames, kKeyFrames);
    EXPECT_EQ(text("stderr.txt").find("not available yet"), std::string::npos) << text("stderr.txt");
  }
};

TEST_F(PlayerHooks, AScriptOffscreenReadsTheFrameTheMouseAndTheAnimation) { expect_values(true); }

TEST_F(PlayerHooks, AScriptInAWindowReadsTheFrameTheMouseAndTheAnimation) {
  setenv("QOR_OWN_DISPLAY", "1", 1);
  PrivateX x;
  if (!x.start()) QOR_SKIP_OR_FAIL("no X server");
  expect_values(false);
}

}  // namespace
