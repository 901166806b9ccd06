// The Ogg Vorbis stream: its decoder, its thread and the level meter.
#include "sound/ogg_stream.h"

#include <AL/al.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "foundation/bytereader.h"
#include "sound/sound_files.h"

std::atomic<int32_t> GET_EQUALIZER{0};
std::atomic<int32_t> ValueLeft{0};
std::atomic<int32_t> ValueRight{0};

std::atomic<bool> OGG_Playing{false};
std::atomic<int32_t> OGG_Status{0};
bool OGG_looping = false;
std::atomic<float> OGG_Volume{1.0f};
std::atomic<int32_t> EXITOGGPLAY{0};
std::atomic<int32_t> OGGTERMINATED{0};
std::thread ThreadOggMixer;
int16_t OGG_Buffer[OGG_BLOCK_FRAMES * 2];

namespace {

constexpr long READ_BYTES = 16384;
constexpr int QUEUED_BUFFERS = 3;

OggStreamDecoder stream;

// The stop request wakes the thread out of its wait between two looks at
// the queue (the device gives no signal when a buffer has played).
std::mutex wake_mutex;
std::condition_variable wake;
constexpr auto QUEUE_LOOK_PERIOD = std::chrono::milliseconds(2);

int16_t scaled(int16_t s, float volume) {
  const float v = float(s) * volume;
  if (std::isnan(v)) return 0;  // a volume that is not a number silences
  return static_cast<int16_t>(std::clamp(static_cast<int32_t>(std::clamp(v, -40000.0f, 40000.0f)), -32768, 32767));
}

}  // namespace

void MeasureLevels(const int16_t* stereo, int frames) {
  if (frames <= 0) return;
  int64_t left = 0, right = 0;
  for (int i = 0; i < frames; i++) {
    left += std::abs(int32_t(stereo[2 * i]));
    right += std::abs(int32_t(stereo[2 * i + 1]));
  }
  const float k = 1.0f / float(frames);
  ValueLeft = int16_t(int32_t(float(left) * k));
  ValueRight = int16_t(int32_t(float(right) * k));
}

// ---- the decoder ----

bool OggStreamDecoder::Open(const uint8_t* data, size_t size, bool loop) {
  Close();
  if (!data || size == 0 || size > INT32_MAX) return false;
  image_.assign(data, data + size);
  loop_ = loop;
  if (!Reopen()) {
    image_.clear();
    return false;
  }
  const vorbis_info* info = ov_info(&vf_, -1);
  rate_ = info ? static_cast<int32_t>(info->rate) : 0;
  if (rate_ <= 0) {
    Close();
    return false;
  }
  status_ = true;
  return true;
}

bool OggStreamDecoder::Reopen() {
  if (open_) ov_clear(&vf_);
  open_ = false;
  src_ = {reinterpret_cast<const char*>(image_.data()), static_cast<int32_t>(image_.size()), 0};
  if (ov_open_callbacks(&src_, &vf_, nullptr, 0, OGG_MEMORY_CALLBACKS) < 0) return false;
  open_ = true;
  decoded_since_open_ = false;
  return true;
}

void OggStreamDecoder::Close() {
  if (open_) ov_clear(&vf_);
  open_ = false;
  status_ = false;
  image_.clear();
  image_.shrink_to_fit();
  pending_.clear();
  rate_ = 0;
}

bool OggStreamDecoder::DecodeSome() {
  char block[READ_BYTES];
  int link = 0;
  for (;;) {
    const long got = ov_read(&vf_, block, sizeof block, 0, 2, 1, &link);
    if (got == OV_HOLE) continue;  // a gap in the stream: go on after it
    if (got < 0) return false;
    if (got == 0) {
      // A looping stream starts again, unless a whole pass gave nothing
      // (it would loop for ever without a sample).
      if (!loop_ || !decoded_since_open_ || !Reopen()) return false;
      continue;
    }
    const vorbis_info* info = ov_info(&vf_, link);
    const int ch = info ? info->channels : 0;
    if (ch < 1) return false;
    // Left and right of the stream: mono goes to both, several channels
    // give their front left and front right.
    const int right = ch == 1 ? 0 : (ch == 2 || ch == 4 ? 1 : 2);
    const int16_t* s = reinterpret_cast<const int16_t*>(block);
    const long frames = got / (2 * ch);
    for (long i = 0; i < frames; i++) {
      pending_.push_back(s[i * ch]);
      pending_.push_back(s[i * ch + right]);
    }
    decoded_since_open_ = decoded_since_open_ || frames > 0;
    return true;
  }
}

