// Every way out of the player ends through its one shutdown: the script's
// CLOSE runs, the engine's threads (music mixer, OGG stream, script
// threads, watchdog, job pool) are joined, the sound device is closed, so
// the wave file of OpenAL's capture driver gets its sizes, and the exit
// status is 0 (128 + the signal for SIGINT and SIGTERM). A thread object
// still joinable at exit would end the process with std::terminate (134).
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "player/cmdline.h"
#include "player/prog.h"
#include "player/render.h"
#include "scene/anim_play.h"
#include "scene/classQOR.h"
#include "scene/edit/edit_command.h"
#include "scene/scene_run.h"
#include "script/compiler/fault.h"
#include "script/compiler/program.h"
#include "script/runtime/runtime.h"
#include "tests/platform/linux/xserver.h"
#include "tests/player/player_gl.h"
#include "tests/player/test_package.h"
#include "tests/support/sanitizers.h"
#include "tests/support/support.h"
#include "tools/demo_scene.h"

namespace fs = std::filesystem;

namespace {

// How much slower a checker's build runs the engine's work.
constexpr double kCheckerSlowdown = qor_test::kAddressChecker || qor_test::kThreadChecker ? 4.0 : 1.0;

// OPEN starts the sound device, the tracker music and its mixer thread, an
// OGG stream, a periodic script thread and a network server (its listening
// thread, on a port of this process's own); CLOSE writes closed.txt in the
// scene folder with the frames LOOP counted. LOOP_BODY is put in LOOP.
std::string quit_script(const std::string& loop_body) {
  return "int f;\nint n;\nint ticks;\nchar s[64];\nfloat x;\n"
         "int tick()\n{\n  ticks = ticks + 1;\n  return 0;\n}\n"
         "int OPEN()\n{\n  n = 0;\n  ticks = 0;\n  x = 1.0;\n  initSound();\n"
         "  loadMusic(0, \"demo.mod\");\n  playMusic(0);\n  initMusicPlayer();\n"
         "  loadOGG(\"tone.ogg\", 1);\n  createThreadMS(\"tick\", 5);\n"
         "  netserver(" + std::to_string(20000 + getpid() % 20000) + ");\n}\n"
         "int LOOP()\n{\n  n = n + 1;\n" + loop_body + "}\n"
         "int CLOSE()\n{\n  sprintf(s, \"closed after %d frames\", n);\n"
         "  f = fileOpen(\"closed.txt\", WRITE);\n  filePutS(f, \"s\");\n  fileClose(f);\n}\n";
}

// A LOOP that spins for seconds on slow statements (45 nested sines), so
// that a quit comes while it runs and before the budget ends it.
std::string spinning_loop() {
  std::string slow = "x";
  for (int i = 0; i < 45; i++) slow = "sin(" + slow + ")";
  return "  while (1)\n  {\n    x = " + slow + ";\n  }\n";
}

// A LOOP whose edit batch makes a sphere of 24 divisions and breaks it
// into ten levels of pieces, `times` over (seconds each, longer under the
// sanitizers): a quit or the watchdog comes while a fracture runs.
std::string fracture_loop(int times) {
  std::string lines = "  GenScriptClean();\n";
  for (int i = 0; i < times; i++) lines += "  GenScriptAdd(\"ADD SPHERE 1 24\");\n  GenScriptAdd(\"BROKEN 10\");\n";
  return lines + "  GenScriptDo();\n";
}

// The player copied into a bundle of its own, its package and sounds in
// the bundle's data folder; started as a child whose stderr comes through
// a pipe, so the test waits on its lines and on its end, never on a clock.
struct PlayerQuit : ::testing::Test {
  const fs::path built = fs::path(QOR_BINARY_DIR) / "player/QORPlayer/QORPlayer";
  fs::path scratch, exe, data;
  pid_t pid = -1;
  int err_fd = -1;
  std::string err;
  double used = -1;  // the processor time of the child that ended

