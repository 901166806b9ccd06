#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <cerrno>
#include <vector>

#include "platform/linux/app.h"
#include "tests/platform/linux/xserver.h"
#include "tests/support/support.h"
#include "tests/player/test_package.h"
#include "tools/demo_scene.h"

namespace fs = std::filesystem;

namespace {

// The upper bound of every wait for the player (its start-up, a line it
// says, its end): far above the few seconds these take, for a sanitizer
// build on a machine loaded well past its cores.
constexpr int kBound = 300000;

// A capture of an X window by ImageMagick's import as a binary PPM of 8-bit
// channels, read back: the pixels counted and compared here, without an
// ImageMagick run per count (a full-window -fx took seconds).
struct PlayerCapture {
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;  // w * h * 3
  const uint8_t* at(int x, int y) const { return &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3]; }
};

bool capture_window(const std::string& window, const std::string& path, PlayerCapture& out) {
  if (!qor_test::run("import -window " + window + " -depth 8 ppm:" + path)) return false;
  std::vector<uint8_t> ppm = qor_test::read_bytes(path);
  if (ppm.size() < 16) return false;
  ppm.push_back(0);  // the header is read as text
  int w = 0, h = 0, maxval = 0, used = 0;
  if (std::sscanf(reinterpret_cast<const char*>(ppm.data()), "P6 %d %d %d%n", &w, &h, &maxval, &used) != 3 ||
      maxval != 255 || w <= 0 || h <= 0)
    return false;
  const size_t from = size_t(used) + 1;  // one white space after the maximum
  const size_t bytes = size_t(w) * size_t(h) * 3;
  if (ppm.size() < from + bytes + 1) return false;
  out.w = w;
  out.h = h;
  out.rgb.assign(ppm.begin() + std::ptrdiff_t(from), ppm.begin() + std::ptrdiff_t(from + bytes));
  return true;
}