bool OggStreamDecoder::MixNext(int16_t* out, int frames, float volume) {
  const size_t want = static_cast<size_t>(std::max(frames, 0)) * 2;
  while (status_ && pending_.size() < want) {
    if (!DecodeSome()) {
      status_ = false;
      if (open_) ov_clear(&vf_);
      open_ = false;
    }
  }
  const size_t have = std::min(want, pending_.size());
  for (size_t i = 0; i < have; i++) out[i] = scaled(pending_[i], volume);
  std::fill(out + have, out + want, int16_t(0));
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(have));
  if (!status_) pending_.clear();
  return status_;
}

// ---- the stream of the process ----

const int16_t* OGG_MixNext(int frames) {
  frames = std::clamp(frames, 0, OGG_BLOCK_FRAMES);
  OGG_Status = stream.MixNext(OGG_Buffer, frames, OGG_Volume.load()) ? 1 : 0;
  if (GET_EQUALIZER) MeasureLevels(OGG_Buffer, frames);
  return OGG_Buffer;
}

namespace {

void load_next(ALuint buffer) {
  OGG_MixNext(OGG_BLOCK_FRAMES);
  alBufferData(buffer, AL_FORMAT_STEREO16, OGG_Buffer, OGG_BLOCK_FRAMES * 4, stream.Rate());
}

void ThreadOggMixerProc() {
  ALuint source = 0, buffers[QUEUED_BUFFERS] = {};
  alGenSources(1, &source);
  alGenBuffers(QUEUED_BUFFERS, buffers);
  for (ALuint b : buffers) {
    load_next(b);
    alSourceQueueBuffers(source, 1, &b);
  }
  alSourcePlay(source);
  std::unique_lock<std::mutex> lock(wake_mutex);
  while (!EXITOGGPLAY) {
    lock.unlock();
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    // One processed buffer waits for a second, as the tracker mixer does.
    for (int k = 0; k + 1 < processed && !EXITOGGPLAY; k++) {
      ALuint b = 0;
      alSourceUnqueueBuffers(source, 1, &b);
      load_next(b);
      alSourceQueueBuffers(source, 1, &b);
      ALint state = 0;
      alGetSourcei(source, AL_SOURCE_STATE, &state);
      if (state != AL_PLAYING) alSourcePlay(source);
    }
    lock.lock();
    wake.wait_for(lock, QUEUE_LOOK_PERIOD, [] { return EXITOGGPLAY.load() != 0; });
  }
  lock.unlock();
  alSourceStop(source);
  alDeleteSources(1, &source);
  alDeleteBuffers(QUEUED_BUFFERS, buffers);
  OGGTERMINATED = 1;
}

const char* start(const uint8_t* data, size_t size, int loop) {
  OGG_Status = 1;
  OGG_looping = loop == 1;
  if (!stream.Open(data, size, OGG_looping)) {
    OGG_Status = 0;
    return nullptr;
  }
  EXITOGGPLAY = 0;
  OGGTERMINATED = 0;
  OGG_Playing = true;
  ThreadOggMixer = std::thread(ThreadOggMixerProc);
  return nullptr;
}

}  // namespace

const char* OGG_Play(const char* path, int loop) {
  std::vector<uint8_t> image;
  const bool read = qor::read_whole_file(path, image, SOUND_MAX_FILE);
  if (OGG_Playing) return "Close OGG player before";
  if (!read) return "File doesn't exist";
  return start(image.data(), image.size(), loop);
}

const char* OGG_PlayMem(const char* data, int size, int loop) {
  if (OGG_Playing) return "Close OGG player before";
  if (!data || size <= 0) return nullptr;
  return start(reinterpret_cast<const uint8_t*>(data), static_cast<size_t>(size), loop);
}

void OGG_Stop() {
  if (ThreadOggMixer.joinable()) {
    {
      std::lock_guard<std::mutex> g(wake_mutex);
      EXITOGGPLAY = 1;
    }
    wake.notify_all();
    ThreadOggMixer.join();
    stream.Close();
  }
  OGG_Status = 0;
  OGG_Playing = false;
}

namespace {

// A program that ends without OGG_Stop still joins the streaming thread
// before its std::thread is destroyed (which would call std::terminate).
struct JoinOggAtExit {
  ~JoinOggAtExit() { OGG_Stop(); }
} join_ogg_at_exit;

}  // namespace

void OGG_SetVolume(float v) { OGG_Volume = v; }

void OGG_ApplyVolume(int frames) {
  frames = std::clamp(frames, 0, OGG_BLOCK_FRAMES);
  const float volume = OGG_Volume.load();
  for (int i = 0; i < 2 * frames; i++) OGG_Buffer[i] = scaled(OGG_Buffer[i], volume);
}

void OGG_Resume() {}

int OGG_FileExist(const char* path) {
  FILE* f = path ? std::fopen(path, "rb") : nullptr;
  if (!f) return 0;
  std::fclose(f);
  return 1;
}