  static double seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; }
  // The processor time the running child has used so far (every thread,
  // user and system), from /proc; -1 when it cannot be read.
  double processor_time() const {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    // utime and stime are the 14th and 15th fields; the state (3rd) comes
    // first after the name.
    for (int i = 3; i < 14 && fields >> field; i++) {
    }
    long long utime = -1, stime = -1;
    if (!(fields >> utime >> stime)) return -1;
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
  }
  // Reads stderr until the child has used `seconds` of processor time, up
  // to ms (an upper bound for a loaded machine); false when it did not.
  bool wait_processor_time(double seconds, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (processor_time() < seconds) {
      if (std::chrono::steady_clock::now() > until) return false;
      // The pipe or a twentieth of a second, whichever comes first.
      if (!read_some(50) && err_fd < 0) return false;
    }
    return true;
  }
  // The time the child's main thread has stood ready to run while others
  // had the processors (/proc's schedstat): the watchdog counts a call's
  // time as the wall-clock time less this. -1 when it cannot be read.
  double ready_time() const {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/schedstat");
    long long run = 0, ready = -1;
    return in >> run >> ready ? double(ready) * 1e-9 : -1;
  }

  void SetUp() override {
    for (const char* tool : {"sox", "oggenc", "/usr/bin/python3"})
      if (!qor_test::have_tool(tool)) QOR_SKIP_OR_FAIL(std::string(tool) + " is needed");
    char tmpl[] = "/tmp/qor_quit_XXXXXX";
    scratch = mkdtemp(tmpl);
    ASSERT_TRUE(fs::exists(built)) << built;
    exe = scratch / "QORPlayer";
    fs::copy_file(built, exe);
    data = scratch / "Contents/Resources/data";
    fs::create_directories(data);
    std::ofstream(data / "player.conf") << "data/scene.qor\ndata\nwindow\n";
    const std::vector<uint8_t> mod = demo::MusicModule();
    std::ofstream(data / "demo.mod", std::ios::binary).write(reinterpret_cast<const char*>(mod.data()),
                                                                std::streamsize(mod.size()));
    const std::string wav = (scratch / "tone.wav").string();
    ASSERT_TRUE(qor_test::run("sox -n -r 44100 -c 2 -b 16 " + wav + " synth 2 sine 440 2>/dev/null && oggenc -Q " +
                              wav + " -o " + (data / "tone.ogg").string()));
    std::ofstream(scratch / "alsoft.conf") << "drivers = wave\nchannels = stereo\nsample-type = int16\n"
                                              "frequency = 44100\n[wave]\nfile = " << (scratch / "out.wav").string()
                                           << "\n";
  }
  void TearDown() override {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (err_fd >= 0) close(err_fd);
    if (!scratch.empty()) fs::remove_all(scratch);
  }
  void package(const std::string& script) {
    TestPackageOptions o;
    o.script = script.c_str();
    ASSERT_TRUE(WriteTestPackage((data / "scene.qor").string(), o));
    fs::remove(data / "closed.txt");
    fs::remove(scratch / "out.wav");
  }
  // Starts the player with `args`, with or without the X server of DISPLAY,
  // its sound going to out.wav through OpenAL's wave driver.
  void start(const std::vector<std::string>& args, bool with_display) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    err.clear();
    pid = fork();
    if (pid == 0) {
      dup2(p[1], 2);
      close(p[0]);
      close(p[1]);
      setenv("XDG_DATA_HOME", (scratch / "home").c_str(), 1);
      setenv("ALSOFT_CONF", (scratch / "alsoft.conf").c_str(), 1);
      unsetenv("ALSOFT_DRIVERS");
      // A sanitizer build's leak checker lists the suppressions it used on
      // stderr at exit; the player's own lines are what is read here.
      const char* lsan = getenv("LSAN_OPTIONS");
      setenv("LSAN_OPTIONS", (std::string(lsan ? lsan : "") + ":print_suppressions=0").c_str(), 1);
      if (!with_display) {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
      }
      std::vector<char*> argv{const_cast<char*>(exe.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(exe.c_str(), argv.data());
      _exit(127);
    }
    close(p[1]);
    err_fd = p[0];
  }
  // Reads stderr until it holds `text`, the pipe ends or ms pass (an upper
  // bound for a loaded machine, not a wait for the player's speed).
  bool wait_line(const std::string& text, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (err.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !read_some(int(left.count()))) break;
    }
    return err.find(text) != std::string::npos;
  }
  // One read of stderr, waiting up to ms for it; false at its end.
  bool read_some(int ms) {
    if (err_fd < 0) return false;
    pollfd pf{err_fd, POLLIN, 0};
    if (poll(&pf, 1, ms) <= 0) return false;
    char buf[4096];
    const ssize_t n = read(err_fd, buf, sizeof buf);
    if (n <= 0) {
      close(err_fd);
      err_fd = -1;
      return false;
    }
    err.append(buf, size_t(n));
    return true;
  }
  // Waits up to ms for the child's end (its process descriptor), reading
  // the rest of its stderr: the wait status, -1 while it runs. The
  // processor time the child used in all goes to `used`.
  int wait_end(int ms) {
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
      pollfd pf{fd, POLLIN, 0};
      poll(&pf, 1, ms);
      close(fd);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, WNOHANG, &usage) != pid) return -1;
    used = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    pid = -1;
    while (read_some(1000)) {
    }
    return status;
  }
  std::string closed() const {
    std::ifstream in(data / "closed.txt");
    std::string line;
    std::getline(in, line);
    return line;
  }
  // python3 walks the capture's chunks: the RIFF size and the data
  // chunk's size agree with the file's length, and it holds sound (the
  // music and the OGG stream played). Empty when so, else what it found.
  std::string wave_sizes() const {
    const std::string py =
        "import struct, sys\n"
        "b = open(sys.argv[1], 'rb').read(); riff = struct.unpack('<I', b[4:8])[0]; i = 12; data = None\n"
        "while i + 8 <= len(b):\n"
        "  size = struct.unpack('<I', b[i + 4:i + 8])[0]\n"
        "  if b[i:i + 4] == b'data': data = (i + 8, size); break\n"
        "  i += 8 + size + (size & 1)\n"
        "ok = b[:4] == b'RIFF' and riff == len(b) - 8 and data and data[1] > 0 and sum(data) == len(b)\n"
        "x = struct.unpack('<%dh' % (data[1] // 2), b[data[0]:data[0] + data[1] // 2 * 2]) if ok else []\n"
        "loud = sum(abs(v) for v in x[::7]) / max(1, len(x[::7]))\n"
        "print('ok' if ok and loud > 100 else 'riff %d data %s file %d loudness %g' % (riff, data, len(b), loud))\n";
    const std::string script = (scratch / "sizes.py").string();
    std::ofstream(script) << py;
    const std::string said =
        qor_test::run_output("/usr/bin/python3 " + script + " " + (scratch / "out.wav").string() + " 2>&1");
    return said.rfind("ok", 0) == 0 ? "" : said;
  }
  // What every way out must show: the status, CLOSE's file, the wave file's
  // sizes, and no abort, sanitizer report, fault or stopped hook.
  void expect_clean_end(const std::string& how, int status, int want) {
    ASSERT_NE(status, -1) << how << ": the player did not end\n" << err;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == want) << how << ": status " << status << "\n" << err;
    EXPECT_EQ(closed().rfind("closed after ", 0), 0u) << how << ": CLOSE did not run\n" << err;
    EXPECT_EQ(wave_sizes(), "") << how;
    for (const char* never : {"terminate called", "Sanitizer", "script fault", "was stopped", "does not compile"})
      EXPECT_EQ(err.find(never), std::string::npos) << how << ": " << never << "\n" << err;
  }
  // Without a window: the run with `args` (the scene added first), sent
  // `signal` once the scene runs (0: none), ends with `want`.
  // With `within` seconds, the signal comes once the scene has run a second
  // of processor time, and the player must end within that much processor
  // time after it.
  void without_window(const std::string& loop, std::vector<std::string> args, int signal, int want,
                      double within = 0) {
    package(quit_script(loop));
    args.insert(args.begin(), (data / "scene.qor").string());
    start(args, false);
    double before = -1;
    if (signal) {
      ASSERT_TRUE(wait_line("QORPlayer: running ", 90000)) << err;
      if (within > 0) {
        ASSERT_TRUE(wait_processor_time(processor_time() + 1.0, 90000)) << err;
      }
      before = processor_time();
      kill(pid, signal);
    }
    expect_clean_end(::testing::UnitTest::GetInstance()->current_test_info()->name(), wait_end(90000), want);
    if (within > 0) expect_work_after(before, within);
  }
  // The processor time from a request (`before`, as processor_time read
  // it) to the child's end is under `within` seconds; a checker's build
  // runs the cuts several times slower.
  void expect_work_after(double before, double within) {
    ASSERT_GE(before, 0);
    printf("%.2f s of processor time from the request to the end\n", used - before);
    EXPECT_LT(used - before, kCheckerSlowdown * within) << err;
  }
  // The player in a window on the test's own X server, its scene running:
  // *window its id, left empty when the test is skipped or failed.
  void start_in_window(const std::string& script, PrivateX& x, std::string* window) {
    setenv("QOR_OWN_DISPLAY", "1", 1);
    if (!x.start()) QOR_SKIP_OR_FAIL("no X server");
    if (!qor_test::have_tool("xdotool")) QOR_SKIP_OR_FAIL("xdotool is needed");
    package(script);
    start({}, true);
    const std::string id =
        run_output_line("timeout 60 xdotool search --sync --name 'Tarnwick .QOR Player' 2>/dev/null | head -1");
    ASSERT_FALSE(id.empty()) << err;
    ASSERT_TRUE(wait_line("QORPlayer: running ", 90000)) << err;
    *window = id;
  }
  // Sends `action` (an xdotool command on window W; empty: the close button).
  // xdotool's own status is not the measure: the player quits on the key's
  // press and its window may be gone before the key's release comes, which
  // xdotool then reports as a failure. Whether the action came shows in
  // the player's end.
  void act(const std::string& action, const std::string& window) {
    if (action.empty()) {
      EXPECT_TRUE(send_close_request(unsigned(std::stoul(window)))) << err;
    } else {
      std::string a = action;
      a.replace(a.find('W'), 1, window);
      qor_test::run("xdotool " + a + " 2>/dev/null");
    }
  }
  // In a window, ended by `action`; with `within` seconds, the player
  // must end within that much processor time after it, its every thread
  // counted, so that a loaded machine, which only stretches the time, does
  // not change the measure (the wait for its end is only a safety net).
  void in_window(const std::string& loop, const std::string& action, double within = 0) {
    PrivateX x;
    std::string window;
    start_in_window(quit_script(loop), x, &window);
    if (window.empty()) return;
    // A quit during long work comes once the work has run a second of
    // processor time (the fracture is all the player does then).
    if (within > 0) {
      ASSERT_TRUE(wait_processor_time(processor_time() + 1.0, 90000)) << err;
    }
    // The request counts from when it was sent: the sending tool's own
    // start is no work of the player's.
    act(action, window);
    const double before = processor_time();
    const int status = wait_end(90000);
    expect_clean_end(::testing::UnitTest::GetInstance()->current_test_info()->name(), status, 0);
    if (within > 0) expect_work_after(before, within);
  }
};

