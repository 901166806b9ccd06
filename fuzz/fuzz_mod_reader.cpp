// Module images through the song list: whatever the headers and counts
// say, the reader fills only its tables and reads only the image.
#include <cstdint>
#include <cstdlib>

#include "sound/tracker/song.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = (CalculesPeriodes(), true);
  (void)once;
  if (size > (1u << 20)) return 0;
  const int i = AddMusicMem(reinterpret_cast<const char*>(data), static_cast<int32_t>(size));
  if (i >= 0) {
    const Mod* s = Liste_mods[i];
    if (s->nbPatterns < 1 || s->nbChannels < 1 || s->nbChannels > MOD_MAX_CHANNELS) abort();
    for (int k = 1; k < MOD_MAX_SAMPLES; k++) {
      const Sample& m = s->samples[k];
      if (m.loopStart < 0 || m.loopStart + m.loopLength > m.length) abort();
    }
  }
  FreeModList();
  return 0;
}
