// The script built-ins of sound: starting and stopping sound, numbered
// sound effects, positioned sounds, Ogg music and the composed sounds.
#include "sound/builtins/sound_builtins.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/bytereader.h"
#include "foundation/checked.h"
#include "script/runtime/registry.h"
#include "script/runtime/script_paths.h"
#include "script/runtime/builtin_kit.h"
#include "script/runtime/warpfile.h"
#include "scene/scene_run.h"
#include "sound/compose.h"
#include "sound/ogg_stream.h"
#include "sound/sound.h"
#include "sound/sound3d.h"
#include "sound/sound_files.h"

int32_t PLAY_OGG = 0;
void (*sound_start_music)() = nullptr;
void (*sound_stop_music)() = nullptr;

bool FindSoundFile(const char* name, SoundFile* f) {
  f->data = nullptr;
  f->size = 0;
  f->path[0] = 0;
  if (!name || !*name) return false;
  if (ScriptPackageFind(name, &f->data, &f->size)) return true;
  if (!ScriptResolvePath(f->path, sizeof f->path, SCENE_FOLDER_PREFIX, name)) return false;
  FILE* probe = std::fopen(f->path, "rb");
  if (!probe) return false;
  std::fclose(probe);
  return true;
}

bool ReadSoundFile(const char* name, std::vector<uint8_t>* bytes, SoundFile* f) {
  if (!FindSoundFile(name, f)) return false;
  if (f->data) {
    bytes->assign(f->data, f->data + f->size);
    return true;
  }
  return qor::read_whole_file(f->path, *bytes, SOUND_MAX_FILE);
}

