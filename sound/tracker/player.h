#pragma once
// The tick players: each call plays one tick of a song, applying the row's
// effects, advancing every voice and rendering LEN_TICK stereo frames of each
// voice into its own buffer at frame `base`. One player per format, on one
// skeleton (player.cpp); the mixer (mixer.h) sums the voice buffers.
//
// All of this state belongs to whoever holds ModPlayerLock (song.h): the
// mixer thread while it mixes, an offline rendering while it renders. The
// position (`pattern`, `raw`) is atomic because the music built-ins read it
// beside the thread.
#include <atomic>
#include <cstdint>

#include "sound/tracker/song.h"

struct ModVoice {
  int32_t period = 0;
  int32_t outPeriod = 0;
  int32_t tremoloDepth = 0, tremoloSpeed = 0;
  int32_t sample = 0;
  float position = 0;
  int32_t speed = 6;
  int32_t extraFineCount = 0;
  int32_t volume = 0;
  int32_t volumeSlide = 0;
  int32_t noteCutTick = -1;
  int32_t note = 0;
  int32_t finetune = 0;
  int32_t fineVolumeSlide = 0;
  int32_t vibratoDepth = 0, vibratoSpeed = 0;
  int32_t noteDelayTick = -1;
  int32_t finePortaDown = 0, finePortaUp = 0, extraFinePortaDown = 0, extraFinePortaUp = 0;
  int32_t arpeggioStep = 0;
  int32_t arpeggioX = 0, arpeggioY = 0;
  int32_t portaUpSpeed = 0, portaDownSpeed = 0;
  int32_t vibratoPosition = 0, tremoloPosition = 0;
  int32_t savedVolume = 0;
  float savedPosition = 0;
  int32_t savedPeriod = 0;
  int32_t portaSpeed = 0, portaTarget = 0;
  int32_t fadeoutVolume = 65536;
  int32_t fadeoutSpeed = 0;
  int32_t cellNote = 0;
  int32_t sampleIndex = 0;
  int32_t volumeEnvelopePosition = 0, panningEnvelopePosition = 0;
};

constexpr int VOICE_BUFFER_FRAMES = 176912;
constexpr int OUTPUT_RATE = 44100;
constexpr int DEFAULT_TEMPO = 125;
constexpr int DEFAULT_SPEED = 6;

extern ModVoice Voices[MOD_MAX_CHANNELS];
extern std::atomic<int32_t> pattern;  // order position
extern std::atomic<int32_t> raw;      // row
extern int32_t ticks;
extern int32_t patterndelay, looppattern, raw_jump;
extern int32_t LEN_TICK;
extern float frequencegenerale;
extern int16_t* ptrVoices[MOD_MAX_CHANNELS];  // stereo frames, VOICE_BUFFER_FRAMES each, from NewVoiceBuffer
extern int32_t base;
extern float pan[MOD_MAX_CHANNELS];
extern float MASTERVOLUME;
extern int32_t len_until_pattern_end;

// Frames per tick and ticks per second of a tempo in beats per minute; a
// tempo of 0 (a header that gives none) plays at 125.
void SetTempo(int bpm);
// The voices and pans of a song about to start (their other fields stay).
void PlayingInitSt(Mod* song);
void PlayingInit();
// Everything a song start sets: voices, pans, global volume 64, speed and
// tempo (the song's own for S3M and XM), position 0.
void StartSong(Mod* song);

void PlayingTick(Mod* song);
void PlayingTickS3M(Mod* song);
void PlayingTickXM(Mod* song);
// The tick player of the song's format.
void PlayTick(Mod* song);

// The S3M effect code of an effect letter (A = 1); 666 for the letters not
// played.
int cnveff(int letter);

// XM envelope lookups of instrument ins at a position in ticks.
float VolumeEnveloppe(const Mod* song, int ins, int position);
float VolumeEnveloppeLoop(const Mod* song, int ins, int position);
float VolumeEnveloppeSustain(const Mod* song, int ins, int position);
float PanEnveloppe(const Mod* song, int ins, int position);
float PanEnveloppeLoop(const Mod* song, int ins, int position);
float PanEnveloppeSustain(const Mod* song, int ins, int position);
