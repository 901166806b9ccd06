#pragma once
// The tracker mixer: sums the voice buffers of the tick players into one
// 16-bit stereo stream at 44,100 Hz, plays it through OpenAL on a thread of
// its own (three queued buffers of 4,410 frames), renders modules offline
// and captures the stream to a WAV file.
//
// Hand-over: the mixer thread owns the player state (player.h) and takes
// ModPlayerLock around each block; offline renders and changes of the song
// list take the same lock. The main thread posts only the single controls
// below, each atomic, which the thread takes up at its next tick.
#include <atomic>
#include <cstdint>

#include "sound/tracker/song.h"

constexpr int MIXER_BLOCK_FRAMES = 4410;
constexpr int OFFLINE_BLOCK_FRAMES = 44100;

extern std::atomic<int32_t> SETMOD;         // song requested, -1 none
extern std::atomic<int32_t> PLAYER_PARAMS;  // 1: a finished song restarts; else the next follows
extern std::atomic<int32_t> VOLUMEOP;       // 1 fade out, 2 fade in, 3 silence, 4 full, -1 none
extern std::atomic<float> MASTERVOLUMEMAX;
extern std::atomic<float> VITESSE_VOLUME;
extern std::atomic<int32_t> PLAYER_ON;
extern std::atomic<int32_t> EXITMIXER;
extern std::atomic<int32_t> TERMINATED;
extern int32_t LINEAR_FILTERING;
extern int16_t* Saturation;  // 131,072 entries, index acc + 65,536
extern int16_t* ActualBufferToBeMixed;

// Starts the player and its thread on the current song; nothing without a
// song or while the player runs.
void InitModPlayer();
// Stops and joins the thread, frees the songs, the tables and the buffers.
void FreeModPlayer();
bool ModPlayerStarted();
// Blocks the stream has queued since the process started, and a wait until
// count are (false after timeout_ms).
int64_t QueuedMusicBlocks();
bool WaitQueuedMusicBlocks(int64_t count, int timeout_ms);

// A voice buffer of VOICE_BUFFER_FRAMES stereo frames, zeros, in whole
// pages of its own; and its release. A song switch gives the pages of the
// buffers in ptrVoices back to the kernel, so whatever the mixer may clear
// is made here, never taken from the heap.
int16_t* NewVoiceBuffer();
void FreeVoiceBuffer(int16_t* buffer);

// The next count frames (at most OFFLINE_BLOCK_FRAMES) of the current song,
// with the controls, song switches, capture and levels; the caller holds
// ModPlayerLock.
const int16_t* MixNext(int count);
// The same for a given song without controls, capture or levels.
const int16_t* MixNextGenerate(Mod* song, int count);

void SetMod(int index);
void SetPlayerParam(int value);
void SetPlayerVolume(int operation);
void SetPlayerVolumeAt(float volume);
void SetVolumeIncrement(float step);
void SuspendModPlayer();
void ResumeModPlayer();

// Renders the module image from order position `position` into output
// (seconds x 44,100 stereo frames): whole seconds when whole is set, else up
// to the end of the first pattern. The frames written; the live player's
// state is as it was.
int GenerateSoundFromBuffer(const char* data, int32_t size, int position, int16_t* output, int seconds, bool whole);

void BackupModPlayerState();
void RestoreModPlayerState();
void PrecalcSaturation();
void FreeSaturation();

// WAV capture of the mixed stream; false when the file cannot be created.
bool SaveToWav(const char* path);
void CloseSaveToWav();
