// The S3M tick player: effect letters mapped onto the MOD-like codes, the
// S3M period scale, fine and extra-fine portamentos, the S3M volume slide
// and volume column, the global volume and the order markers.
#include <algorithm>

#include "sound/tracker/player_internal.h"

using namespace tracker;

namespace {

constexpr int NOT_PLAYED = 666;
constexpr int S3M_PERIOD_MIN = 58;
constexpr int S3M_PERIOD_MAX = 29838;
constexpr uint8_t NO_VOLUME = 255;
constexpr int LETTER_B = 2, LETTER_C = 3;

enum S3MCode {
  ARPEGGIO = 0,   // J
  PORTA_UP = 1,   // F
  PORTA_DOWN = 2, // E
  TONE_PORTA = 3, // G
  VIBRATO = 4,    // H
  TONE_PORTA_SLIDE = 5,  // L
  VIBRATO_SLIDE = 6,     // K
  SAMPLE_OFFSET = 9,     // O
  VOLUME_SLIDE = 10,     // D
  SPEED = 15,            // A
  GLOBAL_VOLUME = 16,    // V
  GLOBAL_SLIDE = 17,     // W
  SPECIAL = 20,          // S
  TEMPO = 33,            // T
};

constexpr int CODES[24] = {NOT_PLAYED, 15, 11, 13, 10, 2, 1, 3, 4, NOT_PLAYED, 0, 6, 5,
                           NOT_PLAYED, NOT_PLAYED, 9, NOT_PLAYED, NOT_PLAYED, NOT_PLAYED, 20, 33, NOT_PLAYED, 16, 17};

int s3m_period(const ModVoice& v, int note) {
  return PeriodsS3M[Clamp(v.finetune, 0, 15)][Clamp(note, 0, MOD_NOTES - 1)];
}

void note_start(Mod* song, ModVoice& v, const ModCell& c, int effect) {
  const bool porta = effect == TONE_PORTA || effect == TONE_PORTA_SLIDE;
  int note = c.note;
  if (note > MOD_NOTES - 1) {
    note = -1;
    v.noteCutTick = 0;
  }
  if (note < 0 && c.sample == 0) {
    if (effect == TONE_PORTA && c.param) v.portaSpeed = c.param;
    if (effect == TONE_PORTA_SLIDE && c.param) v.volumeSlide = SlideStep(c.param);
    return;
  }
  if (c.sample) v.sample = c.sample;
  if (!porta && patterndelay == 0) v.position = 0;
  v.vibratoDepth = v.vibratoSpeed = v.vibratoPosition = 0;
  const Sample& s = song->samples[v.sample];
  if (c.sample && effect != TONE_PORTA_SLIDE && effect != VIBRATO_SLIDE && patterndelay == 0) v.volume = s.volume;
  if (v.sample <= 0) return;
  v.finetune = s.finetune + 8;
  if (note >= 0) v.note = note;
  if (porta) {
    v.portaTarget = s3m_period(v, v.note);
    if (effect == TONE_PORTA && c.param) v.portaSpeed = c.param;
    if (effect == TONE_PORTA_SLIDE && c.param) v.volumeSlide = SlideStep(c.param);
  } else {
    v.period = s3m_period(v, v.note);
  }
}

// Fxy / FFy / FEy and their E mirror: one of the three steps is kept.
void porta_steps(int xy, int* normal, int* fine, int* extra, ModVoice& v) {
  if (xy == 0) return;
  const int x = xy >> 4, y = xy & 15;
  if (x == 15 && y) {
    *fine = y, *normal = *extra = 0;
  } else if (x == 14 && y) {
    *extra = y, *normal = *fine = 0;
    v.extraFineCount = 0;
  } else if (x < 14) {
    *normal = xy, *fine = *extra = 0;
  }
}

void row_effects(Mod* song, int c, ModVoice& v, const ModCell& cell, int effect) {
  const int xy = cell.param, x = xy >> 4, y = xy & 15;
  switch (effect) {
    case ARPEGGIO: v.arpeggioStep = 0, v.arpeggioX = x, v.arpeggioY = y; break;
    case VIBRATO:
      if (y) v.vibratoDepth = y;
      if (x) v.vibratoSpeed = x;
      break;
    case VIBRATO_SLIDE: if (xy) v.volumeSlide = SlideStep(xy); break;
    case SAMPLE_OFFSET: v.position = float(xy * 256); break;
    case SPEED: if (xy > 0) Voices[0].speed = xy; break;
    case TEMPO: if (xy >= 32) SetTempo(xy); break;
    case GLOBAL_VOLUME: song->globalVolume = std::min(xy, 64); break;
    case GLOBAL_SLIDE: if (xy) song->globalVolumeSlide = x ? x : -y; break;
    case PORTA_UP: porta_steps(xy, &v.portaUpSpeed, &v.finePortaUp, &v.extraFinePortaUp, v); break;
    case PORTA_DOWN: porta_steps(xy, &v.portaDownSpeed, &v.finePortaDown, &v.extraFinePortaDown, v); break;
    case SPECIAL:
      if (x == 8) pan[c] = float(y) / 15.0f;
      else if (x == 12) v.noteCutTick = y;
      else if (x == 14 && patterndelay == 0) patterndelay = y + 1;
      break;
    default: break;
  }
}

// The D steps of xy, set at every tick of the row.
void volume_slide_steps(ModVoice& v, int xy) {
  if (xy == 0) return;
  const int x = xy >> 4, y = xy & 15;
  if (x == 15 && y) {
    v.fineVolumeSlide = -y, v.volumeSlide = 0;
  } else if (y == 15 && x) {
    v.fineVolumeSlide = x, v.volumeSlide = 0;
  } else if (y == 0) {
    v.volumeSlide = x;
  } else if (x == 0) {
    v.volumeSlide = -y;
  } else {
    v.volumeSlide = 0;
  }
}

bool fine_form(int xy) {
  const int x = xy >> 4, y = xy & 15;
  return (x == 15 && y) || (y == 15 && x);
}

void slide_period(ModVoice& v, int direction, int normal, int fine, int extra) {
  int delta = 0;
  if (ticks > 0) delta += 2 * normal;
  if (ticks == 0) delta += fine;
  if (v.extraFineCount % 4 == 0) delta += extra;
  v.extraFineCount++;
  v.period = direction < 0 ? std::max(v.period - delta, S3M_PERIOD_MIN) : std::min(v.period + delta, S3M_PERIOD_MAX);
}

void tick_effects(Mod* song, ModVoice& v, const ModCell& cell, int effect) {
  const bool later = ticks > 0;
  switch (effect) {
    case ARPEGGIO:
      if (cell.param) {
        const int k = v.note + (v.arpeggioStep == 1 ? v.arpeggioX : v.arpeggioStep == 2 ? v.arpeggioY : 0);
        v.period = s3m_period(v, k);
        v.arpeggioStep = (v.arpeggioStep + 1) % 3;
      }
      break;
    case PORTA_UP: slide_period(v, -1, v.portaUpSpeed, v.finePortaUp, v.extraFinePortaUp); break;
    case PORTA_DOWN: slide_period(v, 1, v.portaDownSpeed, v.finePortaDown, v.extraFinePortaDown); break;
    case TONE_PORTA:
    case TONE_PORTA_SLIDE:
      if (later) TonePorta(v, 2 * v.portaSpeed);
      if (later && effect == TONE_PORTA_SLIDE) v.volume += v.volumeSlide;
      break;
    case GLOBAL_SLIDE:
      if (later) song->globalVolume = Clamp(song->globalVolume + song->globalVolumeSlide, 0, 64);
      break;
    default: break;
  }
  v.outPeriod = v.period;
  if (effect == VIBRATO || effect == VIBRATO_SLIDE) {
    v.outPeriod = v.period + 2 * ((Wave(v.vibratoPosition) * v.vibratoDepth) / 256);
    v.vibratoPosition += v.vibratoSpeed;
    if (later && effect == VIBRATO_SLIDE) v.volume += v.volumeSlide;
  }
}

}  // namespace

