// Module images through the song list, whatever their format: a module
// that is accepted has patterns to play, a channel count the voices hold,
// a cell array for every channel it plays, and every sample's loop and data
// inside the sample, so that the mixer never reads past a sample.
#include <cstdint>
#include <cstdlib>

#include "sound/tracker/song.h"

namespace {

void check_sample(const Sample& m) {
  if (m.length < 0 || m.loopStart < 0 || m.loopLength < 0 || m.loopStart > m.length ||
      m.loopLength > m.length - m.loopStart)
    abort();
  if ((m.length > 0) != (m.data != nullptr)) abort();
}

void check_song(const Mod& s) {
  if (s.nbPatterns < 1 || !s.patterns || s.nbChannels < 1 || s.nbChannels > MOD_MAX_CHANNELS) abort();
  if (s.songLength < 0 || s.songLength > MOD_MAX_ORDERS) abort();
  for (int p = 0; p < s.nbPatterns; p++) {
    if (s.patterns[p].rows < 1) abort();
    for (int c = 0; c < s.nbChannels; c++)
      if (!s.patterns[p].channels[c]) abort();
  }
  for (int k = 1; k < MOD_MAX_SAMPLES; k++) check_sample(s.samples[k]);
  for (const ModInstrument& ins : s.instruments)
    for (int k = 0; k < ins.nbSamples; k++) check_sample(ins.samples[k]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = (CalculesPeriodes(), true);
  (void)once;
  if (size > (1u << 20)) return 0;
  const int i = AddMusicMem(reinterpret_cast<const char*>(data), static_cast<int32_t>(size));
  if (i >= 0) check_song(*Liste_mods[i]);
  FreeModList();
  return 0;
}
