// Procedural texture scripts, run from memory and read from a script file
// (with a mask that may or may not be there).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "formats/texgen.h"
#include "fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  {
    CTextureGeneration t;
    std::string script = text;
    t.readScript(script.data(), nullptr, nullptr, nullptr, nullptr);
    if (t.pixels && (t.width < 1 || t.height < 1 || t.width > TEXGEN_MAX_SIDE || t.height > TEXGEN_MAX_SIDE)) abort();
  }
  const std::string path = fuzz::write_file("texture.txt", data, size);
  CTextureGeneration t;
  free(t.loadScript(path.c_str()));
  fuzz::remove_file(path);
  return 0;
}
