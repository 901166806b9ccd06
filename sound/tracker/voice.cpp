// The voice renderer: each voice's position walks its sample one step a
// frame, and each frame interpolates between the two samples it falls on.
//
// A voice's position is a float whose every frame is the one before plus the
// step (wrapped at the loop's end), a chain no voice can shorten without
// changing its output. The renderer therefore walks the positions of up to
// eight voices side by side (a lane each), so their chains overlap, and only
// then interpolates each voice's frames, eight (with AVX2) or four at a time
// where they lie in plain runs of the sample. Every frame takes the same
// operations in the same order as a frame-by-frame walk, so the output is
// the same bits.
#include <algorithm>
#include <climits>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// Eight-frame blocks on x86-64 processors that have AVX2, chosen at run time.
#if defined(__x86_64__) && defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#define VOICE_WIDE 1
#include <immintrin.h>
#else
#define VOICE_WIDE 0
#endif

#include "sound/tracker/player_internal.h"

namespace tracker {

bool VoiceWideBlocks = true;

namespace {

constexpr int LANES = 8;    // voices whose positions are walked together
constexpr int CHUNK = 256;  // frames walked before they are interpolated

// One voice's sample bounds and its walk.
struct Walk {
  ModVoice* voice = nullptr;
  int16_t* out = nullptr;
  const int16_t* data = nullptr;
  int32_t length = 0, ls = 0, ll = 0, loop = 0;
  // The position stays below end: the loop's end (forward), the loop
  // unfolded to twice its length (ping-pong) or the sample's end.
  int32_t end = INT32_MAX;
  // Below lim a frame and the next lie in the sample with no wrap or mirror;
  // in [mirror_lo, mirror_hi) a ping-pong voice reads the sample backwards
  // with no turn (empty unless the loop lies inside the sample).
  int32_t lim = 0, mirror_lo = 1, mirror_hi = 0;
  float step = 0, amplitude = 0, left = 0;
  float position = 0;
  int32_t stop = -1;  // frame at which a voice without a loop ended
  float stop_position = 0;
  // The chunk's positions, and the frames whose position wrapped with the
  // sample index the wrap gave (which the wrapped float may round past).
  alignas(16) float pos[CHUNK];
  int32_t wrap_frame[CHUNK], wrap_index[CHUNK];
  int wraps = 0;
};

void start_walk(Walk& w, int c, const VoiceSound& s) {
  ModVoice& v = Voices[c];
  const Sample* smp = s.sample;
  w.voice = &v;
  w.out = ptrVoices[c] + 2 * base;
  w.data = smp->data;
  w.length = smp->length;
  w.ls = smp->loopStart;
  w.ll = smp->loopLength;
  w.loop = w.ll > 0 ? s.loop : 0;
  w.end = w.loop == 1 ? w.ls + w.ll : (w.loop == 2 ? w.ls + 2 * w.ll : w.length);
  w.lim = std::min(w.loop == 2 ? w.ls + w.ll : w.end, w.length);
  const bool backward = w.loop == 2 && w.ls + w.ll <= w.length;
  w.mirror_lo = backward ? w.ls + w.ll : 1;
  w.mirror_hi = backward ? w.end - 1 : 0;
  w.step = s.rate / (float(LEN_TICK) * frequencegenerale);
  w.amplitude = s.amplitude;
  w.left = s.left;
  w.position = v.position;
  w.stop = -1;
}

// A position that reached the end: wrapped into the loop, or the voice
// stops (its walk then stands still at 0).
void reach_end(Walk& w, float& p, float& step, int32_t& end, int frame, int k) {
  const int32_t i = int32_t(p);
  if (!w.loop) {
    w.stop = frame;
    w.stop_position = p;
    p = 0, step = 0, end = INT32_MAX;
    return;
  }
  const float f = p - float(i);
  const int32_t wrapped = w.ls + (i - w.ls) % (w.end - w.ls);
  p = float(wrapped) + f;
  w.wrap_frame[w.wraps] = k;
  w.wrap_index[w.wraps++] = wrapped;
}

// A walk's state for the frames still to come: its position, its step and
// the end that wraps or stops it (0, 0 and never once it stopped).
struct Chains {
  float p[LANES], step[LANES];
  int32_t end[LANES];
};

// Frame k of every voice, one after the other.
void walk_frame(Walk* const* walks, Chains& c, int frame0, int k) {
  for (int l = 0; l < LANES; l++) {
    if (int32_t(c.p[l]) >= c.end[l]) [[unlikely]]
      reach_end(*walks[l], c.p[l], c.step[l], c.end[l], frame0 + k, k);
    walks[l]->pos[k] = c.p[l];
    c.p[l] += c.step[l];
  }
}

#if defined(__SSE2__)
// Four frames of every voice from k, each voice's chain in a lane of its
// own: the frames take the same sums as walk_frame, and a frame that
// reaches a voice's end is handed to reach_end as walk_frame does.
void walk_four(Walk* const* walks, Chains& c, int frame0, int k) {
  constexpr int H = LANES / 2;
  __m128 p[2] = {_mm_loadu_ps(c.p), _mm_loadu_ps(c.p + H)};
  const __m128 step[2] = {_mm_loadu_ps(c.step), _mm_loadu_ps(c.step + H)};
  const __m128i end[2] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(c.end)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.end + H))};
  __m128 at[4][2];
  bool reached = false;
  for (int j = 0; j < 4; j++) {
    const int below = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(end[0], _mm_cvttps_epi32(p[0])))) &
                      _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(end[1], _mm_cvttps_epi32(p[1]))));
    if (below != 0xF) {
      reached = true;
      break;
    }
    at[j][0] = p[0], at[j][1] = p[1];
    p[0] = _mm_add_ps(p[0], step[0]);
    p[1] = _mm_add_ps(p[1], step[1]);
  }
  if (reached) {
    // Rare: the four frames again one by one from the start.
    for (int j = 0; j < 4; j++) walk_frame(walks, c, frame0, k + j);
    return;
  }
  for (int h = 0; h < 2; h++) {
    __m128 r0 = at[0][h], r1 = at[1][h], r2 = at[2][h], r3 = at[3][h];
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    _mm_storeu_ps(walks[H * h]->pos + k, r0);
    _mm_storeu_ps(walks[H * h + 1]->pos + k, r1);
    _mm_storeu_ps(walks[H * h + 2]->pos + k, r2);
    _mm_storeu_ps(walks[H * h + 3]->pos + k, r3);
  }
  _mm_storeu_ps(c.p, p[0]);
  _mm_storeu_ps(c.p + H, p[1]);
}
#endif

