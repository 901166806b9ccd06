// The README's tool commands as a new user runs them, and the programs'
// --version.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace {

const std::string SRC = QOR_SOURCE_DIR;
const std::string BIN = QOR_BINARY_DIR;

// The README's lines that start (after their indent) with `prefix`.
std::vector<std::string> readme_lines(const std::string& prefix) {
  std::vector<std::string> found;
  std::istringstream in(qor_test::read_text(SRC + "/README.md"));
  for (std::string l; std::getline(in, l);) {
    const size_t at = l.find_first_not_of(' ');
    if (at != std::string::npos && l.compare(at, prefix.size(), prefix) == 0) found.push_back(l.substr(at));
  }
  return found;
}

// The guide's build command names targets whose build, in a build folder
// configured afresh, writes the list of the player's built-ins: the
// command's plan is read from the new folder (nothing is compiled), and
// the tools of this build give the counts the README promises.
TEST(ReadmeCommands, TheToolBuildMakesTheBuiltinList) {
  const std::vector<std::string> builds = readme_lines("cmake --build build --target ");
  ASSERT_FALSE(builds.empty()) << "the README has no tool build command";
  const std::string fresh = qor_test::run_output_line("mktemp -d");
  ASSERT_FALSE(fresh.empty());
  ASSERT_TRUE(qor_test::run("cmake -S '" + SRC + "' -B '" + fresh + "' -G Ninja -DQOR_TESTS=OFF"));
  for (const std::string& cmd : builds) {
    std::string targets = cmd.substr(std::string("cmake --build build --target ").size());
    targets = targets.substr(0, targets.find('#'));
    const std::string plan = qor_test::run_output("ninja -C '" + fresh + "' -t commands " + targets);
    EXPECT_NE(plan.find("builtin_census " + fresh + "/tools/player_builtins.txt"), std::string::npos) << cmd;
  }
  qor_test::run("rm -rf '" + fresh + "'");
  // The README gives the last line of the list; this build's list ends so.
  const std::vector<std::string> tails = readme_lines("build/tools/qorscript --builtins | tail -1");
  ASSERT_EQ(tails.size(), 1u) << "the README shows the list's last line once";
  const std::string promised = tails[0].substr(tails[0].find('#') + 2);
  EXPECT_EQ(qor_test::run_output_line(BIN + "/tools/qorscript --builtins | tail -1"), promised);
  EXPECT_NE(promised.find(", 0 not yet"), std::string::npos) << promised;
}

// Each program names its version and the commit it was built from: the
// one the build wrote into its generated source, a commit of this checkout.
TEST(ReadmeCommands, VersionNamesTheCommit) {
  const std::string info = qor_test::read_text(BIN + "/foundation/build_info.cpp");
  const std::string key = "QOR_BUILD_COMMIT[] = \"";
  const size_t at = info.find(key);
  ASSERT_NE(at, std::string::npos) << info;
  const std::string built = info.substr(at + key.size(), info.find('"', at + key.size()) - at - key.size());
  const struct {
    const char* name;
    std::string path;
  } programs[] = {{"QORPlayer", BIN + "/player/QORPlayer/QORPlayer"},
                  {"qorscript", BIN + "/tools/qorscript"},
                  {"qorpack", BIN + "/tools/qorpack"}};
  for (const auto& p : programs) {
    int status = -1;
    const std::string out = qor_test::run_output(p.path + " --version", &status);
    EXPECT_EQ(status, 0) << p.name;
    EXPECT_EQ(out, std::string(p.name) + " 3.13.44 (commit " + built + ")\n");
  }
  if (built == "unknown") return;  // built outside a git checkout
  const std::string hash = built.substr(0, built.find('+'));
  EXPECT_EQ(hash.size(), 12u) << built;
  EXPECT_TRUE(qor_test::run("git -C '" + SRC + "' cat-file -e " + hash + "^{commit}")) << built;
}

}  // namespace
