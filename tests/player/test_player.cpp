#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/linux/app.h"
#include "player/prog.h"
#include "tests/platform/linux/xserver.h"

namespace fs = std::filesystem;

namespace {

TEST(PlayerConf, ThreeLinesWithTheirLineEndsRemoved) {
  const fs::path path = fs::temp_directory_path() / ("qor_player_conf_" + std::to_string(getpid()));
  std::ofstream(path) << "data/demo.qor\r\ndata\r\nfullscreen\r\n";
  PlayerConf conf;
  ASSERT_TRUE(ReadPlayerConf(path.c_str(), conf));
  EXPECT_STREQ(conf.scene, "data/demo.qor");
  EXPECT_STREQ(conf.data_folder, "data");
  EXPECT_STREQ(conf.display_mode, "fullscreen");
  std::ofstream(path) << "only.qor\n";
  ASSERT_TRUE(ReadPlayerConf(path.c_str(), conf));
  EXPECT_STREQ(conf.scene, "only.qor");
  EXPECT_STREQ(conf.display_mode, "");
  fs::remove(path);
  EXPECT_FALSE(ReadPlayerConf(path.c_str(), conf));
}

// The built player bundle, started as a child with its stderr in a file.
struct PlayerRun : ::testing::Test {
  const fs::path exe = fs::path(QOR_BINARY_DIR) / "player/QORPlayer/QORPlayer";
  fs::path scratch;
  pid_t pid = -1;
  void SetUp() override {
    char tmpl[] = "/tmp/qor_player_XXXXXX";
    scratch = mkdtemp(tmpl);
  }
  void TearDown() override {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    fs::remove_all(scratch);
  }
  void start(bool with_display) {
    ASSERT_TRUE(fs::exists(exe)) << exe;
    pid = fork();
    if (pid == 0) {
      setenv("XDG_DATA_HOME", (scratch / "data").c_str(), 1);
      if (!with_display) {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
      }
      std::freopen((scratch / "stderr.txt").c_str(), "w", stderr);
      execl(exe.c_str(), exe.c_str(), (char*)nullptr);
      _exit(127);
    }
  }
  std::string err() const {
    std::ifstream in(scratch / "stderr.txt");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Waits up to ms for the child to end; its wait status, or -1.
  int wait_end(int ms) {
    for (int t = 0; t < ms; t += 10) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return status;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }
};

TEST_F(PlayerRun, OpensItsWindowAndEndsCleanlyWhenItIsClosed) {
  PrivateX x;
  if (!x.start()) GTEST_SKIP() << "no X server";
  start(true);
  std::string window;
  for (int i = 0; i < 100 && window.empty(); ++i) {
    window = sh_out("xdotool search --name 'Tarnwick .QOR Player' 2>/dev/null | head -1");
    if (window.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_FALSE(window.empty()) << err();
  int sw = 0, shh = 0, ww = 0, wh = 0, ew = 0, eh = 0;
  std::sscanf(sh_out("xdotool getdisplaygeometry").c_str(), "%d %d", &sw, &shh);
  const std::string geometry = sh_out("xdotool getwindowgeometry " + window + " | grep Geometry");
  ASSERT_EQ(std::sscanf(geometry.c_str(), " Geometry: %dx%d", &ww, &wh), 2) << geometry;
  WishedWindowSizeC(sw, shh, ew, eh);  // the bundled configuration asks for a window
  EXPECT_EQ(ww, ew);
  EXPECT_EQ(wh, eh);
  struct stat st;
  ASSERT_EQ(stat((scratch / "data/RTQ/QORPlayer/temporary").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  int status = -1;
  for (int i = 0; i < 10 && status == -1; ++i) {
    ASSERT_TRUE(send_close_request(unsigned(std::stoul(window))));
    status = wait_end(300);
  }
  ASSERT_NE(status, -1) << "the player did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << err();
}

TEST_F(PlayerRun, WithoutADisplayItSaysSoAndGoesOn) {
  start(false);
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  EXPECT_EQ(wait_end(0), -1) << "the player stopped:\n" << err();
  EXPECT_NE(err().find("running without a display"), std::string::npos) << err();
  kill(pid, SIGTERM);
  const int status = wait_end(3000);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
}

}  // namespace