// The positions of count frames of every voice, the chains side by side.
void walk_positions(Walk* const* walks, int frame0, int count) {
  Chains c;
  for (int l = 0; l < LANES; l++) {
    Walk* w = walks[l];
    w->wraps = 0;
    const bool live = w->stop < 0;
    c.p[l] = live ? w->position : 0;
    c.step[l] = live ? w->step : 0;
    c.end[l] = live ? w->end : INT32_MAX;
  }
  int k = 0;
#if defined(__SSE2__)
  for (; k + 4 <= count; k += 4) walk_four(walks, c, frame0, k);
#endif
  for (; k < count; k++) walk_frame(walks, c, frame0, k);
  for (int l = 0; l < LANES; l++)
    if (walks[l]->stop < 0) walks[l]->position = c.p[l];
}

// One frame at position p on sample index i, with the loop's turns.
void frame_at(const Walk& w, float p, int32_t i, int16_t* out) {
  const float f = p - float(i);
  int32_t at = i, next = i + 1;
  if (w.loop == 1) {
    if (next >= w.end) next = w.ls;
  } else if (w.loop == 2) {
    auto mirror = [&](int32_t j) { return j < w.ls + w.ll ? j : w.ls + 2 * w.ll - 1 - (j - w.ls); };
    at = mirror(i);
    next = next >= w.end ? w.ls : mirror(next);
  }
  const float s0 = w.data[at];
  const float s1 = next < w.length ? w.data[next] : s0;
  const int value = int((s0 + (s1 - s0) * f) * w.amplitude);
  const int left = int(float(value) * w.left);
  out[0] = int16_t(left);
  out[1] = int16_t(value - left);
}

