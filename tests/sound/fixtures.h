#pragma once
// The sound fixtures, written once per test process by make_fixtures.py
// with sox, oggenc and oggdec into a temporary folder.
#include <stdlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/sound/scratch.h"
#include "tests/support/support.h"

namespace sound_test {

// The folder, or "" when a peer tool is missing or the script failed.
inline const std::string& fixture_dir() {
  // The folder goes when the test process exits.
  static const ScratchFolder folder("qor-sound");
  static const std::string dir = [] {
    for (const char* tool : {"sox", "oggenc", "oggdec", "/usr/bin/python3"})
      if (!qor_test::have_tool(tool)) return std::string();
    if (folder.path.empty()) return std::string();
    const std::string d = folder.path;
    const bool ok = qor_test::run("/usr/bin/python3 " QOR_SOURCE_DIR "/tests/sound/make_fixtures.py " + d);
    return ok ? d : std::string();
  }();
  return dir;
}

inline std::string fixture(const std::string& name) { return fixture_dir() + "/" + name; }

inline std::vector<int16_t> read_samples(const std::string& path) {
  const std::vector<uint8_t> b = qor_test::read_bytes(path);
  std::vector<int16_t> s(b.size() / 2);
  for (size_t i = 0; i < s.size(); i++) s[i] = int16_t(b[2 * i] | (b[2 * i + 1] << 8));
  return s;
}

}  // namespace sound_test

#define SOUND_FIXTURES_OR_SKIP()                                                         \
  do {                                                                                   \
    if (sound_test::fixture_dir().empty()) QOR_SKIP_OR_FAIL("sox, oggenc, oggdec or python3-numpy missing"); \
  } while (0)
