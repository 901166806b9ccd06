// The command-line host run on the script files of tests/script/host: each
// "NAME.qs" starts with a line "// qorscript ARGS" and its expected output,
// followed by "status N", is in "NAME.out".
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace {

const std::string CASES = std::string(QOR_SOURCE_DIR) + "/tests/script/host";
const std::string HOST = std::string(QOR_BINARY_DIR) + "/tools/qorscript";

std::vector<std::string> case_names() {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(CASES))
    if (e.path().extension() == ".qs") names.push_back(e.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

class HostCase : public testing::TestWithParam<std::string> {};

// The case run with its own arguments and the extra ones given.
void expect_case_output(const std::string& name, const std::string& extra) {
  const std::string script = CASES + "/" + name + ".qs";
  std::string text = qor_test::read_text(script);
  const std::string tag = "// qorscript";
  ASSERT_EQ(text.compare(0, tag.size(), tag), 0) << script << " must start with " << tag;
  std::string args = text.substr(tag.size(), text.find('\n') - tag.size());
  std::string got = qor_test::run_output(HOST + extra + args + " " + script + "; echo status $?");
  EXPECT_EQ(got, qor_test::read_text(CASES + "/" + name + ".out")) << extra;
}

TEST_P(HostCase, PrintsTheExpectedOutput) { expect_case_output(GetParam(), ""); }

// Native code prints what the bytecode prints, faults included.
TEST_P(HostCase, PrintsTheSameWithNativeCode) { expect_case_output(GetParam(), " --native"); }

INSTANTIATE_TEST_SUITE_P(Scripts, HostCase, testing::ValuesIn(case_names()),
                         [](const testing::TestParamInfo<std::string>& i) { return i.param; });

TEST(Host, RefusesABadCommandLineAndAMissingFile) {
  EXPECT_EQ(qor_test::run_output(HOST + " --frames x a.qs 2>/dev/null; echo $?"), "2\n");
  // --help explains every option on stdout and is no error.
  const std::string help = qor_test::run_output(HOST + " --help 2>&1; echo status $?");
  for (const char* part : {"usage: qorscript", "--frames N", "--globals a,b,c", "--help", "Exit status", "status 0\n"})
    EXPECT_NE(help.find(part), std::string::npos) << part << "\n" << help;
  EXPECT_EQ(qor_test::run_output(HOST + " " + CASES + "/no-such-file.qs 2>/dev/null; echo $?"), "2\n");
}

}  // namespace