#if defined(__SSE2__)
// The four-frame interpolation of one voice, its bounds held in registers.
// A block of four frames is taken when each lies in a plain forward run (a
// frame and the next below lim) or, with Backward, in a plain backward run
// of a ping-pong loop. A sample and its neighbour are one 32-bit load:
// forward the pair at i, backward the pair below the mirrored index, whose
// halves then swap.
template <bool Backward>
struct FourFrames {
  __m128i below_zero, below_lim, mirror_lo, mirror_hi, mirror_base;
  __m128 amplitude, left_share;
  const int16_t* data;

  explicit FourFrames(const Walk& w)
      : below_zero(_mm_set1_epi32(-1)),
        below_lim(_mm_set1_epi32(w.lim - 1)),
        mirror_lo(_mm_set1_epi32(w.mirror_lo - 1)),
        mirror_hi(_mm_set1_epi32(w.mirror_hi)),
        // Backward, frame i reads mirror(i) = base + 1 - i and the sample
        // below it.
        mirror_base(_mm_set1_epi32(2 * w.ls + 2 * w.ll - 2)),
        amplitude(_mm_set1_ps(w.amplitude)),
        left_share(_mm_set1_ps(w.left)),
        data(w.data) {}

  // False, with nothing written, when a frame lies outside those runs.
  bool operator()(const float* pos, int16_t* out) const {
    const __m128 p = _mm_loadu_ps(pos);
    const __m128i at = _mm_cvttps_epi32(p);
    const __m128i forward = _mm_and_si128(_mm_cmpgt_epi32(at, below_zero), _mm_cmplt_epi32(at, below_lim));
    __m128i pair_at = at;
    if constexpr (Backward) {
      const __m128i backward = _mm_and_si128(_mm_cmpgt_epi32(at, mirror_lo), _mm_cmplt_epi32(at, mirror_hi));
      if (_mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(forward, backward))) != 0xF) return false;
      pair_at = _mm_or_si128(_mm_and_si128(forward, at), _mm_andnot_si128(forward, _mm_sub_epi32(mirror_base, at)));
    } else if (_mm_movemask_ps(_mm_castsi128_ps(forward)) != 0xF) {
      return false;
    }
    alignas(16) int32_t a[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(a), pair_at);
    uint32_t pairs[4];
    for (int j = 0; j < 4; j++) std::memcpy(&pairs[j], data + a[j], 4);
    const __m128i x = _mm_setr_epi32(int32_t(pairs[0]), int32_t(pairs[1]), int32_t(pairs[2]), int32_t(pairs[3]));
    __m128i lo = _mm_srai_epi32(_mm_slli_epi32(x, 16), 16), hi = _mm_srai_epi32(x, 16);
    if constexpr (Backward) {
      const __m128i swapped_lo = _mm_or_si128(_mm_and_si128(forward, lo), _mm_andnot_si128(forward, hi));
      hi = _mm_or_si128(_mm_and_si128(forward, hi), _mm_andnot_si128(forward, lo));
      lo = swapped_lo;
    }
    const __m128 s0 = _mm_cvtepi32_ps(lo), s1 = _mm_cvtepi32_ps(hi);
    const __m128 f = _mm_sub_ps(p, _mm_cvtepi32_ps(at));
    const __m128 mixed = _mm_mul_ps(_mm_add_ps(s0, _mm_mul_ps(_mm_sub_ps(s1, s0), f)), amplitude);
    const __m128i value = _mm_cvttps_epi32(mixed);
    const __m128i left = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(value), left_share));
    const __m128i right = _mm_sub_epi32(value, left);
    // Each frame's two 16-bit halves, the left one first in memory.
    const __m128i frames = _mm_or_si128(_mm_and_si128(left, _mm_set1_epi32(0xFFFF)), _mm_slli_epi32(right, 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), frames);
    return true;
  }
};

