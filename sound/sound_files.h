#pragma once
// Sound files: WAV and Ogg Vorbis images turned into mono 16-bit sounds at
// their own rate, the resampler to 44,100 Hz of the composed sounds, and a
// WAV writer. Images come from scene packages and script folders, so every
// reader stays inside the bytes it was given and refuses what it cannot
// read.
#include <vorbis/vorbisfile.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sound/sound.h"

constexpr int SOUND_OUTPUT_RATE = 44100;
// Decoded sounds stop growing here (about 25 minutes at 44,100 Hz): a small
// compressed image must not make the loader take gigabytes.
constexpr size_t SOUND_MAX_SAMPLES = size_t(64) << 20;
// Sound files read whole from disk are at most this large.
constexpr size_t SOUND_MAX_FILE = size_t(256) << 20;

// Mono samples and the rate they were recorded at.
struct MonoPcm {
  std::vector<int16_t> samples;
  int32_t rate = 0;
};

// Reads a RIFF WAVE image of 8- or 16-bit integer samples: the chunks are
// walked, "fmt " and "data" found, the channels averaged (truncating toward
// zero) and 8-bit bytes b taken as (b - 127) x 128. A data chunk that runs
// past the image gives the whole frames present. False for anything else.
bool DecodeWavMono(const uint8_t* data, size_t size, MonoPcm* out);
// Decodes an Ogg Vorbis image in memory, the channels averaged as above,
// holes in the stream skipped. False when vorbisfile refuses the image or
// meets an error in it.
bool DecodeOggMono(const uint8_t* data, size_t size, MonoPcm* out);

// A new sound filled with the samples at their rate; null when no slot is
// free or there is nothing to play.
SOUNDBUFFER* SoundFromPcm(const MonoPcm& pcm);

SOUNDBUFFER* LoadSnd(const char* path);
// An Ogg Vorbis image, else a WAV image; null for neither.
SOUNDBUFFER* LoadSndMem(const char* data, int size);
SOUNDBUFFER* LoadWavMem(const char* data, int size);

// The memory source of the vorbisfile callbacks.
struct OGGFILEDATA {
  const char* data = nullptr;
  int32_t size = 0;
  int32_t position = 0;
};
size_t own_read_func(void* dst, size_t size, size_t count, void* source);
int own_seek_func(void* source, ogg_int64_t offset, int origin);
long own_tell_func(void* source);
int own_close_func(void* source);
extern const ov_callbacks OGG_MEMORY_CALLBACKS;
// The whole file at path (at most SOUND_MAX_FILE bytes) as a new malloc'd
// block that *out then reads from its start; the caller frees out->data.
// False (and *out empty) when the file cannot be read or is empty or too
// large. Nothing in the player calls it: the stream and the sounds read
// their files themselves.
bool readOGGFILE(const char* path, OGGFILEDATA* out);

// The decoded mono samples of an Ogg image (malloc'd, the caller frees),
// their count in Size_OGG and the rate in Rate_OGG; null when refused.
extern int32_t Size_OGG;
extern int32_t NChannels_OGG;
extern int32_t Rate_OGG;
short* Load_OGGMem(const char* data, int size);

// Resamples count samples at rate Hz to 44,100 Hz by linear interpolation;
// a new malloc'd block of snd_size_after_rescale samples, null (and size 0)
// for a rate of 0 or less, no samples, or a result past SOUND_MAX_SAMPLES.
extern int32_t snd_size_after_rescale;
short* snd_rescale(const short* samples, int count, int rate);

// The 44-byte header of a 16-bit PCM WAV file holding data_bytes of samples.
void WavHeader(uint8_t (&h)[44], int channels, int rate, uint32_t data_bytes);
// A whole 16-bit mono WAV image of the samples.
std::vector<uint8_t> EncodeWavMono16(const int16_t* samples, size_t count, int rate);

// Writes length bytes of 16-bit stereo 44,100 Hz data as a WAV file; 1 when
// the whole file was written, else 0.
int SaveSnd(const char* path, const char* data, int length);
