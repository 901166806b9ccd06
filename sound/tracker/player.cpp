// The tick skeleton shared by the three formats, the voice rendering and the
// MOD tick player.
#include <algorithm>
#include <cmath>
#include <cstring>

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
  TickVoices voiced;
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
    voiced.Add(c, s);
  }
  voiced.Render();
  AdvanceRow(song, row, 63, POSITION_JUMP, PATTERN_BREAK);
  base += LEN_TICK;
}
