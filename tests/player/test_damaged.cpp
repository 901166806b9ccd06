// A damaged package is refused for the same reason whatever the number of
// cores the player runs on: the demo package with 20 bits flipped (a fixed
// sequence per seed) is played headless on one core, then on two and four
// (taskset; the engine's threads follow the cores it may use), and what the
// player says beyond its usual lines is the same every time. Each seed is a
// case of its own (a process of its own under CTest); the one-core answer
// of each is kept in the build folder, keyed by the damaged bytes and the
// player's build, so that the check that enough seeds are refused at all
// reads the answers the cases gave instead of playing them again (and a
// case run after it reads its answer the same way).
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <algorithm>
#include <sstream>
#include <string>
#include <string_view>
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
    if (usual) continue;
    // The package's path is the run's own: it is named as "PACKAGE".
    for (size_t at; (at = line.find(package.string())) != std::string::npos;)
      line.replace(at, package.string().size(), "PACKAGE");
    kept += line + "\n";
  }
  return kept;
}

constexpr uint32_t kSeeds = 6;

fs::path demo_package() { return fs::path(QOR_BINARY_DIR) / "player/QORPlayer/Contents/Resources/data/scene.qor"; }
fs::path player_exe() { return fs::path(QOR_BINARY_DIR) / "player/QORPlayer/QORPlayer"; }

// The demo package with 20 bits flipped, the same for a seed every time.
// The flips fall in the package's first 64 KiB after the banner: the
// header, the scripts and the meshes, which the load checks. Most of the
// rest is pictures and sounds, whose bytes any value of fits, so flips
// spread over the whole file would mostly show nothing, and how many
// showed would change with every picture the demo gains.
std::vector<char> damaged(const std::vector<char>& good, uint32_t seed) {
  std::vector<char> bad = good;
  const size_t span = std::min(bad.size() - 64, size_t(1) << 16);
  uint32_t x = seed;
  for (int i = 0; i < 20; i++) {
    x = x * 1103515245u + 12345u;
    const size_t at = 64 + (x >> 8) % span;
    x = x * 1103515245u + 12345u;
    bad[at] = char(bad[at] ^ (1 << ((x >> 16) % 8)));
  }
  return bad;
}

// A scratch folder of the test's own, removed at the end.
struct Scratch {
  fs::path dir;
  Scratch() {
    char tmpl[] = "/tmp/qor_damaged_XXXXXX";
    dir = mkdtemp(tmpl);
  }
  ~Scratch() { fs::remove_all(dir); }
};

// What the one-core run says of the damaged bytes, from the build folder
// when a run of this player on these bytes said it before, else played
// (and kept for the next reader).
std::string one_core_refusal(const std::vector<char>& bad, const Scratch& s, const fs::path& package) {
  std::error_code ec;
  const auto stamp = fs::last_write_time(player_exe(), ec).time_since_epoch().count();
  const size_t key = std::hash<std::string_view>{}(std::string_view(bad.data(), bad.size())) ^
                     (std::hash<long long>{}((long long)stamp) * 31u + fs::file_size(player_exe(), ec));
  const fs::path kept_dir = fs::path(QOR_BINARY_DIR) / "damaged_refusals";
  const fs::path kept = kept_dir / (std::to_string(key) + ".txt");
  if (fs::exists(kept)) return qor_test::read_text(kept.string());
  const std::string one = refusal(package, s.dir / "home", cores(1), 1);
  fs::create_directories(kept_dir, ec);
  const fs::path part = kept_dir / (std::to_string(key) + "." + std::to_string(getpid()) + ".part");
  std::ofstream(part, std::ios::binary) << one;
  fs::rename(part, kept, ec);
  return one;
}

std::vector<char> read_demo() {
  std::ifstream in(demo_package(), std::ios::binary);
  return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

fs::path write_package(const Scratch& s, const std::vector<char>& bad, uint32_t seed) {
  const fs::path package = s.dir / ("damaged" + std::to_string(seed) + ".qor");
  std::ofstream(package, std::ios::binary).write(bad.data(), std::streamsize(bad.size()));
  return package;
}

class DamagedPackageSeed : public testing::TestWithParam<uint32_t> {};

TEST_P(DamagedPackageSeed, TheRefusalIsTheSameOnAnyNumberOfCores) {
  if (!qor_test::have_tool("taskset")) QOR_SKIP_OR_FAIL("taskset is needed");
  const std::vector<char> good = read_demo();
  ASSERT_GT(good.size(), 4096u) << demo_package();
  const uint32_t seed = GetParam();
  const Scratch s;
  const std::vector<char> bad = damaged(good, seed);
  const fs::path package = write_package(s, bad, seed);
  const std::string one = one_core_refusal(bad, s, package);
  for (int n : {2, 4})
    EXPECT_EQ(refusal(package, s.dir / "home", cores(n), n), one) << "seed " << seed << ", " << n << " cores";
}

INSTANTIATE_TEST_SUITE_P(Seeds, DamagedPackageSeed, testing::Range(1u, kSeeds + 1));

// The seeds show something: at least two of the damaged packages are
// refused or noted by the player on one core.
TEST(DamagedPackage, EnoughOfTheSeedsAreRefused) {
  if (!qor_test::have_tool("taskset")) QOR_SKIP_OR_FAIL("taskset is needed");
  const std::vector<char> good = read_demo();
  ASSERT_GT(good.size(), 4096u) << demo_package();
  const Scratch s;
  int refused = 0;
  for (uint32_t seed = 1; seed <= kSeeds; seed++) {
    const std::vector<char> bad = damaged(good, seed);
    refused += !one_core_refusal(bad, s, write_package(s, bad, seed)).empty();
  }
  EXPECT_GE(refused, 2) << "too few of the damaged packages were refused or noted to tell";
}

}  // namespace