// Without a window: the end of --frames, the script's stop request, and
// SIGINT or SIGTERM (also while LOOP spins, which the quit ends).
TEST_F(PlayerQuit, TheEndOfFrames) { without_window("", {"--headless", "--frames", "30"}, 0, 0); }

TEST_F(PlayerQuit, TheScriptsStopRequest) {
  without_window("  if (n == 5)\n  {\n    stopAnim();\n  }\n", {"--headless"}, 0, 0);
}

TEST_F(PlayerQuit, SigInt) { without_window("", {"--headless"}, SIGINT, 130); }

TEST_F(PlayerQuit, SigTerm) { without_window("", {"--headless"}, SIGTERM, 143); }

TEST_F(PlayerQuit, SigTermWhileLoopSpins) { without_window(spinning_loop(), {"--headless"}, SIGTERM, 143); }

// SIGTERM a second into a fracture of LOOP's edit batch ends the player
// within a second of processor time, as a quit in a window does.
TEST_F(PlayerQuit, SigTermDuringAFracture) { without_window(fracture_loop(4), {"--headless"}, SIGTERM, 143, 1.0); }

// In a window: the close button, Ctrl+Q, the window destroyed by another
// client, and the close button while LOOP spins.
TEST_F(PlayerQuit, TheCloseButton) { in_window("", ""); }

