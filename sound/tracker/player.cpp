// The tick skeleton shared by the three formats, the voice rendering and the
// MOD tick player.
#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "sound/tracker/player_internal.h"

ModVoice Voices[MOD_MAX_CHANNELS];
std::atomic<int32_t> pattern{0};
std::atomic<int32_t> raw{0};
int32_t ticks = 0;
int32_t patterndelay = 0, looppattern = 0, raw_jump = 0;
int32_t LEN_TICK = 882;
float frequencegenerale = 50.0f;
int16_t* ptrVoices[MOD_MAX_CHANNELS] = {};
int32_t base = 0;
float pan[MOD_MAX_CHANNELS] = {};
float MASTERVOLUME = 1.0f;
int32_t len_until_pattern_end = -1;

namespace tracker {

namespace {

constexpr int SINE[32] = {0,   24,  49,  74,  97,  120, 141, 161, 180, 197, 212, 224, 235, 244, 250, 253,
                          255, 253, 250, 244, 235, 224, 212, 197, 180, 161, 141, 120, 97,  74,  49,  24};
const ModCell EMPTY_CELL{};

}  // namespace

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

int SlideStep(int xy) {
  const int x = xy >> 4, y = xy & 15;
  if (x && !y) return x;
  if (y && !x) return -y;
  return 0;
}

int Wave(int p) { return (p & 63) < 32 ? SINE[p & 31] : -SINE[p & 31]; }

ModPattern* PlayablePattern(Mod* song) {
  for (int tries = 0; tries <= song->songLength; tries++) {
    if (pattern >= song->songLength) {
      pattern = 0;
      new_song = 1;
    }
    const int o = pattern;
    if (o < song->songLength && song->orders[o] >= 0 && song->orders[o] < song->nbPatterns)
      return &song->patterns[song->orders[o]];
    pattern = o + 1;
  }
  return nullptr;
}

bool FetchRow(Mod* song, Row* row) {
  for (int tries = 0; tries < 2; tries++) {
    ModPattern* p = PlayablePattern(song);
    if (!p) return false;
    if (raw < p->rows) {
      for (int c = 0; c < MOD_MAX_CHANNELS; c++) row->cell[c] = p->channels[c] ? &p->channels[c][raw] : &EMPTY_CELL;
      row->rows = p->rows;
      return true;
    }
    pattern = pattern + 1;
    raw = raw_jump = 0;
  }
  return false;
}

void RenderSilence(int c) { std::memset(ptrVoices[c] + 2 * base, 0, size_t(LEN_TICK) * 4); }

void SilentTick(Mod* song) {
  NVoices = song->nbChannels;
  for (int c = 0; c < std::min<int>(song->nbChannels, MOD_MAX_CHANNELS); c++) RenderSilence(c);
  base += LEN_TICK;
}

namespace {

// The positions of four frames, each the one before plus the step (the
// same sums the frame-by-frame walk makes), then the four interpolations
// side by side with the frame-by-frame operations in the same order, so the
// output is the same bits. False, with nothing written, unless the first
// and the fourth frame (and so the two between) lie in [0, lim) with their
// next sample; otherwise the position moves past the four frames.
bool interpolate4(const int16_t* data, int32_t lim, float& position, float step, float amplitude, float left_share,
                  int16_t* out) {
  const float p0 = position, p1 = p0 + step, p2 = p1 + step, p3 = p2 + step;
  const int32_t first = int32_t(p0), last = int32_t(p3);
  if (first < 0 || last < 0 || first + 1 >= lim || last + 1 >= lim) return false;
#if defined(__SSE2__)
  const __m128 p = _mm_setr_ps(p0, p1, p2, p3);
  const __m128i at = _mm_cvttps_epi32(p);
  const __m128 f = _mm_sub_ps(p, _mm_cvtepi32_ps(at));
  alignas(16) int32_t i[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(i), at);
  const __m128 s0 = _mm_cvtepi32_ps(_mm_setr_epi32(data[i[0]], data[i[1]], data[i[2]], data[i[3]]));
  const __m128 s1 =
      _mm_cvtepi32_ps(_mm_setr_epi32(data[i[0] + 1], data[i[1] + 1], data[i[2] + 1], data[i[3] + 1]));
  const __m128 mixed = _mm_mul_ps(_mm_add_ps(s0, _mm_mul_ps(_mm_sub_ps(s1, s0), f)), _mm_set1_ps(amplitude));
  const __m128i value = _mm_cvttps_epi32(mixed);
  const __m128i left = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(value), _mm_set1_ps(left_share)));
  const __m128i right = _mm_sub_epi32(value, left);
  // Each frame's two 16-bit halves, the left one first in memory.
  const __m128i frames = _mm_or_si128(_mm_and_si128(left, _mm_set1_epi32(0xFFFF)), _mm_slli_epi32(right, 16));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), frames);
