#pragma once
// The tracker song model that the MOD, S3M and XM readers fill and the tick
// players play: songs, samples, XM instruments, patterns of note cells, the
// 32 voices, the period tables and the list of loaded songs.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "sound/sound.h"

constexpr int MOD_MAX_CHANNELS = 32;
constexpr int MOD_MAX_ORDERS = 4096;
constexpr int MOD_MAX_SAMPLES = 256;
constexpr int MOD_MAX_INSTRUMENTS = 129;
constexpr int MOD_LIST_SIZE = 32;
constexpr int MOD_NOTES = 108;
constexpr int MOD_ENVELOPE_POINTS = 12;

struct Sample {
  char name[28] = {};
  int32_t length = 0;  // samples
  int32_t finetune = 0;
  int32_t volume = 0;
  int32_t loopStart = 0;
  int32_t loopLength = 0;
  int32_t relativeNote = 0;
  int32_t loopType = 0;
  int32_t panning = 0;
  int16_t* data = nullptr;  // signed 16-bit mono, owned by the song
  int32_t is16Bit = 0;
  int32_t c2spd = 0;
  int32_t fileOffset = 0;
  int32_t loopOn = 0;
  int32_t isStereo = 0;
  int32_t noteOffset = 0;
};

struct ModCell {
  int16_t note = -1;
  uint8_t sample = 0;
  int16_t period = 0;
  uint8_t volume = 0;
  uint8_t effect = 0;
  uint8_t param = 0;
};

struct ModPattern {
  ModCell* channels[MOD_MAX_CHANNELS] = {};
  int32_t rows = 0;
};

struct EnvelopePoint {
  uint16_t x = 0;
  int16_t y = 0;
};

struct ModInstrument {
  char name[22] = {};
  int32_t nbSamples = 0;
  int32_t sampleMap[120] = {};
  EnvelopePoint volumeEnvelope[MOD_ENVELOPE_POINTS] = {};
  EnvelopePoint panningEnvelope[MOD_ENVELOPE_POINTS] = {};
  int32_t nbPanningPoints = 0, nbVolumePoints = 0;
  int32_t volumeSustain = 0, volumeLoopStart = 0, volumeLoopEnd = 0;
  int32_t panningSustain = 0, panningLoopStart = 0, panningLoopEnd = 0;
  int32_t volumeType = 0, panningType = 0;
  int32_t vibratoType = 0, vibratoDepth = 0, vibratoSweep = 0, vibratoRate = 0;
  int32_t fadeout = 0;
  Sample* samples = nullptr;
};

struct Mod {
  int32_t isXM = 0;
  int32_t isS3M = 0;
  int32_t nbChannels = 0;
  int32_t orders[MOD_MAX_ORDERS] = {};
  uint8_t channelSettings[MOD_MAX_CHANNELS] = {};
  int32_t nbPatterns = 0;
  ModPattern* patterns = nullptr;
  int32_t songLength = 0;
  char name[28] = {};
  ModInstrument instruments[MOD_MAX_INSTRUMENTS];
  int32_t nbInstruments = 0;
  int32_t linearFrequency = 0;
  Sample samples[MOD_MAX_SAMPLES];
  float channelPan[MOD_MAX_CHANNELS] = {};
  int32_t restartPosition = 0;
  int32_t tempo = 0;
  int32_t speed = 0;
  int32_t globalVolume = 0;
  int32_t globalVolumeSlide = 0;
  int32_t extendedTag = 0;
  uint8_t s3mGlobalVolume = 0, s3mSpeed = 0, s3mTempo = 0, s3mMasterVolume = 0, s3mUltraClick = 0,
          s3mDefaultPan = 0;
  uint16_t instrumentPointers[512] = {};
  uint16_t patternPointers[512] = {};
};

// The song list and the song that plays.
extern Mod* Liste_mods[MOD_LIST_SIZE];
extern int32_t Liste_mods_nm;
extern int32_t Liste_mods_n;
extern Mod* SONG;
extern int32_t plusieurs_mod;
extern int32_t new_song;
extern int32_t chn;
// The channel count of the song being read or played; the music built-ins
// read it beside the mixer thread.
extern std::atomic<int32_t> NVoices;
// The song record of offline rendering.
extern Mod TempSong;
// Held around each mixed block, every change of the song list and every
// offline rendering: the mixer thread owns the player state between them.
extern std::mutex ModPlayerLock;
// True while the mixer thread runs (set under ModPlayerLock).
extern bool ModPlayerRunning;

// Period tables.
extern const int32_t PeriodTabXM[128];
extern int32_t Periods[16][120];
extern int32_t PeriodsS3M[16][120];
int32_t Periode(int note, int finetune);
float FrequenceHz(int32_t period);
void CalculesPeriodes();

// Empties the list and computes the period tables (initSound does this).
void InitMods();
// Reads a module in memory (its format detected) and appends it to the
// list; the first listed song becomes current. The list index, or -1 when
// the list is full or the module is refused.
int AddMusicMem(const char* data, int32_t size);
int AddMusic(const char* path);
// Reads a module image of any of the three formats into song; false, the
// song left empty, when the image is refused.
bool ReadMusicMem(const char* data, int32_t size, Mod* song);
// Reads a module into TempSong (empty when refused) and gives TempSong.
Mod* TempMusicMem(const char* data, int32_t size);
void TempFreeMem();
// Frees every listed song and empties the list.
void FreeModList();
void FreeModSong(Mod* song);
// Releases what the song holds; the record stays, zero-filled.
void FreeTempModSong(Mod* song);

// Format tests of a module image.
int MODFileTypeMem(const char* data, int32_t size);
bool IsMusicFileAnS3MMem(const char* data, int32_t size);
bool IsMusicFileAnXmMem(const char* data, int32_t size);

// The MOD, S3M and XM readers over an image in memory; false when the
// module breaks a table of the song model or runs past the image.
bool ReadModSongMem(const char* data, int32_t size, Mod* song);
bool ReadS3MSongMem(const char* data, int32_t size, Mod* song);
bool ReadXMSongMem(const char* data, int32_t size, Mod* song);
