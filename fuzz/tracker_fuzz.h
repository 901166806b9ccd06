#pragma once
// What the S3M and XM harnesses share: read the image into a song, check
// the counts the reader promises, and play a few ticks of it.
#include <cstdint>
#include <cstdlib>

#include "sound/tracker/mixer.h"
#include "sound/tracker/player.h"
#include "sound/tracker/song.h"

namespace tracker_fuzz {

constexpr int MIXED_FRAMES = 256;
constexpr int BRISK_TEMPO = 255;  // 432 frames a tick

inline int read_and_play(const uint8_t* data, size_t size, bool (*read)(const char*, int32_t, Mod*)) {
  if (size > (1u << 20)) return 0;
  static bool once = [] {
    CalculesPeriodes();
    PrecalcSaturation();
    for (int16_t*& b : ptrVoices) b = NewVoiceBuffer();
    ActualBufferToBeMixed = new int16_t[size_t(OFFLINE_BLOCK_FRAMES) * 2]();
    return true;
  }();
  (void)once;
  // One record for every input: a new one would be 150 KB of fresh pages.
  static Mod* song = new Mod();
  if (read(reinterpret_cast<const char*>(data), int32_t(size), song)) {
    if (song->nbChannels < 0 || song->nbChannels > MOD_MAX_CHANNELS || song->songLength > MOD_MAX_ORDERS) abort();
    // A few ticks at the briskest tempo (slower tempos only make longer
    // ticks of the same code), each rendering every voice from its sample,
    // with the tempo effects of the song free to change it. The mixer
    // sums one short block after the first tick; every tick then renders
    // at the start of the voice buffers again. Mixing every rendered frame
    // (and moving what the mixer leaves to the buffers' start) took three
    // quarters of each input's time, and the sums do not depend on the song.
    song->tempo = BRISK_TEMPO;
    base = 0;
    StartSong(song);
    for (int k = 0; k < 12; k++) {
      PlayTick(song);
      if (k == 0) MixNextGenerate(song, MIXED_FRAMES);
      base = 0;
    }
  }
  FreeTempModSong(song);
  return 0;
}

}  // namespace tracker_fuzz