template <bool Backward>
void interpolate_run_as(const Walk& w, int k, int until, int16_t* out) {
  const FourFrames<Backward> four(w);
  while (k < until) {
    if (k + 4 <= until && four(w.pos + k, out + 2 * k)) {
      k += 4;
      continue;
    }
    frame_at(w, w.pos[k], int32_t(w.pos[k]), out + 2 * k);
    k++;
  }
}
#endif

#if VOICE_WIDE
// The same as FourFrames for eight frames, where the processor has AVX2: the
// pairs come in one gather and the operations are the same, lane for lane.
// No FMA is enabled, so the multiply and the add stay two roundings.
template <bool Backward>
struct EightFrames {
  __m256i below_zero, below_lim, mirror_lo, mirror_hi, mirror_base;
  __m256 amplitude, left_share;
  const int16_t* data;

  __attribute__((target("avx2"))) explicit EightFrames(const Walk& w)
      : below_zero(_mm256_set1_epi32(-1)),
        below_lim(_mm256_set1_epi32(w.lim - 1)),
        mirror_lo(_mm256_set1_epi32(w.mirror_lo - 1)),
        mirror_hi(_mm256_set1_epi32(w.mirror_hi)),
        mirror_base(_mm256_set1_epi32(2 * w.ls + 2 * w.ll - 2)),
        amplitude(_mm256_set1_ps(w.amplitude)),
        left_share(_mm256_set1_ps(w.left)),
        data(w.data) {}

  __attribute__((target("avx2"))) bool operator()(const float* pos, int16_t* out) const {
    const __m256 p = _mm256_loadu_ps(pos);
    const __m256i at = _mm256_cvttps_epi32(p);
    const __m256i forward = _mm256_and_si256(_mm256_cmpgt_epi32(at, below_zero), _mm256_cmpgt_epi32(below_lim, at));
    __m256i pair_at = at;
    if constexpr (Backward) {
      const __m256i backward = _mm256_and_si256(_mm256_cmpgt_epi32(at, mirror_lo), _mm256_cmpgt_epi32(mirror_hi, at));
      if (_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_or_si256(forward, backward))) != 0xFF) return false;
      pair_at = _mm256_blendv_epi8(_mm256_sub_epi32(mirror_base, at), at, forward);
    } else if (_mm256_movemask_ps(_mm256_castsi256_ps(forward)) != 0xFF) {
      return false;
    }
    // Each index is a sample's; scale 2 reads the 32 bits from that sample.
    const __m256i x = _mm256_i32gather_epi32(reinterpret_cast<const int*>(data), pair_at, 2);
    __m256i lo = _mm256_srai_epi32(_mm256_slli_epi32(x, 16), 16), hi = _mm256_srai_epi32(x, 16);
    if constexpr (Backward) {
      const __m256i swapped_lo = _mm256_blendv_epi8(hi, lo, forward);
      hi = _mm256_blendv_epi8(lo, hi, forward);
      lo = swapped_lo;
    }
    const __m256 s0 = _mm256_cvtepi32_ps(lo), s1 = _mm256_cvtepi32_ps(hi);
    const __m256 f = _mm256_sub_ps(p, _mm256_cvtepi32_ps(at));
    const __m256 mixed = _mm256_mul_ps(_mm256_add_ps(s0, _mm256_mul_ps(_mm256_sub_ps(s1, s0), f)), amplitude);
    const __m256i value = _mm256_cvttps_epi32(mixed);
    const __m256i left = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(value), left_share));
    const __m256i right = _mm256_sub_epi32(value, left);
    const __m256i frames =
        _mm256_or_si256(_mm256_and_si256(left, _mm256_set1_epi32(0xFFFF)), _mm256_slli_epi32(right, 16));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), frames);
    return true;
  }
};