#else
  const float ps[4] = {p0, p1, p2, p3};
  for (int k = 0; k < 4; k++) {
    const int32_t i = int32_t(ps[k]);
    const float f = ps[k] - float(i);
    const float s0 = data[i], s1 = data[i + 1];
    const int value = int((s0 + (s1 - s0) * f) * amplitude);
    const int left = int(float(value) * left_share);
    out[2 * k] = int16_t(left);
    out[2 * k + 1] = int16_t(value - left);
  }
#endif
  position = p3 + step;
  return true;
}

}  // namespace

void RenderVoice(int c, const VoiceSound& s) {
  ModVoice& v = Voices[c];
  int16_t* out = ptrVoices[c] + 2 * base;
  const Sample* smp = s.sample;
  if (!smp || !smp->data || smp->length < 1 || v.period == 0 || !(s.rate > 0)) {
    RenderSilence(c);
    return;
  }
  const float step = s.rate / (float(LEN_TICK) * frequencegenerale);
  const int32_t length = smp->length, ls = smp->loopStart, ll = smp->loopLength;
  const int loop = ll > 0 ? s.loop : 0;
  // The position stays below the loop's end (forward) or within the loop
  // unfolded to twice its length (ping-pong), so each frame needs only
  // comparisons; the modulo runs when the position passes that end.
  const int32_t end = loop == 1 ? ls + ll : (loop == 2 ? ls + 2 * ll : length);
  auto mirror = [&](int32_t i) { return i < ls + ll ? i : ls + 2 * ll - 1 - (i - ls); };
  const int16_t* data = smp->data;
  const float amplitude = s.amplitude, left_share = s.left;
  float position = v.position;
  // Below lim a frame and the next lie in the sample with no wrap or
  // mirror: the frame takes the same sums without the loop's tests.
  const int32_t lim = std::min(loop == 2 ? ls + ll : end, length);
  int n = 0;
  for (; n < LEN_TICK; n++) {
    int32_t i = int32_t(position);
    // Four frames at once while all of them lie below lim.
    if (n + 4 <= LEN_TICK && interpolate4(data, lim, position, step, amplitude, left_share, out + 2 * n)) {
      n += 3;
      continue;
    }
    if (i >= 0 && i + 1 < lim) {
      const float f = position - float(i);
      const float s0 = data[i], s1 = data[i + 1];
      const int value = int((s0 + (s1 - s0) * f) * amplitude);
      const int left = int(float(value) * left_share);
      out[2 * n] = int16_t(left);
      out[2 * n + 1] = int16_t(value - left);
      position += step;
      continue;
    }
    float f = position - float(i);
    if (i >= end) {
      if (!loop) {
        v.period = 0;
        break;
      }
      i = ls + (i - ls) % (end - ls);
      position = float(i) + f;
      f = position - float(i);
    }
    int32_t at = i, next = i + 1;
    if (loop == 1) {
      if (next >= end) next = ls;
    } else if (loop == 2) {
      at = mirror(i);
      next = next >= end ? ls : mirror(next);
    }
    const float s0 = data[at];
    const float s1 = next < length ? data[next] : s0;
    const int value = int((s0 + (s1 - s0) * f) * amplitude);
    const int left = int(float(value) * left_share);
    out[2 * n] = int16_t(left);
    out[2 * n + 1] = int16_t(value - left);
    position += step;
  }
  v.position = position;
  if (n < LEN_TICK) std::memset(out + 2 * n, 0, size_t(LEN_TICK - n) * 4);
}

bool NoteDelay(ModVoice& v, bool delay, int y) {
  if (!delay) return false;
  if (ticks == 0) {
    v.savedVolume = v.volume;
    v.savedPosition = v.position;
    v.savedPeriod = v.period;
    v.volume = 0;
    v.noteDelayTick = y;
  }
  if (ticks == v.noteDelayTick) {
    v.volume = v.savedVolume;
    v.position = v.savedPosition;
    v.period = v.savedPeriod;
    v.noteDelayTick = -1;
  }
  return ticks < v.noteDelayTick;
}

