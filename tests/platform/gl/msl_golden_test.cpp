// The translator's golden Metal texts (tests/render/shader/golden) through
// the Metal-to-GLSL converter and glslangValidator: what the translator
// writes, the back end must compile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gl/msl/msl_to_glsl.h"
#include "tests/support/glslang_check.h"
#include "tests/support/support.h"

namespace fs = std::filesystem;

namespace {

int pass_count(const std::string& text) {
  int n = 0;
  for (size_t at = text.find("vertex VS_OUTPUT"); at != std::string::npos; at = text.find("vertex VS_OUTPUT", at + 1))
    n++;
  return n;
}

std::string line_at(const std::string& text, int number) {
  std::istringstream in(text);
  std::string line;
  for (int i = 1; std::getline(in, line); i++)
    if (i == number) return line.substr(line.find_first_not_of(' ') == std::string::npos ? 0 : line.find_first_not_of(' '));
  return "";
}


}  // namespace

TEST(MSLGolden, TranslatorOutputsConvertAndValidate) {
  std::vector<fs::path> texts;
  for (const auto& e : fs::directory_iterator(fs::path(QOR_SOURCE_DIR) / "tests/render/shader/golden"))
    if (e.path().extension() == ".metal") texts.push_back(e.path());
  std::sort(texts.begin(), texts.end());
  ASSERT_FALSE(texts.empty());
  std::vector<std::pair<std::string, std::string>> shaders;
  for (const fs::path& path : texts) {
    SCOPED_TRACE(path.filename().string());
    std::string metal = qor_test::read_text(path);
    int passes = pass_count(metal);
    MSLConversion out;
    if (!msl_to_glsl(metal.c_str(), passes, out)) {
      ADD_FAILURE() << "line " << out.error_line << ": " << out.error << ": " << line_at(metal, out.error_line);
      continue;
    }
    for (int p = 0; p < passes; p++) {
      std::string name = path.stem().string() + "_" + std::to_string(p);
      shaders.push_back({out.passes[p].vertex, name + ".vert"});
      shaders.push_back({out.passes[p].fragment, name + ".frag"});
    }
  }
  EXPECT_EQ(qor_test::glslang_check(shaders), "");
}
