#pragma once
// A scratch folder under /tmp for one test or one test process, removed
// with everything in it when the object goes.
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace sound_test {

struct ScratchFolder {
  std::string path;  // "" when the folder could not be made
  explicit ScratchFolder(const char* prefix) {
    std::string tmpl = std::string("/tmp/") + prefix + "-XXXXXX";
    if (mkdtemp(tmpl.data())) path = tmpl;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
};

}  // namespace sound_test
