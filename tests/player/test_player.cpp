#include <SDL.h>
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

#include "platform/gl/gl.h"
#include "platform/gl/mtl_bridge.h"
#include "platform/linux/app.h"
#include "player/prog.h"
#include "render/api/api.h"
#include "tests/platform/linux/xserver.h"
#include "tests/support/support.h"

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

// Pixel (x, y) of the window's own framebuffer (row 0 at the bottom).
void window_pixel(int x, int y, uint8_t* rgba) {
  GLint read = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
}

// In this process, on SDL's offscreen driver: the window gets its GL 4.5
// context and the back end, each frame reaches the window's framebuffer, and
// the render API follows a new window size.
TEST(PlayerFrames, TheWindowDrawsThroughItsGLContextAndPresentsEachFrame) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  ASSERT_TRUE(AppInitSDL());
  int w = 64, h = 48;
  OpenWindowC(0, 0, w, h, true);
  ASSERT_NE(GetSDLWindowC(), nullptr) << SDL_GetError();
  if (!OpenRendererC()) QOR_SKIP_OR_FAIL("no GL 4.5 context on an SDL window");
  EXPECT_TRUE(RendererOpenC());
  EXPECT_EQ(MTLGetScreenX(), 64);
  EXPECT_EQ(MTLGetScreenY(), 48);
  EXPECT_EQ(Render.RenderWidth, 64);

  // Red in the window until a frame (cleared to black) is presented there.
  GLint draw = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glDisable(GL_SCISSOR_TEST);
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(draw));
  uint8_t px[4] = {};
  window_pixel(w / 2, h / 2, px);
  ASSERT_EQ(px[0], 255);
  Rendu();
  window_pixel(w / 2, h / 2, px);
  EXPECT_EQ(px[0], 0);
  EXPECT_EQ(px[1], 0);
  EXPECT_EQ(px[2], 0);

  SDL_SetWindowSize(GetSDLWindowC(), 40, 30);
  Rendu();
  EXPECT_EQ(MTLGetScreenX(), 40);
  EXPECT_EQ(Render.RenderWidth, 40);
  EXPECT_EQ(Render.RenderHeight, 30);
  // The window stays open: closing the last GL window unloads the driver
  // while the process still holds its allocations.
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
  // Waits up to ms for the child's stderr to hold `text`.
  bool err_says(const char* text, int ms) const {
    for (int t = 0; t < ms; t += 20) {
      if (err().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return err().find(text) != std::string::npos;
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
  setenv("QOR_OWN_DISPLAY", "1", 1);  // a server of this test's own
  PrivateX x;
  if (!x.start()) QOR_SKIP_OR_FAIL("no X server");
  start(true);
  std::string window;
  for (int i = 0; i < 100 && window.empty(); ++i) {
    window = sh_out("xdotool search --name 'Tarnwick .QOR Player' 2>/dev/null | head -1");
    if (window.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_FALSE(window.empty()) << err();
  EXPECT_TRUE(err_says("drawing through OpenGL 4.5", 5000)) << err();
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
  // Context creation on a loaded machine can take a while: wait for the
  // player's drawing line instead of a fixed time.
  for (int i = 0; i < 200 && err().find("drawing through OpenGL 4.5") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(wait_end(0), -1) << "the player stopped:\n" << err();
  EXPECT_NE(err().find("running without a display"), std::string::npos) << err();
  EXPECT_TRUE(err_says("drawing through OpenGL 4.5", 5000)) << err();
  kill(pid, SIGTERM);
  const int status = wait_end(3000);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
}

}  // namespace
