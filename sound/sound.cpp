// The device, the slot table and the sound records.
#include "sound/sound.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/checked.h"

int32_t SoundSlotInUse[SOUND_SLOTS];
SOUNDBUFFER* SoundSlotTable[SOUND_SLOTS];
ALCdevice* device = nullptr;
ALCcontext* context = nullptr;
int32_t CONTROL_MAIN_SOUND = 0;
SOUNDBUFFER* Sound[SCRIPT_SOUNDS];
int32_t TAGSOUND = 0;
SoundDeviceHooks sound_device_hooks;

int InitSound() {
  std::memset(SoundSlotInUse, 0, sizeof SoundSlotInUse);
  if (!device) device = sound_device_hooks.open ? sound_device_hooks.open() : alcOpenDevice(nullptr);
  if (device && !context) context = alcCreateContext(device, sound_device_hooks.attributes);
  if (context) alcMakeContextCurrent(context);
  CONTROL_MAIN_SOUND = 1;
  return 1;
}

void DeInitSound() {
  for (int i = 0; i < SOUND_SLOTS; i++)
    if (SoundSlotInUse[i] == 1 && SoundSlotTable[i]) SoundSlotTable[i]->Free();
  alcMakeContextCurrent(nullptr);
  if (context) alcDestroyContext(context);
  if (device) alcCloseDevice(device);
  context = nullptr;
  device = nullptr;
}

SOUNDBUFFER* NewSound(int) {
  for (int i = 0; i < SOUND_SLOTS; i++) {
    if (SoundSlotInUse[i] == 1) continue;
    // A slot whose flag InitSound cleared may still hold a record of an
    // earlier device: it goes before the slot is reused.
    delete SoundSlotTable[i];
    SOUNDBUFFER* s = new SOUNDBUFFER;
    SoundSlotTable[i] = s;
    SoundSlotInUse[i] = 1;
    s->slot = i;
    alGenSources(1, &s->source);
    alSourcef(s->source, AL_GAIN, 1.0f);
    return s;
  }
  return nullptr;
}

void SOUNDBUFFER::Fill(const unsigned short* samples, int size, int frequency) {
  if (buffer) {
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
    alDeleteBuffers(1, &buffer);
    buffer = 0;
  }
  alGenBuffers(1, &buffer);
  alBufferData(buffer, AL_FORMAT_MONO16, samples, std::max(size, 0) & ~1, frequency);
  alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
  alSource3f(source, AL_VELOCITY, 0, 0, 0);
  alSourcef(source, AL_ROLLOFF_FACTOR, 0);
}

void SOUNDBUFFER::Play(int loop) {
  ALint state = 0;
  alGetSourcei(source, AL_SOURCE_STATE, &state);
  if (state == AL_PLAYING) return;
  playing = 1;
  alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
  alSourcePlay(source);
}

void SOUNDBUFFER::Stop() {
  playing = 0;
  alSourceStop(source);
}

int SOUNDBUFFER::IsPlaying() {
  ALint state = 0;
  alGetSourcei(source, AL_SOURCE_STATE, &state);
  playing = state == AL_PLAYING ? 1 : 0;
  return playing;
}

void SOUNDBUFFER::SetVolume(float v) { alSourcef(source, AL_GAIN, v); }

// The device pans a mono source by its direction from the listener only, so
// a source on the x axis would be all left, centred or all right. The source
// goes on the unit circle in front of the listener instead, x = 2p - 1: the
// two ends and the centre sound as on the axis, and the values between pan
// part of the way.
void SOUNDBUFFER::SetPan(float p) {
  const float x = std::clamp(2.0f * p - 1.0f, -1.0f, 1.0f);
  const float pos[3] = {x, 0.0f, -std::sqrt(std::max(0.0f, 1.0f - x * x))};
  alSourcefv(source, AL_POSITION, pos);
}

void SOUNDBUFFER::Free() {
  alDeleteSources(1, &source);
  if (buffer) alDeleteBuffers(1, &buffer);
  const int i = slot;
  if (qor::in_range(i, SOUND_SLOTS) && SoundSlotTable[i] == this) {
    SoundSlotInUse[i] = 0;
    SoundSlotTable[i] = nullptr;
  }
  delete this;
}

void FreeSound(SOUNDBUFFER* s) {
  if (s) s->Free();
}

void StopMainSound() { CONTROL_MAIN_SOUND = 0; }
void StartMainSound() { CONTROL_MAIN_SOUND = 1; }
int MainSoundOn() { return CONTROL_MAIN_SOUND == 1; }

SOUNDBUFFER* ScriptSound(int n) { return qor::slot_value(Sound, n, static_cast<SOUNDBUFFER*>(nullptr)); }

// ---- read handles ----

SNDMyFILE* SNDMyfopen(const char* path, const char* mode) {
  FILE* f = path ? std::fopen(path, mode) : nullptr;
  if (!f) return nullptr;
  SNDMyFILE* h = new SNDMyFILE;
  h->file = f;
  return h;
}

SNDMyFILE* SNDMyfopenMem(const char* data, int32_t size) {
  SNDMyFILE* h = new SNDMyFILE;
  h->data = data;
  h->size = data ? std::max(size, 0) : 0;
  return h;
}

void SNDMyfclose(SNDMyFILE* f) {
  if (!f) return;
  if (f->file) std::fclose(f->file);
  delete f;
}

int32_t SNDMyfsize(SNDMyFILE* f) {
  if (!f) return 0;
  if (!f->file) return f->size;
  std::fseek(f->file, 0, SEEK_END);
  const long n = std::ftell(f->file);
  std::fseek(f->file, 0, SEEK_SET);
  return n < 0 || n > INT32_MAX ? 0 : static_cast<int32_t>(n);
}

int32_t SNDMyfread(void* dst, int32_t size, int32_t count, SNDMyFILE* f) {
  if (!f || !dst || size <= 0 || count <= 0) return 0;
  if (f->file) return static_cast<int32_t>(std::fread(dst, static_cast<size_t>(size), static_cast<size_t>(count), f->file));
  const int32_t whole = std::min<int64_t>(count, (f->size - f->position) / size);
  const size_t bytes = static_cast<size_t>(whole) * static_cast<size_t>(size);
  if (bytes) std::memcpy(dst, f->data + f->position, bytes);
  f->position += static_cast<int32_t>(bytes);
  return whole;
}

int32_t SNDMyfseek(SNDMyFILE* f, int32_t position) {
  if (!f || position < 0) return -1;
  if (f->file) return std::fseek(f->file, position, SEEK_SET);
  if (position > f->size) return -1;
  f->position = position;
  return 0;
}

int32_t SNDMyftell(SNDMyFILE* f) {
  if (!f) return -1;
  return f->file ? static_cast<int32_t>(std::ftell(f->file)) : f->position;
}
