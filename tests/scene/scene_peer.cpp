#include "tests/scene/scene_peer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "tests/support/peer_server.h"
#include "tests/support/support.h"

namespace speer {

// texture_reference.py through the process's one session of it: a suite
// asks it a dozen times.
static const char* const SCRIPT = QOR_SOURCE_DIR "/tests/scene/texture_reference.py";

std::string scratch(const std::string& suite) {
  // One folder per test and process: ctest runs the tests of a suite side by
  // side, each in its own process, and a suite's set-up runs in every one.
  const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string d = std::string(QOR_BINARY_DIR) + "/scene_tests/" + suite;
  d.append("/").append(t ? t->name() : "suite").append("_").append(std::to_string(getpid()));
  sh("rm -rf '" + d + "' && mkdir -p '" + d + "'");
  return d;
}

bool sh(const std::string& cmd) { return qor_test::run_status(cmd) == 0; }

bool have(const char* tool) { return qor_test::have_tool(tool); }

bool py(const std::string& args) { return qor_peer::Run(SCRIPT, args).status == 0; }

std::string python(const std::string& args) { return qor_peer::Run(SCRIPT, args).out; }

std::vector<uint8_t> pattern(int w, int h, int ch) {
  std::vector<uint8_t> b;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      for (int c = 0; c < ch; c++) b.push_back((uint8_t)((x * 7 + y * 13 + c * 50 + x * y / 3) & 255));
  return b;
}

std::vector<uint8_t> load(const std::string& path) {
  std::vector<uint8_t> b;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return b;
  int c;
  while ((c = fgetc(f)) != EOF) b.push_back((uint8_t)c);
  fclose(f);
  return b;
}

void save(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return;
  if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

}  // namespace speer