template <bool Backward>
__attribute__((target("avx2"))) void interpolate_run_wide(const Walk& w, int k, int until, int16_t* out) {
  const EightFrames<Backward> eight(w);
  const FourFrames<Backward> four(w);
  while (k < until) {
    if (k + 8 <= until && eight(w.pos + k, out + 2 * k)) {
      k += 8;
      continue;
    }
    if (k + 4 <= until && four(w.pos + k, out + 2 * k)) {
      k += 4;
      continue;
    }
    frame_at(w, w.pos[k], int32_t(w.pos[k]), out + 2 * k);
    k++;
  }
}

bool wide_blocks_available() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

// Frames [k, until) of the chunk, none of which wrapped.
void interpolate_run(const Walk& w, int k, int until, int16_t* out) {
  const bool backward = w.mirror_lo < w.mirror_hi;
#if VOICE_WIDE
  if (VoiceWideBlocks && wide_blocks_available())
    return backward ? interpolate_run_wide<true>(w, k, until, out) : interpolate_run_wide<false>(w, k, until, out);
#endif
#if defined(__SSE2__)
  return backward ? interpolate_run_as<true>(w, k, until, out) : interpolate_run_as<false>(w, k, until, out);
#else
  (void)backward;
  for (; k < until; k++) frame_at(w, w.pos[k], int32_t(w.pos[k]), out + 2 * k);
#endif
}

// The chunk's frames of one voice, up to its stop.
void interpolate_chunk(const Walk& w, int frame0, int count) {
  int16_t* out = w.out + 2 * frame0;
  const int until = w.stop >= 0 ? std::min(count, w.stop - frame0) : count;
  int k = 0;
  for (int e = 0; e < w.wraps && w.wrap_frame[e] < until; e++) {
    const int at = w.wrap_frame[e];
    interpolate_run(w, k, at, out);
    frame_at(w, w.pos[at], w.wrap_index[e], out + 2 * at);
    k = at + 1;
  }
  interpolate_run(w, k, until, out);
}

// Renders up to LANES voices; spare lanes walk a still idle voice.
void render_group(Walk* const* walks, int count) {
  for (int frame0 = 0; frame0 < LEN_TICK; frame0 += CHUNK) {
    const int n = std::min(CHUNK, LEN_TICK - frame0);
    walk_positions(walks, frame0, n);
    for (int l = 0; l < count; l++) {
      const Walk& w = *walks[l];
      if (w.stop < 0 || w.stop >= frame0) interpolate_chunk(w, frame0, n);
    }
  }
  for (int l = 0; l < count; l++) {
    Walk& w = *walks[l];
    if (w.stop < 0) {
      w.voice->position = w.position;
      continue;
    }
    w.voice->position = w.stop_position;
    w.voice->period = 0;
    std::memset(w.out + 2 * w.stop, 0, size_t(LEN_TICK - w.stop) * 4);
  }
}

bool audible(const ModVoice& v, const VoiceSound& s) {
  const Sample* smp = s.sample;
  return smp && smp->data && smp->length >= 1 && v.period != 0 && s.rate > 0;
}

}  // namespace

void RenderVoices(const int* channels, const VoiceSound* sounds, int count) {
  // The player's state, under ModPlayerLock as the voices are; the last
  // walk is the idle lane.
  static Walk walks[LANES + 1];
  Walk* group[LANES];
  int n = 0;
  for (int j = 0; j < count; j++) {
    const int c = channels[j];
    if (!audible(Voices[c], sounds[j])) {
      RenderSilence(c);
      continue;
    }
    start_walk(walks[n], c, sounds[j]);
    group[n] = &walks[n];
    if (++n == LANES) render_group(group, n), n = 0;
  }
  if (n == 0) return;
  Walk& idle = walks[LANES];
  idle.stop = 0;
  for (int l = n; l < LANES; l++) group[l] = &idle;
  render_group(group, n);
}

void RenderVoice(int c, const VoiceSound& s) { RenderVoices(&c, &s, 1); }

}  // namespace tracker