bool PatternLoop(int y) {
  if (y == 0) {
    raw_jump = raw;
    return false;
  }
  looppattern = looppattern == 0 ? y : looppattern - 1;
  if (looppattern <= 0) return false;
  raw = raw_jump;
  return true;
}

// The first tick of a row (MOD and XM): the voices' cut, delay and slides
// are cleared, and a pattern loop (E6x) jumps back to its start row.
void StartRow(Mod* song, Row* row, int channels) {
  constexpr int extended = 14;  // effect Exy in both formats
  for (int c = 0; c < channels; c++) {
    ModVoice& v = Voices[c];
    v.noteCutTick = -1;
    v.noteDelayTick = 0;
    v.volumeSlide = v.fineVolumeSlide = 0;
  }
  for (int c = 0; c < channels; c++) {
    const ModCell& cell = *row->cell[c];
    if (cell.effect == extended && (cell.param >> 4) == 6 && PatternLoop(cell.param & 15)) {
      FetchRow(song, row);
      break;
    }
  }
}


RowEnd AdvanceRow(Mod* song, const Row& row, int last_row, int jump, int brk) {
  ticks++;
  if (ticks < Voices[0].speed) return RowEnd::NONE;
  if (patterndelay > 0) {
    ticks = 0;
    patterndelay--;
    if (patterndelay > 0) return RowEnd::NONE;
  }
  const int channels = std::min<int>(song->nbChannels, MOD_MAX_CHANNELS);
  int jump_at = -1, break_at = -1;
  for (int c = 0; c < channels; c++) {
    if (jump_at < 0 && row.cell[c]->effect == jump) jump_at = c;
    if (break_at < 0 && row.cell[c]->effect == brk) break_at = c;
  }
  ticks = 0;
  if (jump_at >= 0) {
    pattern = row.cell[jump_at]->param;
    raw = raw_jump = 0;
    if (break_at >= 0) raw = row.cell[break_at]->param;
  } else if (break_at >= 0) {
    raw = row.cell[break_at]->param;
    raw_jump = 0;
    pattern = pattern + 1;
  } else {
    raw = raw + 1;
  }
  if (raw > last_row) {
    if (len_until_pattern_end < 0) len_until_pattern_end = base + LEN_TICK;
    pattern = pattern + 1;
    raw = raw_jump = 0;
  }
  if (pattern >= song->songLength) {
    pattern = 0;
    new_song = 1;
  }
  return jump_at >= 0 ? RowEnd::JUMP : (break_at >= 0 ? RowEnd::BREAK : RowEnd::NEXT);
}

int TickEffects(ModVoice& v, const ModCell& c, const PeriodScale& scale) {
  v.outPeriod = v.period;
  int tremolo = 0;
  const bool later = ticks > 0;
  switch (c.effect) {
    case 0:  // arpeggio
      if (c.param) {
        const int k = v.note + (v.arpeggioStep == 1 ? v.arpeggioX : v.arpeggioStep == 2 ? v.arpeggioY : 0);
        v.outPeriod = scale.period(v, k);
        if (scale.arpeggio_keeps) v.period = v.outPeriod;
        v.arpeggioStep = (v.arpeggioStep + 1) % 3;
      }
      break;
    case 1:  // portamento up
      if (later) v.period = v.outPeriod = std::max(v.period - scale.step * v.portaUpSpeed, scale.lowest);
      break;
    case 2:  // portamento down
      if (later) v.period = v.outPeriod = std::min(v.period + scale.step * v.portaDownSpeed, scale.highest);
      break;
    case 3:  // tone portamento, and with the volume slide
    case 5:
      if (later) TonePorta(v, scale.step * v.portaSpeed);
      v.outPeriod = v.period;
      break;
    case 4:  // vibrato, and with the volume slide
    case 6:
      v.outPeriod = v.period + scale.step * ((Wave(v.vibratoPosition) * v.vibratoDepth) / scale.vibrato_divisor);
      v.vibratoPosition += v.vibratoSpeed;
      break;
    case 7:  // tremolo
      tremolo = (Wave(v.tremoloPosition) * v.tremoloDepth) / 64;
      v.tremoloPosition += v.tremoloSpeed;
      break;
    case 10: v.volumeSlide = SlideStep(c.param); break;
    case 12: v.volume = c.param; break;
    default: break;
  }
  return tremolo;
}