TEST_F(PlayerQuit, ControlQ) { in_window("", "key --window W ctrl+q"); }

TEST_F(PlayerQuit, TheWindowDestroyed) { in_window("", "windowclose W"); }

TEST_F(PlayerQuit, TheCloseButtonWhileLoopSpins) { in_window(spinning_loop(), ""); }

// A quit while an edit command runs (a fracture of ten levels in LOOP's
// edit batch, a second of work in) ends the player within about a second
// of processor time: the fracture gives up whole inside its cuts, the
// batch runs no more lines and no LOOP follows.
TEST_F(PlayerQuit, ControlQDuringAFracture) { in_window(fracture_loop(4), "key --window W ctrl+q", 1.0); }

TEST_F(PlayerQuit, TheCloseButtonDuringAFracture) { in_window(fracture_loop(4), "", 1.0); }

// The watchdog ends a LOOP whose fractures run past its 10 s as it ends a
// spinning one: the fracture it stops gives up whole, the script stops
// for good and the scene goes on, answering the quit that follows. Five
// fractures (the later ones of every piece the earlier made) take minutes.
// The limit counts LOOP's own time, not its waits for a processor, and so
// does the bound on the line's arrival: 10 s and the stop's little work,
// however loaded the machine (the wait for the line is only a safety net).
TEST_F(PlayerQuit, TheWatchdogEndsAFracture) {
  PrivateX x;
  std::string window;
  start_in_window("int OPEN()\n{\n}\nint LOOP()\n{\n" + fracture_loop(5) + "}\nint CLOSE()\n{\n}\n", x, &window);
  if (window.empty()) return;
  const auto running = std::chrono::steady_clock::now();
  const double ready = ready_time();
  ASSERT_TRUE(wait_line("ran longer than 10 s and was stopped", 300000)) << err;
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - running).count();
  const double ready_since = ready_time() - ready;
  ASSERT_GE(ready, 0);
  printf("the watchdog's line after %.1f s, %.1f s of them ready to run\n", took, ready_since);
  EXPECT_LT(took - ready_since, 10.0 + 2.0 * kCheckerSlowdown) << took << " s, " << ready_since
                                                                          << " s of them ready to run\n" << err;
  // It ended in the batch (inside a fracture, or between two lines): the
  // batch's later lines were not run.
  EXPECT_NE(err.find("edit batch stopped: the run was asked to end"), std::string::npos) << err;
  act("key --window W ctrl+q", window);
  const int status = wait_end(90000);
  ASSERT_NE(status, -1) << err;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << err;
  for (const char* never : {"terminate called", "Sanitizer"}) EXPECT_EQ(err.find(never), std::string::npos) << err;
}

