#pragma once
// Ogg Vorbis music: one stream at a time, decoded on a thread of its own
// into three queued OpenAL buffers of 4,410 stereo frames, with a volume,
// optional looping and a level meter for the beat built-ins.
//
// The main thread starts, stops and sets the volume; the streaming thread
// owns the decoder and its blocks while it runs. They share only the
// atomic flags below; OGG_Stop joins the thread before it touches anything
// the thread owned.
#include <vorbis/vorbisfile.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

constexpr int OGG_BLOCK_FRAMES = 4410;

// The level meter, shared with the tracker mixer: while GET_EQUALIZER is
// set, each mixed block leaves the mean absolute sample of each channel.
extern std::atomic<int32_t> GET_EQUALIZER;
extern std::atomic<int32_t> ValueLeft;
extern std::atomic<int32_t> ValueRight;

// Writes the level meter of frames stereo frames.
void MeasureLevels(const int16_t* stereo, int frames);

// The decoder of one stream and its accumulator of decoded stereo frames.
// Mono streams are doubled to both sides; the output keeps the stream's rate.
class OggStreamDecoder {
 public:
  OggStreamDecoder() = default;
  OggStreamDecoder(const OggStreamDecoder&) = delete;
  OggStreamDecoder& operator=(const OggStreamDecoder&) = delete;
  ~OggStreamDecoder() { Close(); }

  // Takes a copy of the image; false when vorbisfile refuses it.
  bool Open(const uint8_t* data, size_t size, bool loop);
  void Close();
  // The next frames stereo frames into out (frames x 2 samples), times the
  // volume, truncated toward zero and saturated; silence once the stream has
  // ended or failed. Answers whether data is still coming (OGG_Status).
  bool MixNext(int16_t* out, int frames, float volume);
  int32_t Rate() const { return rate_; }
  bool HasData() const { return status_; }

 private:
  bool Reopen();
  // Decodes one read into the accumulator; false at the end or on an error.
  bool DecodeSome();

  std::vector<uint8_t> image_;
  struct Source {
    const char* data;
    int32_t size;
    int32_t position;
  } src_{};
  OggVorbis_File vf_{};
  bool open_ = false;
  bool loop_ = false;
  bool status_ = false;
  bool decoded_since_open_ = false;
  int32_t rate_ = 0;
  std::vector<int16_t> pending_;  // decoded stereo samples waiting
};

// The stream of the process.
extern std::atomic<bool> OGG_Playing;
extern std::atomic<int32_t> OGG_Status;
extern bool OGG_looping;
extern std::atomic<float> OGG_Volume;
extern std::atomic<int32_t> EXITOGGPLAY;
extern std::atomic<int32_t> OGGTERMINATED;
extern std::thread ThreadOggMixer;

// Start a stream of a disk file or of an image in memory (the stream keeps
// its own copy); null when started or when the decoder refuses the image,
// else "File doesn't exist" or "Close OGG player before".
const char* OGG_Play(const char* path, int loop);
const char* OGG_PlayMem(const char* data, int size, int loop);
// Stops and releases the stream, joining its thread.
void OGG_Stop();
void OGG_SetVolume(float v);
// The streaming thread's next block of frames (at most 4,410) stereo frames.
const int16_t* OGG_MixNext(int frames);
int OGG_FileExist(const char* path);
// The stream's output block: 4,410 stereo frames, written by OGG_MixNext.
extern int16_t OGG_Buffer[OGG_BLOCK_FRAMES * 2];
// The first 2 x frames samples of OGG_Buffer (frames at most 4,410) times
// OGG_Volume, truncated toward zero and held to 16 bits. OGG_MixNext
// applies the volume itself, so the player has no caller for it.
void OGG_ApplyVolume(int frames);
// Does nothing: a stream runs from its start to its stop, and nothing in
// the player pauses one.
void OGG_Resume();
