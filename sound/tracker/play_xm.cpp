// The XM tick player: instruments with their note-to-sample maps, Amiga
// periods of the XM scale, the volume column, fadeout, the XM effects,
// ping-pong loops, the square-root pan law and the envelopes.
#include <algorithm>
#include <cmath>

#include "sound/tracker/player_internal.h"

using namespace tracker;

namespace {

constexpr int XM_PERIOD_MIN = 229;
constexpr int XM_PERIOD_MAX = 57976;
constexpr int KEY_OFF = 97;
constexpr int FULL_FADE = 65536;

enum XMEffect {
  ARPEGGIO = 0,
  PORTA_UP = 1,
  PORTA_DOWN = 2,
  TONE_PORTA = 3,
  VIBRATO = 4,
  TONE_PORTA_SLIDE = 5,
  VIBRATO_SLIDE = 6,
  TREMOLO = 7,
  SET_PAN = 8,
  SAMPLE_OFFSET = 9,
  VOLUME_SLIDE = 10,
  POSITION_JUMP = 11,
  SET_VOLUME = 12,
  PATTERN_BREAK = 13,
  EXTENDED = 14,
  SPEED_TEMPO = 15,
  GLOBAL_VOLUME = 16,
  GLOBAL_SLIDE = 17,
};

// The instrument of a voice when it has samples; null otherwise.
const ModInstrument* playable(const Mod* song, int ins) {
  if (ins < 1 || ins >= MOD_MAX_INSTRUMENTS || ins > song->nbInstruments) return nullptr;
  const ModInstrument* i = &song->instruments[ins];
  return i->nbSamples > 0 && i->samples ? i : nullptr;
}

const Sample* voice_sample(const Mod* song, const ModVoice& v) {
  const ModInstrument* i = playable(song, v.sample);
  if (!i || v.sampleIndex < 0 || v.sampleIndex >= i->nbSamples) return nullptr;
  return &i->samples[v.sampleIndex];
}

int32_t xm_period(int note, int finetune) { return Periode(Clamp(note, 0, 119), finetune); }

void note_start(Mod* song, ModVoice& v, const ModCell& c) {
  v.fadeoutVolume = std::max(v.fadeoutVolume - v.fadeoutSpeed, 0);
  const bool porta = c.effect == TONE_PORTA || c.effect == TONE_PORTA_SLIDE;
  if (c.note < 0) {
    if (c.effect == TONE_PORTA && c.param) v.portaSpeed = c.param;
    if (c.effect == TONE_PORTA_SLIDE) v.volumeSlide = SlideStep(c.param);
    if (c.effect == SET_VOLUME) v.volume = c.param;
    return;
  }
  if (c.note == KEY_OFF) {
    v.period = 0;
    v.sample = 0;
    v.volume = 0;
    return;
  }
  v.fadeoutVolume = FULL_FADE;
  v.volumeEnvelopePosition = v.panningEnvelopePosition = 0;
  v.volumeSlide = 0;
  if (c.sample) v.sample = c.sample;
  const ModInstrument* ins = playable(song, v.sample);
  if (ins) {
    v.sampleIndex = ins->sampleMap[Clamp(c.note - 1, 0, 95)];
    const Sample* s = voice_sample(song, v);
    v.finetune = s ? s->finetune : 0;
    v.cellNote = c.note;
    v.note = c.note + (s ? s->relativeNote : 0);
    const int32_t period = xm_period(v.note, v.finetune);
    if (porta) {
      v.portaTarget = period;
      if (c.effect == TONE_PORTA && c.param) v.portaSpeed = c.param;
      if (c.effect == TONE_PORTA_SLIDE) v.volumeSlide = SlideStep(c.param);
    } else {
      v.period = period;
      v.fadeoutSpeed = ins->fadeout;
    }
  }
  if (!porta && patterndelay == 0) v.position = 0;
  if (c.sample && c.effect != TONE_PORTA_SLIDE && c.effect != VIBRATO_SLIDE && patterndelay == 0 && ins) {
    const Sample* s = voice_sample(song, v);
    if (s) v.volume = s->volume;
  }
  if (c.effect == SET_VOLUME) v.volume = c.param;
}

void row_effects(Mod* song, int c, ModVoice& v, const ModCell& cell) {
  const int xy = cell.param, x = xy >> 4, y = xy & 15;
  switch (cell.effect) {
    case ARPEGGIO: v.arpeggioStep = 0, v.arpeggioX = x, v.arpeggioY = y; break;
    case PORTA_UP: if (xy) v.portaUpSpeed = xy; break;
    case PORTA_DOWN: if (xy) v.portaDownSpeed = xy; break;
    case VIBRATO:
      if (y) v.vibratoDepth = y;
      if (x) v.vibratoSpeed = x;
      break;
    case VIBRATO_SLIDE: v.volumeSlide = SlideStep(xy); break;
    case TREMOLO:
      if (y) v.tremoloDepth = y;
      if (x) v.tremoloSpeed = x;
      if (cell.note >= 0) v.tremoloPosition = 0;
      break;
    case SET_PAN: pan[c] = float(xy) / 255.0f; break;
    case SAMPLE_OFFSET: v.position = float(xy * 256); break;
    case SPEED_TEMPO:
      if (xy > 31) SetTempo(xy);
      else Voices[0].speed = xy;
      break;
    case GLOBAL_VOLUME: song->globalVolume = std::min(xy, 64); break;
    case GLOBAL_SLIDE: if (xy) song->globalVolumeSlide = x ? x : -y; break;
    case EXTENDED:
      switch (x) {
        case 1: v.period = std::max(v.period - 8 * y, XM_PERIOD_MIN); break;
        case 2: v.period = std::min(v.period + 8 * y, XM_PERIOD_MAX); break;
        case 8: pan[c] = float(y) / 16.0f; break;
        case 10: v.fineVolumeSlide = y; break;
        case 11: v.fineVolumeSlide = -y; break;
        case 12: v.noteCutTick = y; break;
        case 14: if (patterndelay == 0) patterndelay = y + 1; break;
        default: break;
      }
      break;
    default: break;
  }
}

int32_t xm_scale_period(const ModVoice& v, int note) { return xm_period(note, v.finetune); }

constexpr PeriodScale XM_SCALE = {8, 128, XM_PERIOD_MIN, XM_PERIOD_MAX, false, xm_scale_period};

int tick_effects(Mod* song, ModVoice& v, const ModCell& cell) {
  const int tremolo = TickEffects(v, cell, XM_SCALE);
  if (cell.effect == GLOBAL_SLIDE && ticks > 0)
    song->globalVolume = Clamp(song->globalVolume + song->globalVolumeSlide, 0, 64);
  return tremolo;
}

float volume_envelope(const Mod* song, const ModVoice& v) {
  const int type = song->instruments[v.sample].volumeType;
  if (type == 0) return 1.0f;
  if (type & 2) return VolumeEnveloppeSustain(song, v.sample, v.volumeEnvelopePosition);
  if (type & 4) return VolumeEnveloppeLoop(song, v.sample, v.volumeEnvelopePosition);
  return VolumeEnveloppe(song, v.sample, v.volumeEnvelopePosition);
}

float pan_position(const Mod* song, const ModVoice& v, const Sample& s) {
  const int type = song->instruments[v.sample].panningType;
  if (type == 0) return float(s.panning) / 255.0f;
  if (type & 2) return PanEnveloppeSustain(song, v.sample, v.panningEnvelopePosition);
  if (type & 4) return PanEnveloppeLoop(song, v.sample, v.panningEnvelopePosition);
  return PanEnveloppe(song, v.sample, v.panningEnvelopePosition);
}

// The square-root pan law: the left share of a position 0 (right) to 1.
float left_share(float p) {
  p = std::clamp(p, 0.0f, 1.0f);
  return p >= 0.5f ? 0.5f + std::sqrt(2.0f * p - 1.0f) / 2.0f : 0.5f - std::sqrt(1.0f - 2.0f * p) / 2.0f;
}

// The envelope lookups over one of the two point tables.
struct Envelope {
  const EnvelopePoint* points;
  int count, sustain, loop_start, loop_end;
  float none;  // the value where no segment is found
};

Envelope envelope_of(const Mod* song, int ins, bool volume) {
  if (ins < 1 || ins >= MOD_MAX_INSTRUMENTS) return {nullptr, 0, 0, 0, 0, volume ? 0.0f : 0.5f};
  const ModInstrument& i = song->instruments[ins];
  if (volume) return {i.volumeEnvelope, i.nbVolumePoints, i.volumeSustain, i.volumeLoopStart, i.volumeLoopEnd, 0.0f};
  return {i.panningEnvelope, i.nbPanningPoints, i.panningSustain, i.panningLoopStart, i.panningLoopEnd, 0.5f};
}

float segment_value(const Envelope& e, int position, int segments) {
  segments = std::min(segments, std::min(e.count, MOD_ENVELOPE_POINTS) - 1);
  for (int k = 0; k < segments; k++) {
    const EnvelopePoint &a = e.points[k], &b = e.points[k + 1];
    if (a.x <= position && position < b.x) {
      const float t = float(position - a.x) / float(b.x - a.x);
      return (float(a.y) + float(b.y - a.y) * t) / 64.0f;
    }
  }
  return e.none;
}

float plain(const Envelope& e, int position) { return e.points ? segment_value(e, position, MOD_ENVELOPE_POINTS) : e.none; }

float looped(const Envelope& e, int position) {
  if (!e.points || e.loop_start >= MOD_ENVELOPE_POINTS || e.loop_end >= MOD_ENVELOPE_POINTS) return e.none;
  const int xs = e.points[e.loop_start].x, xe = e.points[e.loop_end].x;
  if (position > xs) {
    // A loop whose ends share one position holds that point.
    if (xe <= xs) return float(e.points[e.loop_start].y) / 64.0f;
    position = xs + (position - xs) % (xe - xs);
  }
  return segment_value(e, position, MOD_ENVELOPE_POINTS);
}

float sustained(const Envelope& e, int position) {
  if (!e.points || e.sustain >= MOD_ENVELOPE_POINTS) return e.none;
  const float hold = float(e.points[e.sustain].y) / 64.0f;
  if (e.sustain == 0 || position >= e.points[e.sustain].x) return hold;
  return segment_value(e, position, e.sustain);
}

}  // namespace