void TonePorta(ModVoice& v, int step) {
  if (v.period < v.portaTarget) v.period = std::min(v.period + step, v.portaTarget);
  else if (v.period > v.portaTarget) v.period = std::max(v.period - step, v.portaTarget);
}

}  // namespace tracker

using namespace tracker;

void SetTempo(int bpm) {
  if (bpm <= 0) bpm = DEFAULT_TEMPO;
  frequencegenerale = 0.4f * float(bpm);
  LEN_TICK = int32_t(220500.0f / (2.0f * float(bpm)));
}

void PlayingInitSt(Mod* song) {
  static constexpr float DEFAULT_PAN[4] = {0.5f, 0.35f, 0.65f, 0.5f};
  for (int i = 0; i < MOD_MAX_CHANNELS; i++) {
    pan[i] = song && song->isS3M ? song->channelPan[i] : DEFAULT_PAN[i & 3];
    ModVoice& v = Voices[i];
    v.period = v.sample = 0;
    v.position = 0;
    v.noteCutTick = v.noteDelayTick = -1;
    v.finePortaUp = v.finePortaDown = v.extraFinePortaUp = v.extraFinePortaDown = 0;
  }
  if (!song) return;
  song->globalVolume = 64;
  NVoices = song->nbChannels;
}

void PlayingInit() { PlayingInitSt(SONG); }

void StartSong(Mod* song) {
  PlayingInitSt(song);
  Voices[0].speed = DEFAULT_SPEED;
  SetTempo(DEFAULT_TEMPO);
  if (song && (song->isS3M || song->isXM)) {
    Voices[0].speed = song->speed;
    SetTempo(song->tempo);
  }
  pattern = raw = 0;
  ticks = patterndelay = looppattern = raw_jump = 0;
  new_song = 0;
}

void PlayTick(Mod* song) {
  if (song->isS3M) PlayingTickS3M(song);
  else if (song->isXM) PlayingTickXM(song);
  else PlayingTick(song);
}

// ---- MOD ----

