// qorscript --builtins as a user runs it: every built-in's prototype with
// its mark in the player, the counts at the end, and the pattern.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace {

const std::string HOST = std::string(QOR_BINARY_DIR) + "/tools/qorscript";

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// The marks of the listed rows and the counts of the last line agree, and
// rows of the runtime, of the scene library the player links, of the
// network carry the right mark. Every row is bound: a row that loses its
// function shows as "not yet" and fails the count.
TEST(QorscriptBuiltins, MarksEveryRowAndCountsThem) {
  const std::string out = qor_test::run_output(HOST + " --builtins 2>&1; echo status $?");
  const std::vector<std::string> lines = lines_of(out);
  ASSERT_GT(lines.size(), 1000u) << out.substr(0, 400);
  EXPECT_EQ(lines.back(), "status 0");
  int available = 0, later = 0;
  for (size_t i = 0; i + 2 < lines.size(); i++) {
    const std::string& l = lines[i];
    if (l.rfind("available  ", 0) == 0) available++;
    else if (l.rfind("not yet    ", 0) == 0) later++;
    else ADD_FAILURE() << "unmarked line: " << l;
  }
  EXPECT_GT(available, 500);
  EXPECT_EQ(later, 0) << "every row is bound";
  EXPECT_EQ(lines[lines.size() - 2], std::to_string(available) + " available, " + std::to_string(later) + " not yet");
  for (const char* row : {"available  int mod(int n,int m)", "available  int netserver(int port)",
                          "available  int setObjectRotation(int nwo,float rx,float ry,float rz)"})
    EXPECT_NE(out.find(std::string(row) + "\n"), std::string::npos) << row;
}

TEST(QorscriptBuiltins, APatternKeepsTheNamesItMatches) {
  struct Case {
    const char* pattern;
    const char* out;
  } cases[] = {
      {"netserver", "available  int netserver(int port)\n1 available, 0 not yet\nstatus 0\n"},
      {"'setObject*Rotation'",
       "available  int setObjectRotation(int nwo,float rx,float ry,float rz)\n"
       "available  int setObjectAddedRotation(int nwod,float rx,float ry,float rz)\n2 available, 0 not yet\nstatus 0\n"},
      {"no_such_builtin", "0 available, 0 not yet\nstatus 0\n"},
      // The maths and text functions the compiler knows by name.
      {"sqrt", "available  float sqrt(float x)\n1 available, 0 not yet\nstatus 0\n"},
      {"'sscan*'",
       "available  int sscanf(char *s, char *format, ...)\navailable  int sscan(char *s, char *format, ...)\n"
       "2 available, 0 not yet\nstatus 0\n"},
      {"strlen", "available  int strlen(char *s)\n1 available, 0 not yet\nstatus 0\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(qor_test::run_output(HOST + " --builtins " + c.pattern + " 2>&1; echo status $?"), c.out) << c.pattern;
  EXPECT_EQ(qor_test::run_output(HOST + " --builtins a b >/dev/null 2>&1; echo status $?"), "status 2\n");
}

}  // namespace

// The script host opens no window and makes no GL context: no window, GL or
// sound library may be among the shared libraries it needs, each of which
// (with what it brings) every start would load and relocate.
TEST(QorscriptLinks, NeedsNoWindowOrGLLibrary) {
  const std::string out = qor_test::run_output("readelf -d " + HOST + " 2>&1; echo status $?");
  ASSERT_NE(out.find("(NEEDED)"), std::string::npos) << out.substr(0, 400);
  EXPECT_NE(out.find("status 0\n"), std::string::npos) << out.substr(0, 400);
  for (const char* lib : {"libEGL", "libGL", "libSDL2", "libX11", "libwayland", "libasound", "libpulse", "libopenal"})
    EXPECT_EQ(out.find(std::string("[") + lib), std::string::npos) << lib << " is linked:\n" << out;
}