namespace {

constexpr int32_t FAILED = -1;
constexpr int32_t DONE = 0;

// The sound at the number of the first argument, when sound is started.
SOUNDBUFFER* started_sound(const Variable& v) { return TAGSOUND ? ScriptSound(v.value_int) : nullptr; }

void free_script_sound(int n) {
  SOUNDBUFFER* s = ScriptSound(n);
  if (!s) return;
  if (s->IsPlaying()) s->Stop();
  s->Free();
  Sound[n] = nullptr;
}

// Stops the music and frees every script sound (killSound without closing
// the device).
void ClearAllSounds() {
  if (PLAY_OGG) {
    OGG_Stop();
    PLAY_OGG = 0;
  }
  for (int i = 0; i < SCRIPT_SOUNDS; i++) free_script_sound(i);
}

int32_t script_init_sound(Variable*) {
  if (!TAGSOUND) {
    InitSound();
    if (sound_start_music) sound_start_music();
    TAGSOUND = 1;
  }
  return TAGSOUND;
}

int32_t script_kill_sound(Variable*) {
  if (TAGSOUND) {
    ClearAllSounds();
    if (sound_stop_music) sound_stop_music();
    Reset3DSounds();
    DeInitSound();
  }
  TAGSOUND = 0;
  return DONE;
}

int32_t script_load_sound(Variable* v) {
  const int n = v[0].value_int;
  SoundFile f;
  if (!TAGSOUND || !qor::in_range(n, SCRIPT_SOUNDS) || !FindSoundFile(v[1].text, &f)) return DONE;
  SOUNDBUFFER* s = f.data ? LoadSndMem(reinterpret_cast<const char*>(f.data), f.size) : LoadSnd(f.path);
  // A sound already at n keeps its slot (and plays on) until killSound.
  if (s) Sound[n] = s;
  return DONE;
}

int32_t script_free_sound(Variable* v) {
  if (TAGSOUND) free_script_sound(v[0].value_int);
  return DONE;
}

int32_t script_free_all_sounds(Variable*) {
  if (TAGSOUND)
    for (int i = 0; i < SCRIPT_SOUNDS; i++) free_script_sound(i);
  return DONE;
}

int32_t script_play_sound(Variable* v) {
  if (SOUNDBUFFER* s = started_sound(v[0])) s->Play(v[1].value_int);
  return DONE;
}

int32_t script_is_playing_sound(Variable* v) {
  SOUNDBUFFER* s = started_sound(v[0]);
  return s && s->IsPlaying() ? 1 : 0;
}

int32_t script_stop_sound(Variable* v) {
  SOUNDBUFFER* s = started_sound(v[0]);
  if (s && s->IsPlaying()) s->Stop();
  return DONE;
}

int32_t script_set_volume_sound(Variable* v) {
  if (SOUNDBUFFER* s = started_sound(v[0])) s->SetVolume(v[1].value_float);
  return DONE;
}

int32_t script_set_pan_sound(Variable* v) {
  if (SOUNDBUFFER* s = started_sound(v[0])) s->SetPan(v[1].value_float);
  return DONE;
}

int32_t script_set_3dsound(Variable* v) {
  const float* p = builtins::VectorArg(v[1]);
  if (p) Add3DSound(v[0].value_int, CVector{p[0], p[1], p[2]}, v[2].value_float);
  return DONE;
}

int32_t script_load_ogg(Variable* v) {
  SoundFile f;
  if (!TAGSOUND || !FindSoundFile(v[0].text, &f)) return DONE;
  // The message of a refused start (music already playing) is dropped.
  if (f.data) OGG_PlayMem(reinterpret_cast<const char*>(f.data), f.size, v[1].value_int);
  else OGG_Play(f.path, v[1].value_int);
  PLAY_OGG = 1;
  return DONE;
}

int32_t script_stop_ogg(Variable*) {
  if (PLAY_OGG && TAGSOUND) OGG_Stop();
  PLAY_OGG = 0;
  return DONE;
}

int32_t script_volume_ogg(Variable* v) {
  if (PLAY_OGG && TAGSOUND) OGG_SetVolume(v[0].value_float);
  return DONE;
}

// ---- composed sounds ----

int32_t script_load_wav_memory(Variable* v) {
  ComposRow* row = ComposAt(v[0].value_int);
  std::vector<uint8_t> bytes;
  SoundFile f;
  MonoPcm pcm;
  if (!row || !ReadSoundFile(v[1].text, &bytes, &f)) return FAILED;
  if (!DecodeWavMono(bytes.data(), bytes.size(), &pcm)) return FAILED;
  short* rescaled = snd_rescale(pcm.samples.data(), static_cast<int>(pcm.samples.size()), pcm.rate);
  row->samples.assign(rescaled, rescaled + (rescaled ? snd_size_after_rescale : 0));
  std::free(rescaled);
  row->rate = pcm.rate;
  if (v[2].value_int) TagSilences(row);
  return static_cast<int32_t>(pcm.samples.size());
}

int32_t script_free_wav_memory(Variable* v) {
  if (ComposRow* row = ComposAt(v[0].value_int)) {
    row->samples.clear();
    row->samples.shrink_to_fit();
    row->last = -1;
  }
  return DONE;
}

int32_t script_set_silence_plages(Variable* v) {
  SILENT_SEUIL = v[0].value_float;
  SILENT_PLAGE = v[1].value_float;
  return DONE;
}

int32_t script_set_silence_plages_interval(Variable* v) {
  ComposRow* row = ComposAt(v[0].value_int);
  const int tag = v[1].value_int;
  if (!row || !qor::in_range(tag, COMPOS_RANGES)) return FAILED;
  row->ranges[tag][0] = v[2].value_int;
  row->ranges[tag][1] = v[3].value_int;
  row->last = tag;
  return DONE;
}

int32_t script_get_num_plages(Variable* v) {
  const ComposRow* row = ComposAt(v[0].value_int);
  return row ? row->last : FAILED;
}

int32_t compose(Variable* v, const float* mul) {
  const int n = v[0].value_int;
  const ComposRow* row = ComposAt(v[1].value_int);
  Variable* list = qor::rt::find_var(function_in_execution, v[3].text);
  if (!row || !qor::in_range(n, SCRIPT_SOUNDS) || !list || list->type != VAR_INT_ARRAY || !list->data_int)
    return FAILED;
  std::vector<int16_t> samples;
  if (!ComposeSamples(*row, list->data_int, qor::rt::array_elements(*list), v[2].value_int, &samples)) return FAILED;
  if (mul) ScaleSamples(&samples, *mul);
  SOUNDBUFFER* s = NewSound(0);
  if (!s) return FAILED;
  s->Fill(reinterpret_cast<const unsigned short*>(samples.data()), static_cast<int>(samples.size() * 2),
          SOUND_OUTPUT_RATE);
  Sound[n] = s;
  return DONE;
}

int32_t script_compose_sound(Variable* v) { return compose(v, nullptr); }
int32_t script_compose_sound_factor(Variable* v) { return compose(v, &v[4].value_float); }

// ---- the script's run ----

void on_script_start() {
  Reset3DSounds();
  std::memset(Sound, 0, sizeof Sound);
}

using Row = qor::registry::BuiltinRow<IntCallback>;

using qor::registry_rows::as_int;

constexpr Row kRows[] = {
    {"initSound", as_int<script_init_sound>},
    {"killSound", as_int<script_kill_sound>},
    {"loadSound", as_int<script_load_sound>},
    {"freeSound", as_int<script_free_sound>},
    {"freeAllSounds", as_int<script_free_all_sounds>},
    {"playSound", as_int<script_play_sound>},
    {"isPlayingSound", as_int<script_is_playing_sound>},
    {"stopSound", as_int<script_stop_sound>},
    {"setVolumeSound", as_int<script_set_volume_sound>},
    {"setPanSound", as_int<script_set_pan_sound>},
    {"set3DSound", as_int<script_set_3dsound>},
    {"loadOGG", as_int<script_load_ogg>},
    {"stopOGG", as_int<script_stop_ogg>},
    {"volumeOGG", as_int<script_volume_ogg>},
    {"loadWavMemory", as_int<script_load_wav_memory>},
    {"freeWavMemory", as_int<script_free_wav_memory>},
    {"setSilencePlages", as_int<script_set_silence_plages>},
    {"setSilencePlagesInterval", as_int<script_set_silence_plages_interval>},
    {"getNumPlages", as_int<script_get_num_plages>},
    {"composeSound", as_int<script_compose_sound>},
    {"composeSoundFactor", as_int<script_compose_sound_factor>},
};

}  // namespace

int SoundBuiltinsInstall() {
  int bound = 0;
  bound += qor::registry::bind_builtins(kRows);
  script_sound_hooks.start = on_script_start;
  script_sound_hooks.after_loop = [] { Process3DSounds(Camera, MVIEW); };
  script_sound_hooks.stop = Reset3DSounds;
  return bound;
}

void SoundShutdown() {
  OGG_Stop();
  PLAY_OGG = 0;
  if (sound_stop_music) sound_stop_music();
  Reset3DSounds();
  DeInitSound();
  TAGSOUND = 0;
}