namespace {

constexpr int MOD_PERIOD_MIN = 58;
constexpr int MOD_PERIOD_MAX = 14919;

enum ModEffect {
  ARPEGGIO = 0,
  PORTA_UP = 1,
  PORTA_DOWN = 2,
  TONE_PORTA = 3,
  VIBRATO = 4,
  TONE_PORTA_SLIDE = 5,
  VIBRATO_SLIDE = 6,
  TREMOLO = 7,
  SAMPLE_OFFSET = 9,
  VOLUME_SLIDE = 10,
  POSITION_JUMP = 11,
  SET_VOLUME = 12,
  PATTERN_BREAK = 13,
  EXTENDED = 14,
  SPEED_TEMPO = 15,
};

int mod_period(const ModVoice& v, int note) { return Periods[Clamp(v.finetune, 0, 15)][Clamp(note, 0, MOD_NOTES - 1)]; }

void mod_note_start(Mod* song, ModVoice& v, const ModCell& c) {
  const bool porta = c.effect == TONE_PORTA || c.effect == TONE_PORTA_SLIDE;
  if (c.note < 0 && c.sample == 0) {
    if (c.effect == TONE_PORTA && c.param) v.portaSpeed = c.param;
    if (c.effect == TONE_PORTA_SLIDE) v.volumeSlide = SlideStep(c.param);
    return;
  }
  if (c.sample) v.sample = c.sample;
  if (!porta && patterndelay == 0) v.position = 0;
  v.vibratoDepth = v.vibratoSpeed = v.vibratoPosition = 0;
  const Sample& s = song->samples[v.sample];
  if (c.sample && c.effect != TONE_PORTA_SLIDE && c.effect != VIBRATO_SLIDE && patterndelay == 0) v.volume = s.volume;
  if (v.sample <= 0) return;
  v.finetune = s.finetune + 8;
  if (c.note >= 0) v.note = c.note;
  if (porta) {
    v.portaTarget = mod_period(v, v.note);
    if (c.effect == TONE_PORTA && c.param) v.portaSpeed = c.param;
    if (c.effect == TONE_PORTA_SLIDE) v.volumeSlide = SlideStep(c.param);
  } else {
    v.period = mod_period(v, v.note);
  }
}

void mod_row_effects(Mod* song, ModVoice& v, const ModCell& c) {
  const int x = c.param >> 4, y = c.param & 15;
  switch (c.effect) {
    case ARPEGGIO: v.arpeggioStep = 0, v.arpeggioX = x, v.arpeggioY = y; break;
    case PORTA_UP: if (c.param) v.portaUpSpeed = c.param; break;
    case PORTA_DOWN: if (c.param) v.portaDownSpeed = c.param; break;
    case VIBRATO:
      if (y) v.vibratoDepth = y;
      if (x) v.vibratoSpeed = x;
      break;
    case VIBRATO_SLIDE: v.volumeSlide = SlideStep(c.param); break;
    case TREMOLO:
      if (y) v.tremoloDepth = y;
      if (x) v.tremoloSpeed = x;
      if (c.note >= 0) v.tremoloPosition = 0;
      break;
    case SAMPLE_OFFSET: v.position = float(c.param * 256); break;
    case SET_VOLUME: v.volume = c.param; break;
    case EXTENDED:
      switch (x) {
        case 1: v.portaUpSpeed = y; v.period = std::max(v.period - 2 * y, MOD_PERIOD_MIN); break;
        case 2: v.portaDownSpeed = y; v.period = std::min(v.period + 2 * y, MOD_PERIOD_MAX); break;
        case 5: if (v.sample > 0) song->samples[v.sample].finetune = y >= 8 ? y - 16 : y; break;
        case 10: v.fineVolumeSlide = y; break;
        case 11: v.fineVolumeSlide = -y; break;
        case 12: v.noteCutTick = y; break;
        case 14: if (patterndelay == 0) patterndelay = y + 1; break;
        default: break;
      }
      break;
    case SPEED_TEMPO:
      if (c.param > 31) SetTempo(c.param);
      else Voices[0].speed = c.param;
      break;
    default: break;
  }
}

int32_t mod_scale_period(const ModVoice& v, int note) { return mod_period(v, note); }

constexpr PeriodScale MOD_SCALE = {2, 256, MOD_PERIOD_MIN, MOD_PERIOD_MAX, true, mod_scale_period};

void mod_volume(ModVoice& v, const ModCell& c) {
  if (ticks == 0) {
    v.volume += v.fineVolumeSlide;
    if (c.effect == VOLUME_SLIDE) v.volume += v.volumeSlide;
  } else {
    v.volume += v.volumeSlide;
  }
  v.volume = Clamp(v.volume, 0, 63);
  if (ticks == v.noteCutTick) v.volume = 0;
}

}  // namespace

void PlayingTick(Mod* song) {
  NVoices = song->nbChannels;
  Row row;
  if (!FetchRow(song, &row)) return SilentTick(song);
  const int channels = std::min<int>(song->nbChannels, MOD_MAX_CHANNELS);
  if (ticks == 0) StartRow(song, &row, channels);
  for (int c = 0; c < channels; c++) {
    ModVoice& v = Voices[c];
    const ModCell& cell = *row.cell[c];
    if (ticks == 0) {
      mod_note_start(song, v, cell);
      mod_row_effects(song, v, cell);
    }
    const bool delay = cell.effect == EXTENDED && (cell.param >> 4) == 13;
    const bool waiting = NoteDelay(v, delay, cell.param & 15);
    const int tremolo = TickEffects(v, cell, MOD_SCALE);
    mod_volume(v, cell);
    if (waiting) {
      RenderSilence(c);
      continue;
    }
    VoiceSound s;
    s.sample = v.sample > 0 ? &song->samples[v.sample] : nullptr;
    s.rate = v.outPeriod ? 7159090.5f / float(v.outPeriod) : 0.0f;
    const int level = Clamp(int(float(Clamp(v.volume + tremolo, 0, 63)) * MASTERVOLUME), 0, 63);
    s.amplitude = float(level) / 64.0f;
    s.left = pan[c];
    s.loop = s.sample && s.sample->loopLength != 0 && s.sample->loopLength != 2 ? 1 : 0;
    RenderVoice(c, s);
  }
  AdvanceRow(song, row, 63, POSITION_JUMP, PATTERN_BREAK);
  base += LEN_TICK;
}
