// The music built-ins. The player state belongs to the mixer thread: these
// post single controls (SetMod, SetPlayerVolume ...), read the atomic
// position, and read the current song's cells under ModPlayerLock.
#include "sound/builtins/music_builtins.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/checked.h"
#include "scene/scene_run.h"
#include "script/compiler/fault.h"
#include "script/runtime/registry.h"
#include "script/runtime/script_globals.h"
#include "script/runtime/builtin_kit.h"
#include "sound/ogg_stream.h"
#include "sound/sound.h"
#include "sound/builtins/sound_builtins.h"
#include "sound/tracker/mixer.h"
#include "sound/tracker/player.h"
#include "sound/tracker/song.h"

int32_t TAG_MODPLAYER = 0;
int32_t MUSIC[SCRIPT_MUSICS] = {};
float stats_sat = 0.0f;
GoldSynchroState gold;

namespace {

constexpr int32_t FAILED = -1;
constexpr int32_t DONE = 0;
constexpr int MAX_RENDER_SECONDS = 600;
constexpr int SAMPLE_NAME = 22;

// ---- the player and the song list ----

int32_t init_music_player(Variable*) {
  if (!TAG_MODPLAYER) {
    InitModPlayer();
    TAG_MODPLAYER = 1;
    SetPlayerParam(1);
    SetPlayerVolume(4);
    LINEAR_FILTERING = 0;
  }
  return DONE;
}

// Also the shutdown's stop: the mixer thread is joined even when the
// player was started some other way than initMusicPlayer.
void stop_music_player() {
  if (TAG_MODPLAYER || ModPlayerStarted()) FreeModPlayer();
  TAG_MODPLAYER = 0;
}

int32_t kill_music_player(Variable*) {
  stop_music_player();
  return DONE;
}

int32_t load_music(Variable* v) {
  const int n = v[0].value_int;
  SoundFile f;
  if (!qor::in_range(n, SCRIPT_MUSICS)) return FAILED;
  if (!FindSoundFile(v[1].text, &f)) return DONE;
  const int index = f.data ? AddMusicMem(reinterpret_cast<const char*>(f.data), f.size) : AddMusic(f.path);
  if (index < 0) return FAILED;
  MUSIC[n] = index;
  return DONE;
}

int32_t play_music(Variable* v) {
  const int n = v[0].value_int;
  if (!qor::in_range(n, SCRIPT_MUSICS)) return FAILED;
  SetMod(MUSIC[n]);
  return DONE;
}

int32_t set_music_volume(Variable* v) {
  SetPlayerVolumeAt(v[0].value_float);
  SetPlayerVolume(4);
  return DONE;
}

// Renders seconds of the module into sound n, mixed down to mono.
int32_t render_into_sound(Variable* v, bool whole) {
  const int n = v[0].value_int, seconds = v[3].value_int;
  if (!TAGSOUND || !qor::in_range(n, SCRIPT_SOUNDS) || seconds < 0 || seconds > MAX_RENDER_SECONDS) return FAILED;
  std::vector<int16_t> stereo(size_t(seconds) * OUTPUT_RATE * 2);
  std::vector<uint8_t> bytes;
  SoundFile f;
  int frames = 0;
  if (seconds > 0 && ReadSoundFile(v[1].text, &bytes, &f))
    frames = GenerateSoundFromBuffer(reinterpret_cast<const char*>(bytes.data()), int32_t(bytes.size()),
                                     v[2].value_int, stereo.data(), seconds, whole);
  SOUNDBUFFER* s = NewSound(0);
  if (!s) return FAILED;
  std::vector<int16_t> mono(static_cast<size_t>(frames));
  for (int i = 0; i < frames; i++) mono[size_t(i)] = int16_t((stereo[2 * size_t(i)] + stereo[2 * size_t(i) + 1]) / 2);
  s->Fill(reinterpret_cast<const unsigned short*>(mono.data()), frames * 2, OUTPUT_RATE);
  Sound[n] = s;
  return DONE;
}

int32_t create_sample_music(Variable* v) { return render_into_sound(v, false); }
int32_t create_sample_music_interval(Variable* v) { return render_into_sound(v, true); }

int32_t create_sound(Variable* v) {
  const int n = v[0].value_int, len = v[2].value_int;
  Variable* text = qor::rt::find_text_var(function_in_execution, v[1].text);
  if (!text || !qor::in_range(n, SCRIPT_SOUNDS) || len < 0) return FAILED;
  // The samples are the text's bytes, never more than its storage holds.
  const int bytes = std::min(len, qor::rt::text_capacity(*text)) & ~1;
  SOUNDBUFFER* s = NewSound(0);
  if (!s) return FAILED;
  std::vector<unsigned short> samples(static_cast<size_t>(bytes / 2));
  if (bytes > 0) std::memcpy(samples.data(), text->text, size_t(bytes));
  s->Fill(samples.data(), bytes, OUTPUT_RATE);
  Sound[n] = s;
  return DONE;
}

// ---- the current song ----

int32_t number_samples(Variable*) {
  std::lock_guard<std::mutex> hold(ModPlayerLock);
  if (!SONG) return 0;
  return SONG->isXM ? SONG->nbInstruments : 31;
}

int32_t sample_string(Variable* v) {
  const int ns = v[0].value_int;
  qor::rt::TextOut out = qor::rt::text_out(v[1]);
  std::lock_guard<std::mutex> hold(ModPlayerLock);
  if (!SONG || !out.ok()) return FAILED;
  const char* name = nullptr;
  if (SONG->isXM && qor::in_range(ns, MOD_MAX_INSTRUMENTS)) name = SONG->instruments[ns].name;
  else if (!SONG->isXM && qor::in_range(ns, MOD_MAX_SAMPLES)) name = SONG->samples[ns].name;
  if (!name) return FAILED;
  // 22 characters and their end, cut at the text's capacity.
  char copy[SAMPLE_NAME + 1] = {};
  std::memcpy(copy, name, SAMPLE_NAME);
  qor::rt::set_text(out, copy, std::strlen(copy));
  return DONE;
}

int32_t music_pattern(Variable*) { return pattern; }
int32_t music_row(Variable*) { return raw; }
int32_t music_voices(Variable*) { return NVoices; }

// The cell of channel voice at row of order position p, or null.
const ModCell* cell_at(const Variable* v) {
  const int voice = v[0].value_int, p = v[1].value_int, row = v[2].value_int;
  if (!SONG || !qor::in_range(voice, std::min(SONG->nbChannels, MOD_MAX_CHANNELS)) ||
      !qor::in_range(p, SONG->songLength))
    return nullptr;
  const int number = SONG->orders[p];
  if (!qor::in_range(number, SONG->nbPatterns)) return nullptr;
  const ModPattern& pat = SONG->patterns[number];
  if (!pat.channels[voice] || !qor::in_range(row, pat.rows)) return nullptr;
  return &pat.channels[voice][row];
}

template <int32_t (*Field)(const ModCell&)>
int32_t cell_query(Variable* v) {
  std::lock_guard<std::mutex> hold(ModPlayerLock);
  const ModCell* c = cell_at(v);
  return c ? Field(*c) : FAILED;
}

int32_t cell_sample(const ModCell& c) { return c.sample; }
int32_t cell_note(const ModCell& c) { return c.note; }
int32_t cell_period(const ModCell& c) { return c.period; }
int32_t cell_effect(const ModCell& c) { return c.effect; }
int32_t cell_param(const ModCell& c) { return c.param; }
int32_t cell_volume(const ModCell& c) { return c.volume; }

// ---- beat following ----

int32_t gold_params(Variable* v) {
  gold.base_seuil1 = v[0].value_int;
  gold.base_seuil2 = v[1].value_int;
  return DONE;
}

// One bounded walk of decal by its step: at a bound it stops and turns.
void walk(int32_t* decal, int32_t* step, bool near, int32_t bound) {
  if (!near) {
    *step = -*step;
    return;
  }
  *decal += *step;
  if (*decal < 0) *decal = 0, *step = -*step;
  if (*decal > bound) *decal = bound, *step = -*step;
}

}  // namespace