// The built player in a bundle of its own (executable, configuration and
// package in a scratch folder), started as a child with its stderr in a file.
struct PlayerRun : ::testing::Test {
  const fs::path built = fs::path(QOR_BINARY_DIR) / "player/QORPlayer/QORPlayer";
  fs::path scratch, exe, resources;
  pid_t pid = -1;
  void SetUp() override {
    char tmpl[] = "/tmp/qor_player_XXXXXX";
    scratch = mkdtemp(tmpl);
    ASSERT_TRUE(fs::exists(built)) << built;
    exe = scratch / "QORPlayer";
    fs::copy_file(built, exe);
    resources = scratch / "Contents/Resources";
    fs::create_directories(resources / "data");
  }
  void TearDown() override {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    fs::remove_all(scratch);
  }
  void conf(const std::string& text) { std::ofstream(resources / "data/player.conf", std::ios::binary) << text; }
  // The usual bundle: a window, the test package with a script.
  void bundle(const char* script = kEmptyScript) {
    conf("data/scene.qor\ndata\nwindow\n");
    TestPackageOptions o;
    o.script = script;
    ASSERT_TRUE(WriteTestPackage((resources / "data/scene.qor").string(), o));
  }
  void start(bool with_display) {
    fresh_err();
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
  // Runs the player with `args` to its end (up to ms): its wait status.
  int run_with(const std::vector<std::string>& args, int ms) {
    pid = fork();
    if (pid == 0) {
      setenv("XDG_DATA_HOME", (scratch / "data").c_str(), 1);
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
      std::freopen((scratch / "stdout.txt").c_str(), "w", stdout);
      std::freopen((scratch / "stderr.txt").c_str(), "w", stderr);
      std::vector<char*> argv{const_cast<char*>(exe.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(exe.c_str(), argv.data());
      _exit(127);
    }
    return wait_end(ms);
  }
  std::string out() const {
    std::ifstream in(scratch / "stdout.txt");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The player's window on the X server, looked for up to kBound; empty
  // when none.
  static std::string find_window() {
    // xdotool's --sync blocks until a window of that name exists.
    return run_output_line("timeout 300 xdotool search --sync --name 'Tarnwick .QOR Player' 2>/dev/null | head -1");
  }
  // Asks the window to close, as a window manager's close button does, and
  // waits for the player's end: its wait status, or -1 while it still runs
  // after kBound (the sanitizer build of the whole demo on a loaded machine
  // takes many seconds over its last frame and its exit).
  // The request waits in the player's queue until its pump reads it.
  int close_and_wait(const std::string& window) {
    EXPECT_TRUE(send_close_request(unsigned(std::stoul(window))));
    return wait_end(kBound);
  }
  std::string err() const {
    std::ifstream in(scratch / "stderr.txt");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // An empty stderr file for the next child, which opens it without making
  // a new one: err_says watches it.
  void fresh_err() const { std::ofstream(scratch / "stderr.txt", std::ios::trunc); }
  // Waits for the child's stderr to hold `text`: woken by each write to the
  // file and by the child's end, after which nothing more comes. ms is an
  // upper bound far above the normal time.
  bool err_says(const char* text, int ms) const {
    const int watch = inotify_init1(IN_CLOEXEC);
    if (watch >= 0) inotify_add_watch(watch, (scratch / "stderr.txt").c_str(), IN_MODIFY | IN_CLOSE_WRITE);
    const int ended = pid > 0 ? static_cast<int>(syscall(SYS_pidfd_open, pid, 0)) : -1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    bool found = false;
    for (;;) {
      found = err().find(text) != std::string::npos;
      const long left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
      if (found || left <= 0 || watch < 0) break;
      pollfd p[2] = {{watch, POLLIN, 0}, {ended, POLLIN, 0}};
      if (poll(p, ended >= 0 ? 2 : 1, int(left)) < 0 && errno != EINTR) break;
      if (p[0].revents & POLLIN) {
        alignas(inotify_event) char buf[4096];
        if (read(watch, buf, sizeof buf) < 0) break;
      }
      if (ended >= 0 && (p[1].revents & POLLIN)) {
        found = err().find(text) != std::string::npos;
        break;
      }
    }
    if (watch >= 0) close(watch);
    if (ended >= 0) close(ended);
    return found;
  }
  // Waits up to ms for the child to end; its wait status, or -1.
  // Blocks until the player ends or ms pass: its exit status, or -1 while
  // it still runs. The process descriptor wakes the wait when it ends.
  int wait_end(int ms) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return ended(status);
    int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
      pollfd p{fd, POLLIN, 0};
      poll(&p, 1, ms);
      close(fd);
    }
    if (waitpid(pid, &status, WNOHANG) == pid) return ended(status);
    return -1;
  }
  int ended(int status) {
    pid = -1;
    return status;
  }
};

// Start-up refusals: each ends the player with code 1 and says why.
TEST_F(PlayerRun, EndsWithAClearMessageWhenItCannotStart) {
  struct Case {
    const char* conf;  // null: no configuration file at all
    const char* package;  // bytes of data/scene.qor; null: none
    const char* says;
  } cases[] = {
      {nullptr, nullptr, "data/player.conf: the file cannot be opened: expected three lines"},
      {"data/scene.qor\n", nullptr, "data/player.conf: line 2: missing: expected the data folder"},
      {"\ndata\nwindow\n", nullptr, "data/player.conf: line 1: empty: expected the path of the scene package"},
      {"data/scene.qor\nnowhere\nwindow\n", nullptr, "data/player.conf: line 2: the folder "},
      {"data/missing.qor\ndata\nwindow\n", nullptr, "Resources/data/missing.qor: cannot open the package"},
      {"data/scene.qor\ndata\nwindow\n", "QOR? not a package", "cannot load"},
      {"data/scene.qor\ndata\nwindow\n", "\x89PNG\r\n\x1a\n", "not a scene package (section header, offset 0)"},
  };
  for (const Case& c : cases) {
    fs::remove(resources / "data/player.conf");
    fs::remove(resources / "data/scene.qor");
    if (c.conf) conf(c.conf);
    if (c.package) std::ofstream(resources / "data/scene.qor", std::ios::binary) << c.package;
    start(false);
    const int status = wait_end(kBound);
    ASSERT_NE(status, -1) << "the player did not end: " << err();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << "\n" << err();
    EXPECT_NE(err().find(c.says), std::string::npos) << err();
    // Files are named by their absolute paths, and a configuration that
    // stops the player never claims to start in a window first.
    EXPECT_NE(err().find(" " + resources.string() + "/data/"), std::string::npos) << err();
    EXPECT_EQ(err().find("starting in a window"), std::string::npos) << err();
    // Without a display, no notes about keyboards or runtime folders.
    EXPECT_EQ(err().find("keyboard layout"), std::string::npos) << err();
    EXPECT_EQ(err().find("XDG_RUNTIME_DIR"), std::string::npos) << err();
  }
}

// A run-time fault of the scene script is told once on stderr, naming the
// function, while the scene goes on.
TEST_F(PlayerRun, AScriptFaultIsToldOnceWithItsFunction) {
  bundle("int t[4];\nint n;\n"
         "int OPEN()\n{\n  n = 3;\n}\n"
         "int LOOP()\n{\n  t[n] = 7;\n  n = n + 1;\n}\n"
         "int CLOSE()\n{\n}\n");
  start(false);
  const std::string told = "QORPlayer: script fault in LOOP, line 9: Indices are overpassing array boundary.\n";
  EXPECT_TRUE(err_says(told.c_str(), kBound)) << err();
  EXPECT_EQ(wait_end(500), -1) << "the player stopped:\n" << err();
  const std::string e = err();
  EXPECT_EQ(e.find(told, e.find(told) + 1), std::string::npos) << e;
}

// A package qorpack makes from a script and two built-in shapes plays:
// its first frame shows the scene.
TEST_F(PlayerRun, APackageOfQorpackPlays) {
  const fs::path script = scratch / "first.txt";
  std::ofstream(script) << "float a;\nint OPEN()\n{\n  a = 0.0;\n}\n"
                           "int LOOP()\n{\n  a = a + TIME_DT;\n  setObjectAddedRotation(0, 0.0, a, 0.0);\n}\n"
                           "int CLOSE()\n{\n}\n";
  const fs::path package = resources / "data/mine.qor";
  ASSERT_TRUE(qor_test::run(std::string(QOR_BINARY_DIR) + "/tools/qorpack " + script.string() +
                            " --mesh box=cube --mesh ball=sphere " + package.string()));
  conf("data/mine.qor\ndata\nwindow\n");
  start(false);
  EXPECT_TRUE(err_says("QORPlayer: the first frame shows the scene", kBound)) << err();
  EXPECT_EQ(err().find("script fault"), std::string::npos) << err();
}

// A LOOP that never returns is ended (by the statement budget, or by the
// watchdog after 10 s when the budget is slower) with one message naming
// the hook; the player goes on drawing the scene without its script, and
// still answers a stop.
TEST_F(PlayerRun, ARunawayLoopIsStoppedAndThePlayerGoesOn) {
  bundle("int n;\nint OPEN()\n{\n  n = 0;\n}\n"
         "int LOOP()\n{\n  while (1)\n  {\n    n = n + 1;\n  }\n}\n"
         "int CLOSE()\n{\n}\n");
  start(false);
  EXPECT_TRUE(err_says("QORPlayer: the first frame shows the scene", kBound)) << err();
  EXPECT_EQ(wait_end(500), -1) << "the player stopped:\n" << err();
  const std::string e = err();
  const char* budget = "QORPlayer: script fault in LOOP, line 10: Statement budget exhausted.\n";
  const char* watchdog = "QORPlayer: the script's LOOP ran longer than 10 s and was stopped";
  const bool by_budget = e.find(budget) != std::string::npos, by_watchdog = e.find(watchdog) != std::string::npos;
  EXPECT_TRUE(by_budget != by_watchdog) << e;
  const std::string told = by_budget ? budget : watchdog;
  EXPECT_EQ(e.find(told, e.find(told) + 1), std::string::npos) << e;
  kill(pid, SIGTERM);
  const int status = wait_end(kBound);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
}

// An unknown display mode is told, naming the line and what it may hold,
// and the player goes on in a window.
TEST_F(PlayerRun, AnUnknownDisplayModeIsToldAndAWindowOpens) {
  bundle();
  conf("data/scene.qor\ndata\nFullScreen\n");
  start(false);
  EXPECT_TRUE(err_says(("QORPlayer: running " + (resources / "data/scene.qor").string()).c_str(), kBound)) << err();
  EXPECT_NE(err().find((resources / "data/player.conf").string() +
                       ": line 3: unknown display mode \"FullScreen\": expected window, fullscreen or "
                       "fullscreenlowres; opening a window"),
            std::string::npos)
      << err();
}

TEST_F(PlayerRun, OpensItsWindowAndEndsCleanlyWhenItIsClosed) {
  setenv("QOR_OWN_DISPLAY", "1", 1);  // a server of this test's own
  PrivateX x;
  if (!x.start()) QOR_SKIP_OR_FAIL("no X server");
  bundle();
  start(true);
  const std::string window = find_window();
  ASSERT_FALSE(window.empty()) << err();
  EXPECT_TRUE(err_says("drawing through OpenGL 4.5", kBound)) << err();
  EXPECT_TRUE(err_says(("running " + (resources / "data/scene.qor").string()).c_str(), kBound)) << err();
  int sw = 0, shh = 0, ww = 0, wh = 0, ew = 0, eh = 0;
  std::sscanf(run_output_line("xdotool getdisplaygeometry").c_str(), "%d %d", &sw, &shh);
  const std::string geometry = run_output_line("xdotool getwindowgeometry " + window + " | grep Geometry");
  ASSERT_EQ(std::sscanf(geometry.c_str(), " Geometry: %dx%d", &ww, &wh), 2) << geometry;
  WishedWindowSizeC(sw, shh, ew, eh);  // the bundled configuration asks for a window
  EXPECT_EQ(ww, ew);
  EXPECT_EQ(wh, eh);
  // Two captures of the window a moment apart (ImageMagick): the still
  // scene shows the same picture, with the box drawn over the background.
  if (!qor_test::have_tool("import") || !qor_test::have_tool("compare")) {
    ADD_FAILURE() << "ImageMagick's import and compare are needed";
  } else {
    // A slow machine (the sanitizer build) may still be drawing its first
    // frames: pairs are taken until two agree, 30 pairs at most. A capture
    // runs ImageMagick, which takes several of the player's frames.
    const std::string a = (scratch / "a.png").string(), b = (scratch / "b.png").string();
    std::string diff;
    for (int pair = 0; pair < 30; pair++) {
      ASSERT_TRUE(qor_test::run("import -window " + window + " " + a)) << err();
      ASSERT_TRUE(qor_test::run("import -window " + window + " " + b)) << err();
      diff = run_output_line("compare -metric AE " + a + " " + b + " null: 2>&1");
      if (std::atof(diff.c_str()) == 0.0) break;
    }
    EXPECT_EQ(std::atof(diff.c_str()), 0.0) << diff;
    const std::string mean =
        run_output_line("convert " + a + " -alpha off -colorspace gray -threshold 50% -format '%[fx:mean]' info:");
    const double lit = std::atof(mean.c_str());
    EXPECT_GT(lit, 0.002) << "the box is drawn";
    EXPECT_LT(lit, 0.5);
  }
  struct stat st;
  ASSERT_EQ(stat((scratch / "data/RTQ/QORPlayer/temporary").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  const int status = close_and_wait(window);
  ASSERT_NE(status, -1) << "the player did not end\n" << err();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << err();
}

// The demo's text overlay slides along its line by the key-frame clock,
// which the pause leaves running: the band it stays inside on its way (the
// text is at most this far either side of its centre and this high below
// the top of its line), left out where frames are compared for a stilled
// scene. On a loaded machine, whose frames take longer than the frame time
// the player counts in full, the slide lasts 34 frames.
constexpr int kPauseOverlayHalfWidth = 200, kPauseOverlayHeight = 70;
struct PauseMask {
  int dialog_x = 0, dialog_y = 0;               // the dialog, from the top left
  int band_x0 = 0, band_y0 = 0, band_x1 = 0, band_y1 = 0;  // the overlay's band
  bool left_out(int x, int y) const {
    return (x <= dialog_x && y <= dialog_y) || (x >= band_x0 && x <= band_x1 && y >= band_y0 && y <= band_y1);
  }
};
PauseMask pause_mask(int w, int h) {
  PauseMask m;
  // The dialog and a margin below and beside it.
  m.dialog_x = demo::DIALOG.x + demo::DIALOG.w + 8;
  m.dialog_y = demo::DIALOG.y + demo::DIALOG.h + 60;
  const int top = int((demo::OVERLAY_REST[1] + 1) * float(h / 2));
  m.band_x0 = int((demo::OVERLAY_FROM[0] + 1) * float(w / 2)) - kPauseOverlayHalfWidth;
  m.band_x1 = int((demo::OVERLAY_REST[0] + 1) * float(w / 2)) + kPauseOverlayHalfWidth;
  m.band_y0 = top - 4;
  m.band_y1 = top + kPauseOverlayHeight;
  return m;
}

// The pixels that differ between two captures outside the mask, and the
// box they lie in (for the message when a check fails).
struct PauseDiff {
  long pixels = 0;
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
  std::string box() const {
    return std::to_string(pixels) + " pixels differ in x " + std::to_string(x0) + ".." + std::to_string(x1) +
           ", y " + std::to_string(y0) + ".." + std::to_string(y1);
  }
};
PauseDiff pause_diff(const PlayerCapture& a, const PlayerCapture& b) {
  PauseDiff d;
  if (a.w != b.w || a.h != b.h || a.w <= 0 || a.h <= 0) {
    d.pixels = std::max(long(a.w) * a.h, long(b.w) * b.h) + 1;
    return d;
  }
  const PauseMask m = pause_mask(a.w, a.h);
  d.x0 = a.w;
  d.y0 = a.h;
  for (int y = 0; y < a.h; y++)
    for (int x = 0; x < a.w; x++)
      if (!m.left_out(x, y) && std::memcmp(a.at(x, y), b.at(x, y), 3) != 0) {
        d.pixels++;
        d.x0 = std::min(d.x0, x), d.x1 = std::max(d.x1, x);
        d.y0 = std::min(d.y0, y), d.y1 = std::max(d.y1, y);
      }
  return d;
}

// The demo in a window on the test's own X server: the cube turns until
// xdotool clicks the "Pause" button of the script's dialog (found in a
// capture by its green), after which the captured frames stand still but
// for the dialog, whose label follows the measured frame rate, and the
// text overlay, which the key-frame clock moves.
TEST_F(PlayerRun, TheDemosPauseButtonStopsTheCube) {
  setenv("QOR_OWN_DISPLAY", "1", 1);
  PrivateX x;
  if (!x.start()) QOR_SKIP_OR_FAIL("no X server");
  for (const char* tool : {"xdotool", "import"})
    if (!qor_test::have_tool(tool)) QOR_SKIP_OR_FAIL(std::string(tool) + " is needed");
  conf("data/scene.qor\ndata\nwindow\n");
  fs::copy_file(fs::path(QOR_SOURCE_DIR) / "data/scene.qor", resources / "data/scene.qor");
  start(true);
  const std::string window = find_window();
  ASSERT_FALSE(window.empty()) << err();
  ASSERT_TRUE(err_says("running ", kBound)) << err();
  const std::string a = (scratch / "a.ppm").string(), b = (scratch / "b.ppm").string();
  // Two captures taken one after the other, compared outside the mask. A
  // capture runs ImageMagick, which takes several of the player's frames,
  // so a turning cube moves between the two. A capture that fails is told.
  auto pair = [&] {
    PlayerCapture ca, cb;
    EXPECT_TRUE(capture_window(window, a, ca)) << err();
    EXPECT_TRUE(capture_window(window, b, cb)) << err();
    return pause_diff(ca, cb);
  };
  // Captures are taken until the condition holds, each as soon as the last
  // one ends; kBound is an upper bound far above the normal time (on a
  // loaded machine the first frame takes a minute to come, and after the
  // click a slow machine may take several frames to read the press).
  const auto bound = [] { return std::chrono::steady_clock::now() + std::chrono::milliseconds(kBound); };
  auto pairs_until = [&](bool still) {
    const auto end = bound();
    PauseDiff d = pair();
    while ((d.pixels == 0) != still && std::chrono::steady_clock::now() < end) d = pair();
    return d;
  };
  // The button: the green pixels of a capture's top left corner. LOOP draws
  // the dialog over every frame of the scene, so a capture that shows it
  // shows a drawn frame: until then the window holds what was there before.
  PlayerCapture shot;
  long sx = 0, sy = 0, n = 0;
  for (const auto end = bound(); n <= 100 && std::chrono::steady_clock::now() < end;) {
    ASSERT_TRUE(capture_window(window, a, shot)) << err();
    sx = sy = n = 0;
    for (int y = 0; y < std::min(shot.h, 300); y++)
      for (int x = 0; x < std::min(shot.w, 300); x++) {
        const uint8_t* p = shot.at(x, y);
        if (p[1] > p[0] + 60 && p[1] > p[2] + 60) {
          sx += x;
          sy += y;
          n++;
        }
      }
  }
  ASSERT_GT(n, 100) << "no Pause button in the capture";
  // From a drawn frame on, two captures differ once a later frame comes.
  const PauseDiff before = pairs_until(false);
  EXPECT_GT(before.pixels, 0) << "the cube turns";
  // The button acts in the frame that reads the press: the press is held
  // until the frames stand still, so that a frame reads it however slow the
  // frames come, and only then released.
  EXPECT_TRUE(qor_test::run("xdotool mousemove --window " + window + " " + std::to_string(sx / n) + " " +
                            std::to_string(sy / n) + " mousedown 1"));
  const PauseDiff after = pairs_until(true);
  EXPECT_EQ(after.pixels, 0) << "the cube still turns after the click: " << after.box();
  EXPECT_TRUE(qor_test::run("xdotool mouseup 1"));
  const int status = close_and_wait(window);
  ASSERT_NE(status, -1) << "the player did not end\n" << err();
}

// While a LOOP spins (its statements slow enough that the statement budget
// ends it after seconds), the window still answers its close button: the
// player ends at once with 0, before the hook is ended with a fault.
TEST_F(PlayerRun, TheCloseButtonEndsThePlayerWhileALoopSpins) {
  setenv("QOR_OWN_DISPLAY", "1", 1);
  PrivateX x;
  if (!x.start()) QOR_SKIP_OR_FAIL("no X server");
  // 45 nested sines: one statement of many calls, within the line limit.
  std::string slow = "x";
  for (int i = 0; i < 45; i++) slow = "sin(" + slow + ")";
  bundle(("float x;\nint OPEN()\n{\n  x = 1.0;\n}\nint LOOP()\n{\n  while (1)\n  {\n    x = " + slow +
          ";\n  }\n}\nint CLOSE()\n{\n}\n").c_str());
  start(true);
  const std::string window = find_window();
  ASSERT_FALSE(window.empty()) << err();
  ASSERT_TRUE(err_says(("running " + (resources / "data/scene.qor").string()).c_str(), kBound)) << err();
  // What tells the hook was running when the player ended is the missing
  // budget fault, not the time.
  const int status = close_and_wait(window);
  ASSERT_NE(status, -1) << "the player did not end\n" << err();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << err();
  EXPECT_EQ(err().find("was stopped"), std::string::npos) << err();
  EXPECT_EQ(err().find("script fault"), std::string::npos) << err();
  EXPECT_EQ(err().find("does not compile"), std::string::npos) << err();
}

// The command line as a user meets it: each case's exit status and the
// line it prints. Headless runs end after their frames; their scene is
// given on the command line, so no configuration is read.
TEST_F(PlayerRun, TheCommandLineAndHeadlessRunsEndWithTheirStatus) {
  const auto pack = [&](const char* name, const char* script) {
    TestPackageOptions o;
    o.script = script;
    const std::string path = (scratch / name).string();
    EXPECT_TRUE(WriteTestPackage(path, o));
    return path;
  };
  const std::string good = pack("good.qor", kEmptyScript);
  const std::string syntax = pack("syntax.qor", "int OPEN()\n{\n  n = ;\n}\nint LOOP()\n{\n}\nint CLOSE()\n{\n}\n");
  const std::string fault = pack("fault.qor",
                                 "int t[4];\nint n;\nint OPEN()\n{\n  n = 3;\n}\n"
                                 "int LOOP()\n{\n  t[n] = 7;\n  n = n + 1;\n}\nint CLOSE()\n{\n}\n");
  const std::string cut = (scratch / "cut.qor").string();
  ASSERT_TRUE(qor_test::run("head -c 2000 " + good + " > " + cut));
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;
  } cases[] = {
      {{"--help"}, 0, ""},
      {{"--frames", "0"}, 2, "QORPlayer: --frames needs a whole number from 1 to 1000000"},
      {{"--seed", "-1"}, 2, "QORPlayer: --seed needs a whole number"},
      {{"--screenshot"}, 2, "QORPlayer: --screenshot needs a file name"},
      {{"--video-cache", "8"}, 2, "QORPlayer: --video-cache needs a whole number of megabytes from 16 to 65536"},
      {{good, "--headless", "--frames", "2", "--video-cache", "64"}, 0, "QORPlayer: running " + good},
      {{"--bogus"}, 2, "QORPlayer: unknown option --bogus"},
      {{good, good}, 2, "QORPlayer: one scene at most"},
      {{(scratch / "none.qor").string(), "--headless", "--frames", "2"}, 1,
       "QORPlayer: cannot read " + (scratch / "none.qor").string() + ": No such file or directory\n"},
      {{scratch.string(), "--headless", "--frames", "2"}, 1,
       "QORPlayer: cannot read " + scratch.string() + ": Is a directory\n"},
      // Refused before the scene plays: nothing runs.
      {{good, "--headless", "--frames", "2", "--screenshot", (scratch / "no" / "shot.png").string()}, 1,
       "QORPlayer: cannot write " + (scratch / "no" / "shot.png").string() + ": No such file or directory\n"},
      {{cut, "--headless", "--frames", "2"}, 1, "QORPlayer: cannot load " + cut + ": "},
      {{syntax, "--headless", "--frames", "2"}, 3, "QORPlayer: the scene script does not compile"},
      {{fault, "--headless", "--frames", "5"}, 4, "QORPlayer: script fault in LOOP"},
      {{good, "--headless", "--frames", "3"}, 0, "QORPlayer: running " + good},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += " " + a;
    const int status = run_with(c.args, kBound);
    ASSERT_NE(status, -1) << line << ": the player did not end\n" << err();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status) << line << ": " << status << "\n" << err();
    if (!c.says.empty()) {
      EXPECT_NE(err().find(c.says), std::string::npos) << line << "\n" << err();
    }
    if (c.status == 2) {
      EXPECT_NE(err().find("usage: QORPlayer"), std::string::npos) << line << "\n" << err();
    }
    // A file refused before the scene plays is the only thing said.
    if (c.says.rfind("QORPlayer: cannot read ", 0) == 0 || c.says.rfind("QORPlayer: cannot write ", 0) == 0) {
      EXPECT_EQ(err(), c.says) << line;
    }
  }
  run_with({"--help"}, 10000);
  EXPECT_EQ(out().rfind("usage: QORPlayer [SCENE.qor] [--headless] [--frames N]", 0), 0u) << out();
}

// A scene's script names the next scene with executeQOR: the player stops
// it, loads the next from the same folder and starts its script (here one
// that faults in OPEN, which ends a headless run with 4). A name that
// leaves the folder is refused and the scene goes on.
TEST_F(PlayerRun, ScenesChainThroughExecuteQor) {
  const auto pack = [&](const char* name, const char* script) {
    TestPackageOptions o;
    o.script = script;
    const std::string path = (scratch / name).string();
    EXPECT_TRUE(WriteTestPackage(path, o));
    return path;
  };
  pack("b.qor", "int t[2];\nint OPEN()\n{\n  t[5] = 1;\n}\nint LOOP()\n{\n}\nint CLOSE()\n{\n}\n");
  const std::string a = pack("a.qor",
                             "int n;\nint OPEN()\n{\n  n = 0;\n}\nint LOOP()\n{\n  n = n + 1;\n"
                             "  if (n == 3)\n  {\n    executeQOR(\"b.qor\");\n  }\n}\nint CLOSE()\n{\n}\n");
  int status = run_with({a, "--headless", "--frames", "30"}, kBound);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 4) << status << "\n" << err();
  EXPECT_NE(err().find("QORPlayer: script fault in OPEN"), std::string::npos) << err();
  const std::string away = pack("away.qor",
                                "int OPEN()\n{\n  executeQOR(\"../b.qor\");\n}\nint LOOP()\n{\n}\n"
                                "int CLOSE()\n{\n}\n");
  status = run_with({away, "--headless", "--frames", "5"}, kBound);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << err();
  EXPECT_NE(err().find("QORPlayer: executeQOR(\"../b.qor\"): not a scene file in the scene's folder"),
            std::string::npos)
      << err();
}

// Script messages as a user of the player reads them: a compile error
// names the line and column of the script's own text on stderr, and a
// run-time fault in a run of plain statements the line of the statement
// that faulted, not the run's first.
TEST_F(PlayerRun, ScriptMessagesNameTheirLine) {
  const auto pack = [&](const char* name, const char* script) {
    TestPackageOptions o;
    o.script = script;
    const std::string path = (scratch / name).string();
    EXPECT_TRUE(WriteTestPackage(path, o));
    return path;
  };
  const std::string bad = pack("bad.qor",
                               "int n;\nint OPEN()\n{\n  n = 0;\n}\nint LOOP()\n{\n  n = 1 +* 2;\n}\n"
                               "int CLOSE()\n{\n}\n");
  int status = run_with({bad, "--headless", "--frames", "3"}, kBound);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status << "\n" << err();
  EXPECT_NE(err().find("QORPlayer: the scene script does not compile:\n  In line 8, column 7, In function LOOP, "
                       "\"1+*2\" -> [syntax error: an operator without its operand...]\n"),
            std::string::npos)
      << err();
  const std::string fault = pack("fault.qor",
                                 "int t[4];\nint n;\nint OPEN()\n{\n  n = 1;\n}\nint LOOP()\n{\n"
                                 "  n = n + 1;\n  t[n] = 7;\n  n = n * 2;\n}\nint CLOSE()\n{\n}\n");
  status = run_with({fault, "--headless", "--frames", "3"}, kBound);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 4) << status << "\n" << err();
  EXPECT_NE(err().find("QORPlayer: script fault in LOOP, line 10: Indices are overpassing array boundary.\n"),
            std::string::npos)
      << err();
}

// The player and qorscript keep one rule: a script with any diagnostic runs
// nothing. The same scripts through both: the headless player ends with
// status 3 (not compiled, not run) exactly where qorscript prints the
// diagnostics and runs no function; the others run in both. Each bad
// script would otherwise run a statement after its report (a fault in
// LOOP tells it).
TEST_F(PlayerRun, ThePlayerAndQorscriptAgreeOnWhichScriptsRun) {
  const std::string tail = "}\nint LOOP()\n{\n  t[n + 5] = 1;\n}\nint CLOSE()\n{\n}\n";
  const std::string head = "int t[2];\nint n;\nint i;\nfloat x;\nint OPEN()\n{\n";
  const struct Case {
    const char* open;
    bool runs;
  } cases[] = {
      {"  n = 2 3;\n", false},
      {"  x = 1.2.3 + 1.0;\n", false},
      {"  n = nosuch + 1;\n", false},
      {"  for (i = 0; i < 10; n++) x = 1;\n", false},
      {"  integer quota;\n", false},
      {"  x = sqrtt(4.0);\n", false},
      {"  n = 3\n", false},
      {"  for (i = 0; i < 100; i += 12) n++;\n", true},
      {"  n = 1;\n", true},
  };
  const std::string host = std::string(QOR_BINARY_DIR) + "/tools/qorscript";
  for (const Case& c : cases) {
    const std::string script = head + c.open + tail;
    SCOPED_TRACE(script);
    TestPackageOptions o;
    o.script = script.c_str();
    const std::string package = (scratch / "agree.qor").string(), text = (scratch / "agree.qs").string();
    ASSERT_TRUE(WriteTestPackage(package, o));
    std::ofstream(text) << script;
    const int status = run_with({package, "--headless", "--frames", "2"}, kBound);
    ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << err();
    const int player = WEXITSTATUS(status);
    int host_status = -1;
    const std::string said = qor_test::run_output(host + " --frames 2 " + text, &host_status);
    const bool host_ran = said.find("after OPEN") != std::string::npos;
    EXPECT_EQ(player == 3, !host_ran) << "player status " << player << "\n" << err() << "\nqorscript:\n" << said;
    EXPECT_EQ(host_ran, c.runs) << said;
    // A script that runs faults in LOOP (t[n + 5] past the array's end).
    EXPECT_EQ(player, c.runs ? 4 : 3) << err();
    EXPECT_NE(host_status, 0) << said;
  }
}

// A script that does not compile, in a window on the test's own X server:
// the scene plays without it, stderr says why, and one yellow line at the
// top of the window (beside the selection's yellow corner ticks) says so (captured by ImageMagick) until a key is
// pressed (xdotool).
TEST_F(PlayerRun, AScriptThatDoesNotCompileSaysSoInTheWindowUntilAKey) {
  setenv("QOR_OWN_DISPLAY", "1", 1);
  PrivateX x;
  if (!x.start()) QOR_SKIP_OR_FAIL("no X server");
  for (const char* tool : {"xdotool", "import"})
    if (!qor_test::have_tool(tool)) QOR_SKIP_OR_FAIL(std::string(tool) + " is needed");
  bundle("int n;\nint OPEN()\n{\n  n = 0;\n}\nint LOOP()\n{\n  n = 1 +* 2;\n}\nint CLOSE()\n{\n}\n");
  start(true);
  const std::string window = find_window();
  ASSERT_FALSE(window.empty()) << err();
  ASSERT_TRUE(err_says("QORPlayer: running ", kBound)) << err();
  EXPECT_NE(err().find("In line 8, column 7, In function LOOP"), std::string::npos) << err();
  const std::string shot = (scratch / "shot.ppm").string();
  // Yellow pixels (red and green over 0.78, blue under 0.31) of a capture
  // of the window, in its top 40 rows or in all (rows 0).
  const auto yellow = [&](int rows) {
    PlayerCapture c;
    if (!capture_window(window, shot, c)) return -1;
    const int n_rows = rows > 0 ? std::min(rows, c.h) : c.h;
    int count = 0;
    for (int y = 0; y < n_rows; y++)
      for (int x = 0; x < c.w; x++) {
        const uint8_t* px = c.at(x, y);
        // v / 255 > 0.78 and v / 255 < 0.31, in whole numbers.
        if (px[0] * 100 > 78 * 255 && px[1] * 100 > 78 * 255 && px[2] * 100 < 31 * 255) count++;
      }
    return count;
  };
  // The first frames may still be on their way: captures until the line shows.
  int top = 0;
  for (int i = 0; i < 30 && top <= 200; i++) top = yellow(40);
  EXPECT_GT(top, 200) << "the notice at the top of the window";
  // The other yellow is the selection display's corner ticks, which stay.
  const int all = yellow(0);
  ASSERT_TRUE(qor_test::run("xdotool windowfocus --sync " + window + " key --delay 100 space"));
  int after = top;
  for (int i = 0; i < 30 && after > top - 200; i++) after = yellow(40);
  EXPECT_LE(after, top - 200) << "a key took the notice away";
  EXPECT_EQ(all - yellow(0), top - after) << "only the notice went";
  const int status = close_and_wait(window);
  ASSERT_NE(status, -1) << "the player did not end\n" << err();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << err();
}

// Two headless runs of a scene write the same picture of frame 20, byte for
// byte, and it shows the scene.
TEST_F(PlayerRun, HeadlessFramesAreTheSameOnEveryRun) {
  TestPackageOptions o;
  o.script = "float a;\nint OPEN()\n{\n  a = floatrand() * 90.0;\n}\n"
             "int LOOP()\n{\n  a = a + TIME_DT * 3.0 + getRealRandom(3);\n"
             "  setObjectAddedRotation(0, 0.0, a, 0.0);\n}\nint CLOSE()\n{\n}\n";
  const std::string scene = (scratch / "spin.qor").string();
  ASSERT_TRUE(WriteTestPackage(scene, o));
  const std::string a = (scratch / "a.png").string(), b = (scratch / "b.png").string();
  for (const std::string& shot : {a, b}) {
    const int status = run_with({scene, "--headless", "--frames", "20", "--screenshot", shot}, kBound);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << err();
  }
  EXPECT_TRUE(qor_test::run("cmp -s " + a + " " + b)) << "the two runs differ";
  if (!qor_test::have_tool("pngcheck")) QOR_SKIP_OR_FAIL("pngcheck is needed");
  EXPECT_TRUE(qor_test::run("pngcheck -q " + a));
  const std::string mean = run_output_line("convert " + a + " -alpha off -colorspace gray -format '%[fx:mean]' info:");
  EXPECT_GT(std::atof(mean.c_str()), 0.001) << "the scene is drawn";
}

TEST_F(PlayerRun, WithoutADisplayItSaysSoAndGoesOn) {
  bundle();
  start(false);
  // Start-up on a loaded machine can take a while: wait for the player's
  // line saying the scene runs instead of a fixed time, then let it draw.
  EXPECT_TRUE(err_says(("running " + (resources / "data/scene.qor").string()).c_str(), kBound)) << err();
  EXPECT_EQ(wait_end(500), -1) << "the player stopped:\n" << err();
  EXPECT_NE(err().find("running without a display"), std::string::npos) << err();
  EXPECT_NE(err().find("drawing through OpenGL 4.5"), std::string::npos) << err();
  kill(pid, SIGTERM);
  // The frame in progress ends first; a loaded machine can take seconds.
  const int status = wait_end(kBound);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
}

// The README's run command on SDL's offscreen driver, as a user without a
// display starts it: it plays the scene the repository's data/player.conf
// names (the demo, or the user's own scene after the README's guide
// pointed the file at it), its first frame is read back and shows the scene, it goes on drawing, and Ctrl+C (the stop the
// command names) ends it through its shutdown with 130, with no crash or
// sanitizer report. The command copies the repository's data folder into
// the bundle it plays: it is given a build folder of the test's own (the
// built player and its fonts), so that the copy never rewrites the package
// the other player tests read from the shared bundle while they run.
TEST_F(PlayerRun, TheReadmeCommandPlaysTheDemoOffscreenUntilCtrlC) {
  const fs::path build = scratch / "build", own = build / "player/QORPlayer";
  const fs::path fonts = fs::path(QOR_BINARY_DIR) / "player/QORPlayer/Contents/Resources/Fonts";
  fs::create_directories(own / "Contents/Resources");
  fs::copy_file(built, own / "QORPlayer");
  fs::copy(fonts, own / "Contents/Resources/Fonts", fs::copy_options::recursive);
  fresh_err();
  pid = fork();
  if (pid == 0) {
    // As from a terminal: a test run started in the background of a shell
    // without job control inherits an ignored SIGINT.
    signal(SIGINT, SIG_DFL);
    setenv("XDG_DATA_HOME", (scratch / "data").c_str(), 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    std::freopen((scratch / "stdout.txt").c_str(), "w", stdout);
    std::freopen((scratch / "stderr.txt").c_str(), "w", stderr);
    execl("/bin/bash", "bash", QOR_SOURCE_DIR "/tools/run-player.sh", "--no-build", build.c_str(), (char*)nullptr);
    _exit(127);
  }
  // Start-up on a loaded machine can take a while: wait for the lines.
  // The player names the package by its resolved path (the build folder
  // may be reached through a link).
  std::string named;
  std::getline(std::istringstream(qor_test::read_text(QOR_SOURCE_DIR "/data/player.conf")), named);
  if (!named.empty() && named.back() == '\r') named.pop_back();
  const fs::path scene = fs::path(named).is_absolute() ? fs::path(named) : own / "Contents/Resources" / named;
  const std::string played = fs::weakly_canonical(scene).string();
  EXPECT_TRUE(err_says(("QORPlayer: running " + played).c_str(), kBound)) << err();
  EXPECT_TRUE(err_says("QORPlayer: the first frame shows the scene", kBound)) << err();
  EXPECT_EQ(err().find("holds only the clear colour"), std::string::npos) << err();
  EXPECT_NE(err().find("running without a display"), std::string::npos) << err();
  ASSERT_EQ(wait_end(500), -1) << "the player stopped:\n" << err();
  kill(pid, SIGINT);
  const int status = wait_end(kBound);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGINT) << status << "\n" << err();
  EXPECT_EQ(err().find("Sanitizer"), std::string::npos) << err();
}

}  // namespace