int cnveff(int letter) { return letter >= 0 && letter < 24 ? CODES[letter] : NOT_PLAYED; }

void PlayingTickS3M(Mod* song) {
  NVoices = song->nbChannels;
  Row row;
  if (!FetchRow(song, &row)) return SilentTick(song);
  const int channels = std::min<int>(song->nbChannels, MOD_MAX_CHANNELS);
  if (ticks == 0)
    for (int c = 0; c < channels; c++) {
      Voices[c].noteCutTick = -1;
      Voices[c].noteDelayTick = 0;
    }
  TickVoices voiced;
  for (int c = 0; c < channels; c++) {
    ModVoice& v = Voices[c];
    const ModCell& cell = *row.cell[c];
    const int effect = cnveff(cell.effect);
    if (ticks == 0) {
      note_start(song, v, cell, effect);
      row_effects(song, c, v, cell, effect);
    }
    const bool delay = effect == SPECIAL && (cell.param >> 4) == 13;
    const bool waiting = NoteDelay(v, delay, cell.param & 15);
    if (cell.volume != NO_VOLUME && v.period != 0) v.volume = cell.volume;
    tick_effects(song, v, cell, effect);
    if (effect == VOLUME_SLIDE) {
      volume_slide_steps(v, cell.param);
      if (ticks == 0 && fine_form(cell.param)) v.volume += v.fineVolumeSlide;
      v.volume += v.volumeSlide;
    }
    v.volume = Clamp(v.volume, 0, 63);
    if (ticks == v.noteCutTick) v.volume = 0;
    if (waiting) {
      RenderSilence(c);
      continue;
    }
    VoiceSound s;
    s.sample = v.sample > 0 ? &song->samples[v.sample] : nullptr;
    s.rate = v.outPeriod > 0 ? 7159090.5f / float(v.outPeriod) : 0.0f;
    const int level = Clamp(int(float(v.volume) * MASTERVOLUME), 0, 63);
    s.amplitude = float(level) * float(song->globalVolume) / 4096.0f;
    s.left = pan[c];
    s.loop = s.sample && s.sample->loopLength > 0 ? 1 : 0;
    voiced.Add(c, s);
  }
  voiced.Render();
  // The row advance reads the cells' own letters: B jumps, C breaks.
  if (AdvanceRow(song, row, 63, LETTER_B, LETTER_C) == RowEnd::BREAK) {
    const int o = pattern;
    if (o < song->songLength && (song->orders[o] < 0 || song->orders[o] >= song->nbPatterns)) {
      pattern = 0;
      new_song = 1;
    }
  }
  base += LEN_TICK;
}