void GoldSynchro() {
  GoldSynchroState& g = gold;
  const float dt = LEVELEDIT_TIME_DT;
  const float r = nstats > 0 ? stats_sat / nstats : 0.0f;
  const float k = r < 0.01f ? 0.03f : 3.0f * r;
  const float m = k > 1.5f ? 131072.0f : 65536.0f * k + 32768.0f;
  const int32_t d = std::max<int32_t>(int32_t(m), 1);
  g.seuil1 = g.base_seuil1;
  g.seuil2 = g.base_seuil2;
  g.left = int32_t(100.0f - float(ValueLeft.load() * 1000) * (1.0f / float(d)));
  g.right = int32_t(100.0f - float(ValueRight.load() * 1000) * (1.0f / float(d)));
  g.value = (g.left + g.right) / 2;
  g.avalue = (g.aleft + g.aright) / 2;
  g.avalue2 = g.aleft;
  g.avalue2a = g.aright;
  const int32_t s = g.average + g.value;
  g.average = s / 2;
  if (s < -1) {
    g.value = 100 - g.value;
    g.avalue = 100 - g.avalue;
  }
  walk(&g.decal, &g.incdecal, std::abs(g.value - g.avalue) < g.seuil1, 5000);
  walk(&g.decal2, &g.incdecal2, std::abs(g.value - g.avalue2) < g.seuil1, 341);
  g.aleft = g.left;
  g.aright = g.right;
  if ((0.75f * nstats < stats_sat && stats_sat < 0.85f * nstats) || stats_sat > 0.995f * nstats) {
    g.fade_cyl = std::min(g.fade_cyl + 0.075f * dt, 1.0f);
  } else if (g.fade_cyl > 0) {
    g.fade_cyl -= 0.075f * dt;
  }
  g.beat = 0;
  if (std::abs(g.value - g.avalue2) > g.seuil2 || std::abs(g.value - g.avalue2a) > g.seuil2) {
    g.incang = -g.incang;
    g.pos = (g.pos + 1) % 9;
    stats_sat += dt;
    g.beat = 1;
  }
  g.ang += dt * g.incang;
}

