// A damaged package is refused for the same reason whatever the number of
// cores the player runs on: the demo package with 20 bits flipped (a fixed
// sequence per seed) is played headless on one core, then on two and four
// (taskset; the engine's threads follow the cores it may use), and what the player says beyond its usual lines is the same every time.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace fs = std::filesystem;

namespace {

// The first n cores this process may run on (all of them when it has
// fewer), as taskset's list.
std::string cores(int n) {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return "";
  std::string list;
  for (int c = 0, kept = 0; c < CPU_SETSIZE && kept < n; c++)
    if (CPU_ISSET(c, &set)) list += (kept++ ? "," : "") + std::to_string(c);
  return list;
}

// What the run on `cpus` says, less the lines every run says.
std::string refusal(const fs::path& package, const fs::path& home, const std::string& cpus, int threads) {
  const std::string exe = std::string(QOR_BINARY_DIR) + "/player/QORPlayer/QORPlayer";
  const std::string said = qor_test::run_output(
      "env -u DISPLAY -u WAYLAND_DISPLAY ALSOFT_DRIVERS=null LP_NUM_THREADS=" + std::to_string(threads) +
      " XDG_DATA_HOME='" + home.string() + "' taskset -c " + cpus + " '" + exe + "' '" + package.string() +
      "' --headless --frames 1 2>&1");
  std::istringstream lines(said);
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    bool usual = false;
    for (const char* u : {"QORPlayer: drawing through ", "QORPlayer: no sound device", "QORPlayer: running ",
                          "QORPlayer: the first frame "})
      usual = usual || line.rfind(u, 0) == 0;
    if (!usual) kept += line + "\n";
  }
  return kept;
}

TEST(DamagedPackage, TheRefusalIsTheSameOnAnyNumberOfCores) {
  if (!qor_test::have_tool("taskset")) QOR_SKIP_OR_FAIL("taskset is needed");
  const fs::path demo = fs::path(QOR_BINARY_DIR) / "player/QORPlayer/Contents/Resources/data/scene.qor";
  std::ifstream in(demo, std::ios::binary);
  const std::vector<char> good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(good.size(), 4096u) << demo;
  char tmpl[] = "/tmp/qor_damaged_XXXXXX";
  const fs::path dir = mkdtemp(tmpl);
  int refused = 0;
  for (uint32_t seed = 1; seed <= 6; seed++) {
    std::vector<char> bad = good;
    uint32_t x = seed;
    for (int i = 0; i < 20; i++) {
      x = x * 1103515245u + 12345u;
      const size_t at = 64 + (x >> 8) % (bad.size() - 64);
      x = x * 1103515245u + 12345u;
      bad[at] = char(bad[at] ^ (1 << ((x >> 16) % 8)));
    }
    const fs::path package = dir / ("damaged" + std::to_string(seed) + ".qor");
    std::ofstream(package, std::ios::binary).write(bad.data(), std::streamsize(bad.size()));
    const std::string one = refusal(package, dir / "home", cores(1), 1);
    refused += !one.empty();
    for (int n : {2, 4})
      EXPECT_EQ(refusal(package, dir / "home", cores(n), n), one) << "seed " << seed << ", " << n << " cores";
  }
  EXPECT_GE(refused, 2) << "too few of the damaged packages were refused or noted to tell";
  fs::remove_all(dir);
}

}  // namespace