float VolumeEnveloppe(const Mod* song, int ins, int position) { return plain(envelope_of(song, ins, true), position); }
float VolumeEnveloppeLoop(const Mod* song, int ins, int position) { return looped(envelope_of(song, ins, true), position); }
float VolumeEnveloppeSustain(const Mod* song, int ins, int position) {
  return sustained(envelope_of(song, ins, true), position);
}
float PanEnveloppe(const Mod* song, int ins, int position) { return plain(envelope_of(song, ins, false), position); }
float PanEnveloppeLoop(const Mod* song, int ins, int position) { return looped(envelope_of(song, ins, false), position); }
float PanEnveloppeSustain(const Mod* song, int ins, int position) {
  return sustained(envelope_of(song, ins, false), position);
}

void PlayingTickXM(Mod* song) {
  song->linearFrequency = 0;
  NVoices = song->nbChannels;
  const int channels = std::min<int>(song->nbChannels, MOD_MAX_CHANNELS);
  for (int c = 0; c < channels; c++) {
    Voices[c].volumeEnvelopePosition++;
    Voices[c].panningEnvelopePosition++;
  }
  Row row;
  if (!FetchRow(song, &row)) return SilentTick(song);
  if (ticks == 0) StartRow(song, &row, channels);
  TickVoices voiced;
  for (int c = 0; c < channels; c++) {
    ModVoice& v = Voices[c];
    const ModCell& cell = *row.cell[c];
    if (ticks == 0) {
      note_start(song, v, cell);
      row_effects(song, c, v, cell);
    }
    const bool delay = cell.effect == EXTENDED && (cell.param >> 4) == 13;
    const bool waiting = NoteDelay(v, delay, cell.param & 15);
    if (cell.volume >= 0x10 && cell.volume <= 0x50) v.volume = cell.volume - 16;
    const int tremolo = tick_effects(song, v, cell);
    v.volume += ticks == 0 ? v.fineVolumeSlide : v.volumeSlide;
    v.volume = Clamp(v.volume, 0, 63);
    if (ticks == v.noteCutTick) v.volume = 0;
    if (waiting) {
      RenderSilence(c);
      continue;
    }
    VoiceSound s;
    s.sample = voice_sample(song, v);
    if (s.sample) {
      s.rate = v.outPeriod > 0 ? FrequenceHz(v.outPeriod) : 0.0f;
      const float level = float(Clamp(v.volume + tremolo, 0, 63));
      s.amplitude = level * volume_envelope(song, v) * float(v.fadeoutVolume) / 65536.0f * MASTERVOLUME *
                    float(song->globalVolume) / 4096.0f;
      s.left = left_share(pan_position(song, v, *s.sample));
      s.loop = s.sample->loopType;
    }
    voiced.Add(c, s);
  }
  voiced.Render();
  AdvanceRow(song, row, row.rows - 1, POSITION_JUMP, PATTERN_BREAK);
  base += LEN_TICK;
}
