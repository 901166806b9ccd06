// The voice renderer, which walks voices side by side and interpolates four
// frames at a time where it can, against the frame-by-frame walk over random
// samples, loops, pitches and start positions: the same output bits, end
// position and stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "sound/tracker/player_internal.h"

namespace {

struct Walked {
  std::vector<int16_t> out;
  float position = 0;
  int period = 0;
};

// One frame after another: the renderer as it was before the four-frame
// blocks.
Walked walk(const Sample& smp, const tracker::VoiceSound& s, float position, int period, int frames, float rate_unit) {
  Walked w;
  w.out.assign(size_t(frames) * 2, 0);
  w.period = period;
  int16_t* out = w.out.data();
  const float step = s.rate / (float(frames) * rate_unit);
  const int32_t length = smp.length, ls = smp.loopStart, ll = smp.loopLength;
  const int loop = ll > 0 ? s.loop : 0;
  const int32_t end = loop == 1 ? ls + ll : (loop == 2 ? ls + 2 * ll : length);
  auto mirror = [&](int32_t i) { return i < ls + ll ? i : ls + 2 * ll - 1 - (i - ls); };
  const int16_t* data = smp.data;
  const int32_t lim = std::min(loop == 2 ? ls + ll : end, length);
  for (int n = 0; n < frames; n++) {
    int32_t i = int32_t(position);
    float f = position - float(i);
    int32_t at = i, next = i + 1;
    if (!(i >= 0 && i + 1 < lim)) {
      if (i >= end) {
        if (!loop) {
          w.period = 0;
          break;
        }
        i = ls + (i - ls) % (end - ls);
        position = float(i) + f;
        f = position - float(i);
      }
      at = i, next = i + 1;
      if (loop == 1) {
        if (next >= end) next = ls;
      } else if (loop == 2) {
        at = mirror(i);
        next = next >= end ? ls : mirror(next);
      }
    }
    const float s0 = data[at];
    const float s1 = next < length ? data[next] : s0;
    const int value = int((s0 + (s1 - s0) * f) * s.amplitude);
    const int left = int(float(value) * s.left);
    out[2 * n] = int16_t(left);
    out[2 * n + 1] = int16_t(value - left);
    position += step;
  }
  w.position = position;
  return w;
}

// Random voices rendered together in one call (walked side by side, two
// groups at most), each against its own frame-by-frame walk; some of them
// silent (no sample or period 0) among the sounding ones. Half the cases
// with eight-frame blocks (where the processor has them), half without.
TEST(TrackerVoice, VoicesRenderedTogetherMatchTheFrameByFrameWalk) {
  const int32_t saved_len = LEN_TICK, saved_base = base;
  const float saved_freq = frequencegenerale;
  int16_t* saved_buffers[MOD_MAX_CHANNELS];
  ModVoice saved_voices[MOD_MAX_CHANNELS];
  std::memcpy(saved_buffers, ptrVoices, sizeof ptrVoices);
  std::copy(Voices, Voices + MOD_MAX_CHANNELS, saved_voices);
  std::mt19937 rng(2027);
  auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  auto integer = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  constexpr int kMost = 12;
  int differing = 0;
  for (int k = 0; k < 800 && differing == 0; k++) {
    const int voices = integer(1, kMost);
    LEN_TICK = integer(1, 1000);
    frequencegenerale = 50.0f;
    std::vector<int16_t> data[kMost], out[kMost];
    Sample smp[kMost];
    tracker::VoiceSound s[kMost];
    int channels[kMost];
    float start[kMost];
    int period[kMost];
    for (int j = 0; j < voices; j++) {
      data[j].resize(size_t(integer(1, 400)));
      for (int16_t& d : data[j]) d = int16_t(integer(-32768, 32767));
      smp[j].data = data[j].data();
      smp[j].length = int32_t(data[j].size());
      smp[j].loopStart = integer(0, smp[j].length - 1);
      smp[j].loopLength = integer(0, 1) ? integer(1, smp[j].length - smp[j].loopStart) : 0;
      s[j].sample = integer(0, 9) ? &smp[j] : nullptr;
      s[j].loop = integer(0, 2);
      s[j].amplitude = uniform(0, 1);
      s[j].left = uniform(0, 1);
      // Steps from a tiny fraction of a sample a frame to a few samples.
      s[j].rate = float(LEN_TICK) * frequencegenerale * uniform(0.001f, 4.0f);
      start[j] = uniform(0, float(smp[j].length) + 8);
      period[j] = integer(0, 9) ? 428 : 0;
      channels[j] = j;
      out[j].assign(size_t(LEN_TICK) * 2, 0x5555);
      ptrVoices[j] = out[j].data();
      Voices[j].position = start[j];
      Voices[j].period = period[j];
    }
    base = 0;
    // Every other case with the four-frame blocks only.
    tracker::VoiceWideBlocks = k % 2 == 0;
    tracker::RenderVoices(channels, s, voices);
    for (int j = 0; j < voices; j++) {
      Walked w;
      if (s[j].sample && period[j] != 0) {
        w = walk(smp[j], s[j], start[j], period[j], LEN_TICK, frequencegenerale);
      } else {
        w.out.assign(size_t(LEN_TICK) * 2, 0);
        w.position = start[j];
        w.period = period[j];
      }
      // The frame-by-frame walk leaves a stopped voice's frames zero, as the
      // renderer's silence after the stop.
      const bool same = std::memcmp(out[j].data(), w.out.data(), out[j].size() * 2) == 0 &&
                        std::memcmp(&Voices[j].position, &w.position, sizeof w.position) == 0 &&
                        Voices[j].period == w.period;
      if (!same) differing++;
      EXPECT_TRUE(same) << "case " << k << " voice " << j << " of " << voices << ": length " << smp[j].length
                        << " loop " << s[j].loop << " (" << smp[j].loopStart << ", " << smp[j].loopLength
                        << ") frames " << LEN_TICK << " start " << start[j] << (k % 2 ? " (four-frame blocks)" : "");
    }
  }
  tracker::VoiceWideBlocks = true;
  LEN_TICK = saved_len;
  base = saved_base;
  frequencegenerale = saved_freq;
  std::memcpy(ptrVoices, saved_buffers, sizeof ptrVoices);
  std::copy(saved_voices, saved_voices + MOD_MAX_CHANNELS, Voices);
}

TEST(TrackerVoice, FourFrameBlocksMatchTheFrameByFrameWalk) {
  const int32_t saved_len = LEN_TICK, saved_base = base;
  const float saved_freq = frequencegenerale;
  int16_t* const saved_buffer = ptrVoices[0];
  const ModVoice saved_voice = Voices[0];
  std::mt19937 rng(2027);
  auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  auto integer = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  int differing = 0;
  for (int k = 0; k < 3000 && differing == 0; k++) {
    std::vector<int16_t> data(size_t(integer(1, 400)));
    for (int16_t& d : data) d = int16_t(integer(-32768, 32767));
    Sample smp;
    smp.data = data.data();
    smp.length = int32_t(data.size());
    smp.loopStart = integer(0, smp.length - 1);
    smp.loopLength = integer(0, 1) ? integer(1, smp.length - smp.loopStart) : 0;
    tracker::VoiceSound s;
    s.sample = &smp;
    s.loop = integer(0, 2);
    s.amplitude = uniform(0, 1);
    s.left = uniform(0, 1);
    LEN_TICK = integer(1, 1000);
    frequencegenerale = 50.0f;
    // Steps from a tiny fraction of a sample a frame to a few samples.
    s.rate = float(LEN_TICK) * frequencegenerale * uniform(0.001f, 4.0f);
    const float start = uniform(0, float(smp.length) + 8);
    std::vector<int16_t> out(size_t(LEN_TICK) * 2, 0x5555);
    ptrVoices[0] = out.data();
    base = 0;
    Voices[0].position = start;
    Voices[0].period = 428;
    tracker::RenderVoice(0, s);
    const Walked w = walk(smp, s, start, 428, LEN_TICK, frequencegenerale);
    // The frame-by-frame walk leaves a stopped voice's frames zero, as the
    // renderer's silence after the stop.
    const bool same = std::memcmp(out.data(), w.out.data(), out.size() * 2) == 0 &&
                      std::memcmp(&Voices[0].position, &w.position, sizeof w.position) == 0 &&
                      Voices[0].period == w.period;
    if (!same) differing++;
    EXPECT_TRUE(same) << "case " << k << ": length " << smp.length << " loop " << s.loop << " (" << smp.loopStart
                      << ", " << smp.loopLength << ") frames " << LEN_TICK << " start " << start;
  }
  LEN_TICK = saved_len;
  base = saved_base;
  frequencegenerale = saved_freq;
  ptrVoices[0] = saved_buffer;
  Voices[0] = saved_voice;
}

}  // namespace
