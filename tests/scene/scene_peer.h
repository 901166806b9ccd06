#pragma once
// Shell and python3 peers of the scene tests, and a scratch folder per suite.
#include <cstdint>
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

}  // namespace speer
