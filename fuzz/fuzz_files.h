#pragma once
// Scratch files for the harnesses that read through a path or a FILE*: one
// private folder per process (mode 0700), in memory (/dev/shm) where the
// machine has it, since a file written and read back per input on a disk
// took a quarter of a run. Harnesses remove the files they write; the empty
// folder goes at exit.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace fuzz {

inline const std::string& scratch_dir() {
  static const std::string dir = [] {
    char shm[] = "/dev/shm/qor-fuzz-XXXXXX", tmp[] = "/tmp/qor-fuzz-XXXXXX";
    const char* made = mkdtemp(shm);
    if (!made) made = mkdtemp(tmp);
    if (!made) abort();
    std::string d = made;
    static std::string keep = d;
    atexit([] { ::rmdir(keep.c_str()); });
    return d;
  }();
  return dir;
}

// Writes the bytes to name inside the scratch folder; returns the full path.
inline std::string write_file(const std::string& name, const uint8_t* data, size_t size) {
  std::string path = scratch_dir() + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) abort();
  if (size && std::fwrite(data, 1, size, f) != size) abort();
  std::fclose(f);
  return path;
}

inline void remove_file(const std::string& path) { ::unlink(path.c_str()); }

}  // namespace fuzz
