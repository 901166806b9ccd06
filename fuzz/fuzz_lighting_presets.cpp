// The lighting presets file of the data folder ("color_vector_presets.cfg":
// four presets of a title word and four entries of a word and three
// numbers) on any text. A file that does not read whole leaves the presets
// as they were; one that does, written back and read again, gives the same
// presets.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/textbuf.h"
#include "fuzz_files.h"
#include "scene/lighting/lighting_presets.h"
#include "script/runtime/script_paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = qor::str_copy(ExecutablePath, fuzz::scratch_dir().c_str());
  if (!ready) abort();
  LightingSet before[LIGHTING_PRESETS];
  memcpy(before, PRESET, sizeof before);
  const std::string path = fuzz::write_file("color_vector_presets.cfg", data, size);
  if (!LoadPresets()) {
    if (memcmp(before, PRESET, sizeof before) != 0) abort();
  } else {
    // What the writer keeps (four decimals) reads back the same the second time.
    if (!SavePresets() || !LoadPresets()) abort();
    LightingSet once[LIGHTING_PRESETS];
    memcpy(once, PRESET, sizeof once);
    if (!SavePresets() || !LoadPresets() || memcmp(once, PRESET, sizeof once) != 0) abort();
  }
  fuzz::remove_file(path);
  return 0;
}
