#pragma once
// What the three tick players share: the row fetch with its marker skip,
// the voice rendering, the row advance and the small effect helpers.
#include "sound/tracker/player.h"

namespace tracker {

// The cells of the row that plays, one per channel (an empty cell where the
// format keeps none).
struct Row {
  const ModCell* cell[MOD_MAX_CHANNELS];
  int rows = 0;  // of the pattern that plays
};

// Moves `pattern` past order entries that name no pattern, wrapping at the
// song's end with new_song set; one pass at most, so a song whose orders
// name no pattern gives null (a silent tick) instead of looping for ever.
ModPattern* PlayablePattern(Mod* song);
// The cells of row `raw` of the pattern; a row past the pattern's end (a
// shorter XM pattern after a break) moves on to the next pattern.
bool FetchRow(Mod* song, Row* row);

// One tick of silence for every channel (no playable pattern).
void SilentTick(Mod* song);

// How a voice sounds for this tick.
struct VoiceSound {
  const Sample* sample = nullptr;
  float rate = 0;          // Hz
  float amplitude = 0;     // 0..1
  float left = 0.5f;       // share of the left output
  int loop = 0;            // 0 none, 1 forward, 2 ping-pong
};
// Renders LEN_TICK frames of channel c into its buffer at `base`: silence
// when the sound has no data; a sample without a loop stops the voice at
// its end (period 0).
void RenderVoice(int c, const VoiceSound& s);
// The same for count channels at once, each as RenderVoice would: the
// voices' walks run side by side, so a tick renders its voices together.
void RenderVoices(const int* channels, const VoiceSound* sounds, int count);
// Whether the renderer takes eight frames at once where the processor can
// (the same output; tests turn it off to check the four-frame blocks).
extern bool VoiceWideBlocks;
// The sounding voices of a tick, gathered while its channels are played and
// rendered together at the end.
struct TickVoices {
  int channel[MOD_MAX_CHANNELS];
  VoiceSound sound[MOD_MAX_CHANNELS];
  int count = 0;
  void Add(int c, const VoiceSound& s) {
    channel[count] = c;
    sound[count++] = s;
  }
  void Render() const { RenderVoices(channel, sound, count); }
};
void RenderSilence(int c);

// After the channels of a tick: ticks, pattern delay, jump, break and the
// pattern's end. jump and brk are the effect codes of the format.
enum class RowEnd { NONE, NEXT, JUMP, BREAK };
RowEnd AdvanceRow(Mod* song, const Row& row, int last_row, int jump, int brk);
// How the MOD and XM tick effects move a period: the step per speed unit,
// the vibrato's divisor, the portamentos' limits, whether an arpeggio
// leaves its note in the period, and the period of a note.
struct PeriodScale {
  int step, vibrato_divisor, lowest, highest;
  bool arpeggio_keeps;
  int32_t (*period)(const ModVoice& v, int note);
};
// The tick effects MOD and XM share (0 to 7, 10, 12); the sounded period
// goes to outPeriod, the tremolo offset is the answer.
int TickEffects(ModVoice& v, const ModCell& c, const PeriodScale& scale);
// Moves the voice's period toward its portamento target by step.
void TonePorta(ModVoice& v, int step);

// The slide step of xy: x, -y, or 0 when both or neither are set.
int SlideStep(int xy);
// The vibrato and tremolo wave: the signed 32-entry sine at position p.
int Wave(int p);
// A note delay on the voice's row (delay set): the voice saved and muted at
// tick 0, back at tick y; true while it waits.
bool NoteDelay(ModVoice& v, bool delay, int y);
// The pattern loop at tick 0 (MOD and XM E6y); true when it jumped back, the
// row then being fetched again.
bool PatternLoop(int y);
// The first tick of a row in MOD and XM songs: voice resets and pattern loops.
void StartRow(Mod* song, Row* row, int channels);

int Clamp(int v, int lo, int hi);

}  // namespace tracker