// What a run says on stderr: headless with a display at hand, without a
// sound device (no back end to be had), the scene's script opening the
// sound: one line for the sound, no complaint of the device library, no
// display said missing, and a font note only for a font the scene asks for.
using PlayerNotes = PlayerQuit;

TEST_F(PlayerNotes, AQuietStartSaysOnlyWhatTheSceneMeets) {
  setenv("QOR_OWN_DISPLAY", "1", 1);
  PrivateX x;
  if (!x.start()) QOR_SKIP_OR_FAIL("no X server");
  struct Case {
    const char* open;  // OPEN's statements
    bool font_note;
  } cases[] = {
      {"  initSound();\n", false},
      {"  initSound();\n  initWindowing(-1, 1.0, \"nosuchface.ttf\");\n", true},
  };
  for (const Case& c : cases) {
    package(std::string("int OPEN()\n{\n") + c.open + "}\nint LOOP()\n{\n}\nint CLOSE()\n{\n}\n");
    std::ofstream(scratch / "alsoft.conf") << "drivers = nosuchbackend\n";
    start({(data / "scene.qor").string(), "--headless", "--frames", "3"}, true);
    const int status = wait_end(90000);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << err;
    const size_t sound = err.find("QORPlayer: no sound device; sound is off\n");
    EXPECT_NE(sound, std::string::npos) << err;
    EXPECT_EQ(err.find("no sound device", sound + 20), std::string::npos) << err;
    for (const char* never : {"ALSA", "AL lib", "[ALSOFT]", "no display found", "tahoma"})
      EXPECT_EQ(err.find(never), std::string::npos) << never << "\n" << err;
    EXPECT_EQ(err.find("font \"nosuchface.ttf\" is not in") != std::string::npos, c.font_note) << err;
    // Every line is the player's own.
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) EXPECT_EQ(line.rfind("QORPlayer: ", 0), 0u) << line;
  }
}

