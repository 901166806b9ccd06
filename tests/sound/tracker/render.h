#pragma once
// Test helpers: the modules of make_modules.py, and a whole song rendered
// by the tick players and the mixer with the start frame of every row.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/bytereader.h"
#include "sound/tracker/mixer.h"
#include "sound/tracker/player.h"
#include "sound/tracker/player_internal.h"
#include "sound/tracker/song.h"
#include "tests/sound/scratch.h"
#include "tests/support/support.h"

namespace tracker_test {

// The modules the peer script writes, in a scratch folder removed when the
// test binary exits.
inline const std::string& module_dir() {
  static sound_test::ScratchFolder dir("qor-tracker");
  static const std::string path = [] {
    if (dir.path.empty() || !qor_test::have_tool("/usr/bin/python3")) return std::string();
    if (!qor_test::run("/usr/bin/python3 " QOR_SOURCE_DIR "/tests/sound/tracker/make_modules.py " + dir.path))
      return std::string();
    return dir.path;
  }();
  return path;
}

inline std::string module_path(const std::string& name) { return module_dir() + "/" + name; }

inline std::vector<uint8_t> module_bytes(const std::string& name) {
  std::vector<uint8_t> b;
  qor::read_whole_file(module_path(name).c_str(), b, size_t(1) << 24);
  return b;
}

struct RowStart {
  int order, row;
  int64_t frame;
};

struct Rendering {
  std::vector<int16_t> stereo;
  std::vector<RowStart> rows;
};

// The tables and buffers a rendering needs, released at the end (the
// buffers before them, if any, come back). The voice buffers are the
// mixer's own: a song switch gives their pages back.
struct PlayerBuffers {
  int16_t* kept[MOD_MAX_CHANNELS];
  int16_t* kept_mix;
  PlayerBuffers() {
    CalculesPeriodes();
    PrecalcSaturation();
    for (int c = 0; c < MOD_MAX_CHANNELS; c++) {
      kept[c] = ptrVoices[c];
      ptrVoices[c] = NewVoiceBuffer();
    }
    kept_mix = ActualBufferToBeMixed;
    ActualBufferToBeMixed = new int16_t[size_t(OFFLINE_BLOCK_FRAMES) * 2]();
    base = 0;
  }
  ~PlayerBuffers() {
    for (int c = 0; c < MOD_MAX_CHANNELS; c++) {
      FreeVoiceBuffer(ptrVoices[c]);
      ptrVoices[c] = kept[c];
    }
    delete[] ActualBufferToBeMixed;
    ActualBufferToBeMixed = kept_mix;
    base = 0;
  }
  PlayerBuffers(const PlayerBuffers&) = delete;
  PlayerBuffers& operator=(const PlayerBuffers&) = delete;
};

// Plays the song from its start until it wraps (or max_frames), tick by
// tick, mixing a second at a time.
inline Rendering render_song(Mod* song, int64_t max_frames = int64_t(OUTPUT_RATE) * 120) {
  PlayerBuffers buffers;
  Rendering out;
  StartSong(song);
  MASTERVOLUME = 1.0f;
  int64_t mixed = 0;
  auto flush = [&](int count) {
    const int16_t* block = MixNextGenerate(song, count);
    out.stereo.insert(out.stereo.end(), block, block + 2 * count);
    mixed += count;
  };
  while (!new_song && mixed + base < max_frames) {
    if (ticks == 0) tracker::PlayablePattern(song);  // past the order markers, perhaps to the end
    if (new_song) break;
    // A row repeated by a pattern delay starts once.
    const bool repeat = !out.rows.empty() && out.rows.back().order == pattern && out.rows.back().row == raw;
    if (ticks == 0 && !repeat) out.rows.push_back({pattern.load(), raw.load(), mixed + base});
    PlayTick(song);
    while (base >= OFFLINE_BLOCK_FRAMES) flush(OFFLINE_BLOCK_FRAMES);
  }
  if (base > 0) flush(base);
  return out;
}

}  // namespace tracker_test