namespace {

int32_t gold_synchro(Variable*) {
  GoldSynchro();
  return DONE;
}

int32_t gold_cord1(Variable*) { return gold.decal > 0 ? 1 : 0; }
int32_t gold_cord2(Variable*) { return gold.decal2 > 0 ? 1 : 0; }
int32_t gold_cord3(Variable*) { return std::abs(gold.value - gold.avalue2) > gold.seuil2 ? 1 : 0; }
int32_t gold_cord4(Variable*) {
  const int32_t d = std::abs(gold.value - gold.avalue2);
  return gold.seuil1 < d && d < gold.seuil2 ? 1 : 0;
}
int32_t gold_cord5(Variable*) { return gold.fade_cyl > 0.1f ? 1 : 0; }
int32_t gold_beat(Variable*) { return gold.beat; }
int32_t gold_beat_time(Variable*) { return gold.pos; }
float gold_osc(Variable*) { return gold.ang; }

// ---- binding ----

void (*previous_start)() = nullptr;

void on_script_start() {
  if (previous_start) previous_start();
  stats_sat = 0;
}

using Row = qor::registry::BuiltinRow<IntCallback>;

using qor::registry_rows::as_int;

constexpr Row kRows[] = {
    {"initMusicPlayer", as_int<init_music_player>},
    {"killMusicPlayer", as_int<kill_music_player>},
    {"loadMusic", as_int<load_music>},
    {"playMusic", as_int<play_music>},
    {"setMusicVolume", as_int<set_music_volume>},
    {"createSampleMusic", as_int<create_sample_music>},
    {"createSampleMusicInterval", as_int<create_sample_music_interval>},
    {"createSound", as_int<create_sound>},
    {"getMusicNumberSamples", as_int<number_samples>},
    {"getMusicSampleString", as_int<sample_string>},
    {"getMusicPattern", as_int<music_pattern>},
    {"getTrackPattern", as_int<music_pattern>},
    {"getMusicRow", as_int<music_row>},
    {"getTrackRow", as_int<music_row>},
    {"getMusicVoices", as_int<music_voices>},
    {"getMusicSampleAt", as_int<cell_query<cell_sample>>},
    {"getMusicNoteAt", as_int<cell_query<cell_note>>},
    {"getMusicNotePeriodAt", as_int<cell_query<cell_period>>},
    {"getMusicEffectAt", as_int<cell_query<cell_effect>>},
    {"getMusicEffectParamAt", as_int<cell_query<cell_param>>},
    {"getMusicVolumAt", as_int<cell_query<cell_volume>>},
    {"goldSynchroParams", as_int<gold_params>},
    {"goldSynchro", as_int<gold_synchro>},
    {"goldSynchroCord1", as_int<gold_cord1>},
    {"goldSynchroCord2", as_int<gold_cord2>},
    {"goldSynchroCord3", as_int<gold_cord3>},
    {"goldSynchroCord4", as_int<gold_cord4>},
    {"goldSynchroCord5", as_int<gold_cord5>},
    {"goldSynchroBeat", as_int<gold_beat>},
    {"goldSynchroBeatTime", as_int<gold_beat_time>},
};

}  // namespace

void ResetGoldSynchro() {
  gold = GoldSynchroState{};
  gold.base_seuil1 = 10;
  gold.base_seuil2 = 40;
  gold.average = 10;
  gold.incdecal = gold.incdecal2 = 5;
  gold.incang = 0.03f;
}

int MusicBuiltinsInstall() {
  ResetGoldSynchro();
  int bound = 0;
  bound += qor::registry::bind_builtins(kRows);
  bound += qor::registry::bind_builtin("goldSynchroOsc", qor::registry_rows::as_float<gold_osc>) ? 1 : 0;
  sound_start_music = InitMods;
  sound_stop_music = stop_music_player;
  if (script_sound_hooks.start != on_script_start) {
    previous_start = script_sound_hooks.start;
    script_sound_hooks.start = on_script_start;
  }
  return bound;
}
