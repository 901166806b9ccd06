// The text parameter list through its rows: expansions against Python's %
// formatting of the same records, the list's and the text's bounds, and
// the interpolation row.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "scene/builtins/text_params.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/support/support.h"

using builtin_test::Args;
using builtin_test::call;

namespace {

struct TextParams : ::testing::Test {
  static void SetUpTestSuite() { ScriptBuiltinsInstall(); }
  void SetUp() override { call("resetTextParam", Args()); }
  static std::string expand(const char* format) {
    char out[text_params::kExpansion];
    text_params::Expand(format, out, sizeof out);
    return out;
  }
};

// One format with its records; Python formats the same records.
struct Case {
  const char* format;
  std::vector<int> ints;  // records set as ints, in order, before the floats and texts
  std::vector<float> floats;
  std::vector<const char*> texts;
  const char* python_args;  // the same records in Python's order of use
};

TEST_F(TextParams, ExpansionsMatchPython) {
  if (!qor_test::have_tool("python3")) QOR_SKIP_OR_FAIL("python3 missing");
  const Case cases[] = {
      {"n=%d f=%f", {7}, {0.5f}, {}, "(7, 0.5)"},
      {"%c%c!", {65, 66}, {}, {}, "(65, 66)"},
      {"%i|%x|%x", {-12, 255, -255}, {}, {}, "(-12, 255, -255)"},
      {"100%% of %d", {3}, {}, {}, "(3,)"},
      {"g=%g", {}, {0.125f}, {}, "(0.125,)"},
      {"%d %s", {4}, {}, {"four"}, "(4, 'four')"},
      {"plain text", {}, {}, {}, "()"},
  };
  // One Python run formats every case, a line each.
  const std::string script = ::testing::TempDir() + "text_params_cases.py";
  {
    std::ofstream py(script);
    py << "import sys\n";
    for (const Case& c : cases) py << "sys.stdout.write('" << c.format << "' % " << c.python_args << " + '\\n')\n";
  }
  std::istringstream lines(qor_test::run_output("python3 " + script));
  std::remove(script.c_str());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    call("resetTextParam", Args());
    for (int i : c.ints) call("setiTextParam", Args().i(i));
    for (float f : c.floats) call("setfTextParam", Args().f(f));
    for (const char* t : c.texts) call("setsTextParam", Args().t(t));
    std::string py;
    ASSERT_TRUE(std::getline(lines, py));
    EXPECT_EQ(expand(c.format), py);
  }
}

TEST_F(TextParams, TheListAndTheTextAreBounded) {
  for (int k = 1; k <= text_params::kRecords; k++) EXPECT_EQ(call("setiTextParam", Args().i(k)), k);
  EXPECT_EQ(call("setiTextParam", Args().i(33)), -1) << "a 33rd record";
  EXPECT_EQ(call("setsTextParam", Args().t("x")), -1);
  EXPECT_EQ(text_params::nPARAMS, text_params::kRecords);
  std::string many;
  for (int k = 0; k < 40; k++) many += "%d";
  std::string want;
  for (int k = 1; k <= 32; k++) want += std::to_string(k);
  EXPECT_EQ(expand(many.c_str()), want) << "items past the records print nothing";

  call("resetTextParam", Args());
  const std::string long_text(1100, 'a');
  EXPECT_EQ(call("setsTextParam", Args().t(long_text.c_str())), 1);
  EXPECT_EQ(expand("%s%s%s").size(), text_params::kExpansion - 1);
  EXPECT_EQ(expand(long_text.c_str()).size(), text_params::kExpansion - 1);
}

TEST_F(TextParams, LoneAndUnknownItems) {
  EXPECT_EQ(call("setiTextParam", Args().i(5)), 1);
  EXPECT_EQ(expand("50%"), "50%");
  EXPECT_EQ(expand("%"), "%");
  EXPECT_EQ(expand("%n%d"), "%n5") << "an item we do not honour is copied";
  EXPECT_EQ(expand("%s|"), "|") << "a record without text";
  call("resetTextParam", Args());
  EXPECT_EQ(expand("[%d]"), "[]") << "no record set";
  EXPECT_EQ(expand(nullptr), "");
}

TEST(Interpolation, EndsMidpointAndAliasing) {
  ScriptBuiltinsInstall();
  float a[3] = {0, 2, 4}, b[3] = {2, 4, 8}, r[3];
  for (float t : {0.0f, 1.0f, 0.5f}) {
    ASSERT_EQ(call("interpolation", Args().s(r, 3).s(a, 3).s(b, 3).f(t)), 0);
    for (int k = 0; k < 3; k++) EXPECT_EQ(r[k], a[k] + (b[k] - a[k]) * t) << t;
  }
  ASSERT_EQ(call("interpolation", Args().s(a, 3).s(a, 3).s(b, 3).f(0.5f)), 0);
  EXPECT_EQ(a[2], 6.0f);
  EXPECT_EQ(call("interpolation", Args().i(1).s(a, 3).s(b, 3).f(0.5f)), -1);
}

}  // namespace
