#pragma once
// Shell and python3 peers of the scene tests, and a scratch folder per suite.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace speer {

// Empty folder under the build tree, of this process.
std::string scratch(const std::string& suite);
bool sh(const std::string& cmd);
bool have(const char* tool);
// Runs tests/scene/texture_reference.py with the arguments.
bool py(const std::string& args);
// Its output.
std::string python(const std::string& args);
std::vector<uint8_t> load(const std::string& path);
// Test picture of w x h pixels of ch channels that changes in every
// channel and direction.
std::vector<uint8_t> pattern(int w, int h, int ch);
void save(const std::string& path, const std::vector<uint8_t>& bytes);

// Every byte within `tolerance` of the reference.
inline void expect_near(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want, int tolerance) {
  ASSERT_EQ(got.size(), want.size());
  int worst = 0;
  for (size_t i = 0; i < got.size(); i++) worst = std::max(worst, std::abs(got[i] - want[i]));
  EXPECT_LE(worst, tolerance);
}

}  // namespace speer
