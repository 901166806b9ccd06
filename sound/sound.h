#pragma once
// Sound effects: one OpenAL device and context for the process, a table of
// 512 sound slots, each a record with its own source and buffer of mono
// 16-bit samples, and the scripts' table of 256 sound numbers.
//
// Everything here runs on the main thread; the music threads own their own
// sources (ogg_stream.h).
#include <AL/al.h>
#include <AL/alc.h>

#include <cstdint>
#include <cstdio>

constexpr int SOUND_SLOTS = 512;
constexpr int SCRIPT_SOUNDS = 256;

struct SOUNDBUFFER {
  int32_t slot = -1;
  ALuint source = 0;
  ALuint buffer = 0;  // 0 until Fill
  int32_t playing = 0;

  // Loads size bytes of mono 16-bit samples at frequency Hz into a new
  // buffer on the source; OpenAL copies them. A second fill replaces the
  // first buffer.
  void Fill(const unsigned short* samples, int size, int frequency);
  // Plays from the start with the looping setting, unless already playing.
  void Play(int loop);
  void Stop();
  int IsPlaying();
  void SetVolume(float v);
  // 0 fully left, 0.5 centred, 1 fully right (see sound.cpp for the place).
  void SetPan(float p);
  // Releases the source, the buffer and the slot; the record is deleted.
  void Free();
};

extern int32_t SoundSlotInUse[SOUND_SLOTS];
extern SOUNDBUFFER* SoundSlotTable[SOUND_SLOTS];
extern ALCdevice* device;
extern ALCcontext* context;
extern int32_t CONTROL_MAIN_SOUND;
// The scripts' sounds by number; null is no sound. A script start empties
// the numbers without freeing the sounds (the slots keep them).
extern SOUNDBUFFER* Sound[SCRIPT_SOUNDS];
// 1 once a script has called initSound(); the sound built-ins and the
// positioned sounds do nothing while it is 0.
extern int32_t TAGSOUND;

// How InitSound opens the device: the default output unless a test puts
// in a loopback device it renders itself. `attributes` go to the context.
struct SoundDeviceHooks {
  ALCdevice* (*open)() = nullptr;  // null: alcOpenDevice(nullptr)
  const ALCint* attributes = nullptr;
};
extern SoundDeviceHooks sound_device_hooks;

int InitSound();
void DeInitSound();
// A new sound in the lowest free slot with its source at gain 1; null when
// all 512 slots are taken.
SOUNDBUFFER* NewSound(int size);
void FreeSound(SOUNDBUFFER* s);

void StopMainSound();
void StartMainSound();
int MainSoundOn();

// The script sound at number n; null outside 0..255 or for no sound.
SOUNDBUFFER* ScriptSound(int n);

// A read handle over a disk file or a memory block of known size; reads
// never pass the end of the block.
struct SNDMyFILE {
  FILE* file = nullptr;
  const char* data = nullptr;
  int32_t position = 0;
  int32_t size = 0;
};
SNDMyFILE* SNDMyfopen(const char* path, const char* mode);
SNDMyFILE* SNDMyfopenMem(const char* data, int32_t size);
void SNDMyfclose(SNDMyFILE* f);
// Size of the disk file, or of the block.
int32_t SNDMyfsize(SNDMyFILE* f);
// Whole items read (a memory handle stops at the items that fit).
int32_t SNDMyfread(void* dst, int32_t size, int32_t count, SNDMyFILE* f);
int32_t SNDMyfseek(SNDMyFILE* f, int32_t position);
int32_t SNDMyftell(SNDMyFILE* f);
