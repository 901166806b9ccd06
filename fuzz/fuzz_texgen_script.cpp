// Procedural texture scripts, run from memory and read from a script file
// (with a mask that may or may not be there). The work budget bounds a
// script by its image's pixels; the harness keeps images small (every
// number on a FORMAT line at most 64) so that each input ends well within a
// second.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "formats/texgen.h"
#include "fuzz_files.h"

namespace {

constexpr long kMaxSide = 64;

// True when a line holding FORMAT also holds a number above kMaxSide: a
// test on every run of digits, which sees whatever the script's own
// reading of the line takes for the sides, in memory or from a file.
bool large_format(const std::string& text) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    // The file reader drops tabs and carriage returns before it reads a line.
    std::string line;
    for (size_t i = at; i < end; i++)
      if (text[i] != '\t' && text[i] != '\r') line += text[i];
    at = end + 1;
    if (line.find("FORMAT") == std::string::npos) continue;
    long value = 0;
    for (char c : line) {
      if (c >= '0' && c <= '9') {
        value = value * 10 + (c - '0');
        if (value > kMaxSide) return true;
      } else {
        value = 0;
      }
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  if (large_format(text)) return 0;
  {
    CTextureGeneration t;
    std::string script = text;
    t.readScript(script.data(), nullptr, nullptr, nullptr, nullptr);
    if (t.pixels && (t.width < 1 || t.height < 1 || t.width > TEXGEN_MAX_SIDE || t.height > TEXGEN_MAX_SIDE)) abort();
    if (strnlen(t.error, sizeof t.error) >= sizeof t.error) abort();
  }
  const std::string path = fuzz::write_file("texture.txt", data, size);
  CTextureGeneration t;
  free(t.loadScript(path.c_str()));
  fuzz::remove_file(path);
  return 0;
}