// In the test's own process, on the engine's EGL context: the player's
// turns and its scene script as the main loop runs them, with the quit
// asked for at a chosen point.
class PlayerQuitTurns : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    if (!player_test::engine_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
    dir = fs::temp_directory_path() / ("qor_quit_turns_" + std::to_string(getpid()));
    fs::create_directories(dir);
    PlayerBuiltinsInstall();
    ScriptHookQuitRequested = AppQuitRequested;
    edit_lines = 0;
  }
  void TearDown() override {
    if (ANIM) StopBlock();
    AnimScript(ANIM_SCRIPT_RELEASE);
    Scene.Clean();
    ScriptEditCommand = kept_edit_command;
    ScriptHookQuitRequested = nullptr;
    AppClearQuitRequest();
    ScriptFaultReset();
    fs::remove_all(dir);
  }
  void play(const std::string& script) {
    TestPackageOptions o;
    o.script = script.c_str();
    ASSERT_TRUE(player_test::play_package((dir / "scene.qor").string(), o));
    ASSERT_EQ(init_anim_prog, 1);
  }
  int global(const char* name) const {
    const int i = AnimProg ? AnimProg->QuelleVariableGlobale(name) : -1;
    return i >= 0 ? AnimProg->globals[i].value_int : -12345;
  }
  static inline int edit_lines = 0;
  static inline void (*kept_edit_command)(const char*, QOR&) = ScriptEditCommand;
  // The edit batch's first line meets a quit: the close button as the
  // window's pump sees it while the line runs.
  static void quit_during_first_line(const char* line, QOR& scene) {
    if (++edit_lines == 1) AppRequestQuit(0);
    kept_edit_command(line, scene);
  }
};

constexpr char kCountingLoop[] =
    "int loops;\nint OPEN()\n{\n  loops = 0;\n}\n"
    "int LOOP()\n{\n  loops = loops + 1;\n  GenScriptClean();\n  GenScriptAdd(\"ADD CUBE 1 1 1\");\n"
    "  GenScriptAdd(\"ADD CUBE 1 1 1\");\n  GenScriptDo();\n}\nint CLOSE()\n{\n}\n";

// A quit that comes while LOOP's edit batch runs a line stops the batch
// before its next line, ends the turn's loop, and the turns the main loop
// may still make run no frame: LOOP ran once, one line of its batch.
TEST_F(PlayerQuitTurns, AQuitDuringTheBatchRunsNoLineOrLoopAfterIt) {
  play(kCountingLoop);
  ScriptEditCommand = quit_during_first_line;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(PlayerTurn());
  EXPECT_FALSE(PlayerTurn());
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(global("loops"), 1);
  EXPECT_EQ(edit_lines, 1);
  EXPECT_NE(said.find("edit batch stopped: the run was asked to end; 1 of its 2 lines not run"), std::string::npos)
      << said;
}

// A quit asked for before a turn, or before a call of the script, runs no
// statement of LOOP (the frame that Rendu draws still runs the call, which
// ends at its first statement).
TEST_F(PlayerQuitTurns, AQuitBeforeTheTurnRunsNoLoop) {
  play(kCountingLoop);
  ScriptEditCommand = quit_during_first_line;
  AppRequestQuit(0);
  EXPECT_FALSE(PlayerTurn());
  Rendu();
  EXPECT_EQ(global("loops"), 0);
  EXPECT_EQ(edit_lines, 0);
  EXPECT_EQ(SCRIPT_RUNTIME_ERROR.load(), nullptr) << "a quit is no fault of the script";
}

// The watchdog's stop is one outcome with one exit status for a headless
// run, whether the hook spun in its own statements or its edit batch gave
// up as its last statement (a fracture stopped in its cuts): the script
// stops, the log names the hook, and the status is that of a run-time
// fault, 4.
TEST_F(PlayerQuitTurns, AWatchdogStopHasOneStatus) {
  const int64_t budget = SCRIPT_CALL_BUDGET;
  const double limit = ScriptHookTimeLimit;
  SCRIPT_CALL_BUDGET = -1;
  ScriptHookTimeLimit = 0.5;
  const struct {
    const char* what;
    const char* loop;
  } cases[] = {
      {"a fracture", "  GenScriptClean();\n  GenScriptAdd(\"ADD SPHERE 1 24\");\n  GenScriptAdd(\"BROKEN 10\");\n"
                     "  GenScriptDo();\n"},
      {"a spinning loop", "  while (1)\n  {\n    n = n + 1;\n  }\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptFaultReset();
    play(std::string("int n;\nint OPEN()\n{\n  n = 0;\n}\nint LOOP()\n{\n") + c.loop + "}\nint CLOSE()\n{\n}\n");
    testing::internal::CaptureStderr();
    Rendu();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("QORPlayer: the script's LOOP ran longer than 0.5 s and was stopped at line "),
              std::string::npos)
        << said;
    EXPECT_EQ(init_anim_prog, 0);
    EXPECT_EQ(HeadlessScriptStatus(), 4);
    StopBlock();
    Scene.Clean();
  }
  SCRIPT_CALL_BUDGET = budget;
  ScriptHookTimeLimit = limit;
}

}  // namespace
