// WAV and Ogg Vorbis readers, the resampler and the WAV writer.
#include "sound/sound_files.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/bytereader.h"

int32_t Size_OGG = 0;
int32_t NChannels_OGG = 0;
int32_t Rate_OGG = 0;
int32_t snd_size_after_rescale = 0;

namespace {

constexpr uint16_t WAVE_FORMAT_PCM = 1;
constexpr uint16_t WAVE_FORMAT_EXTENSIBLE = 0xFFFE;
constexpr int MAX_CHANNELS = 64;

bool tag_is(const uint8_t* p, const char* tag) { return p && std::memcmp(p, tag, 4) == 0; }

struct WavFormat {
  uint16_t tag = 0;
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint16_t block = 0;
  uint16_t bits = 0;
};

bool read_format(qor::ByteReader chunk, WavFormat* f) {
  chunk.get(f->tag);
  chunk.get(f->channels);
  chunk.get(f->rate);
  chunk.skip(4);  // bytes per second
  chunk.get(f->block);
  chunk.get(f->bits);
  if (chunk.failed) return false;
  const bool pcm = f->tag == WAVE_FORMAT_PCM || f->tag == WAVE_FORMAT_EXTENSIBLE;
  const bool bits = f->bits == 8 || f->bits == 16;
  return pcm && bits && f->channels >= 1 && f->channels <= MAX_CHANNELS && f->rate >= 1 &&
         f->rate <= 1000000 && f->block == f->channels * (f->bits / 8);
}

int32_t wav_sample(const uint8_t* p, int bits) {
  if (bits == 8) return (int32_t(p[0]) - 127) * 128;
  return int16_t(uint16_t(p[0] | (p[1] << 8)));
}

// Adds one decoded interleaved frame to out as the mean of its channels.
void push_mean(std::vector<int16_t>& out, int64_t sum, int channels) {
  out.push_back(static_cast<int16_t>(std::clamp<int64_t>(sum / channels, -32768, 32767)));
}

}  // namespace

bool DecodeWavMono(const uint8_t* data, size_t size, MonoPcm* out) {
  out->samples.clear();
  out->rate = 0;
  qor::ByteReader r(data, size);
  if (!tag_is(r.take(4), "RIFF")) return false;
  r.skip(4);  // the RIFF size: the chunks are walked within the image instead
  if (!tag_is(r.take(4), "WAVE")) return false;
  WavFormat fmt;
  bool have_fmt = false;
  while (!r.failed && r.left() >= 8) {
    const uint8_t* id = r.take(4);
    const uint32_t n = r.get_u32();
    if (r.failed) break;
    const size_t body = std::min<size_t>(n, r.left());
    const uint8_t* p = r.take(body);
    if (tag_is(id, "fmt ")) {
      have_fmt = read_format(qor::ByteReader(p, body), &fmt);
      if (!have_fmt) return false;
    } else if (tag_is(id, "data")) {
      if (!have_fmt) return false;
      const size_t frames = std::min(body / fmt.block, SOUND_MAX_SAMPLES);
      out->samples.reserve(frames);
      for (size_t i = 0; i < frames; i++) {
        int64_t sum = 0;
        for (int c = 0; c < fmt.channels; c++) sum += wav_sample(p + i * fmt.block + c * (fmt.bits / 8), fmt.bits);
        push_mean(out->samples, sum, fmt.channels);
      }
      out->rate = static_cast<int32_t>(fmt.rate);
      return true;
    }
    if (n & 1) r.skip(std::min<size_t>(1, r.left()));  // chunks are padded to even sizes
  }
  return false;
}

// ---- vorbisfile over memory ----

size_t own_read_func(void* dst, size_t size, size_t count, void* source) {
  OGGFILEDATA* s = static_cast<OGGFILEDATA*>(source);
  if (!s || !dst || size == 0) return 0;
  const size_t left = static_cast<size_t>(s->size - s->position);
  const size_t n = std::min(size * count, left);
  if (n) std::memcpy(dst, s->data + s->position, n);
  s->position += static_cast<int32_t>(n);
  return n / size;
}

int own_seek_func(void* source, ogg_int64_t offset, int origin) {
  OGGFILEDATA* s = static_cast<OGGFILEDATA*>(source);
  if (!s) return -1;
  int64_t at = s->position;
  if (origin == SEEK_SET) at = offset;
  else if (origin == SEEK_CUR) at = s->position + offset;
  else if (origin == SEEK_END) at = s->size + offset;
  s->position = static_cast<int32_t>(std::clamp<int64_t>(at, 0, s->size));
  return 0;
}

long own_tell_func(void* source) {
  const OGGFILEDATA* s = static_cast<const OGGFILEDATA*>(source);
  return s ? s->position : -1;
}

int own_close_func(void*) { return 0; }

const ov_callbacks OGG_MEMORY_CALLBACKS = {own_read_func, own_seek_func, own_close_func, own_tell_func};

bool DecodeOggMono(const uint8_t* data, size_t size, MonoPcm* out) {
  out->samples.clear();
  out->rate = 0;
  if (!data || size == 0 || size > INT32_MAX) return false;
  OGGFILEDATA src{reinterpret_cast<const char*>(data), static_cast<int32_t>(size), 0};
  OggVorbis_File vf;
  if (ov_open_callbacks(&src, &vf, nullptr, 0, OGG_MEMORY_CALLBACKS) < 0) return false;
  const vorbis_info* first = ov_info(&vf, -1);
  out->rate = first ? static_cast<int32_t>(first->rate) : 0;
  bool ok = out->rate > 0;
  // The stream's own length, when it gives one, only sizes the first
  // allocation; the samples grow with what really decodes.
  const ogg_int64_t total = ov_pcm_total(&vf, -1);
  if (total > 0) out->samples.reserve(static_cast<size_t>(std::min<ogg_int64_t>(total, SOUND_MAX_SAMPLES)));
  std::vector<char> block(65536);
  int link = 0;
  while (ok && out->samples.size() < SOUND_MAX_SAMPLES) {
    const long got = ov_read(&vf, block.data(), int(block.size()), 0, 2, 1, &link);
    if (got == 0) break;
    if (got == OV_HOLE) continue;  // a gap in the stream: decoding resumes after it
    if (got < 0) {
      ok = false;
      break;
    }
    const vorbis_info* info = ov_info(&vf, link);
    const int channels = info ? info->channels : 0;
    if (channels < 1) {
      ok = false;
      break;
    }
    const int16_t* s = reinterpret_cast<const int16_t*>(block.data());
    const size_t frames = static_cast<size_t>(got / (2 * channels));
    const size_t at = out->samples.size();
    out->samples.resize(at + frames);
    int16_t* dst = out->samples.data() + at;
    if (channels == 1) {
      std::memcpy(dst, s, frames * sizeof(int16_t));
    } else if (channels == 2) {
      // Left and right each halved first (toward zero), then added: the
      // mix-down of the sound files, which differs from the mean by one
      // where both halves drop a half.
      for (size_t i = 0; i < frames; i++) dst[i] = static_cast<int16_t>(s[2 * i] / 2 + s[2 * i + 1] / 2);
    } else {
      for (size_t i = 0; i < frames; i++) {
        int32_t sum = 0;
        for (int c = 0; c < channels; c++) sum += s[i * size_t(channels) + size_t(c)];
        dst[i] = static_cast<int16_t>(sum / channels);
      }
    }
  }
  ov_clear(&vf);
  if (!ok) out->samples.clear();
  return ok;
}

short* Load_OGGMem(const char* data, int size) {
  MonoPcm pcm;
  Size_OGG = 0;
  if (size <= 0 || !DecodeOggMono(reinterpret_cast<const uint8_t*>(data), static_cast<size_t>(size), &pcm)) return nullptr;
  short* block = static_cast<short*>(std::malloc(std::max<size_t>(1, pcm.samples.size()) * sizeof(short)));
  if (!block) return nullptr;
  if (!pcm.samples.empty()) std::memcpy(block, pcm.samples.data(), pcm.samples.size() * sizeof(short));
  Size_OGG = static_cast<int32_t>(pcm.samples.size());
  NChannels_OGG = 1;
  Rate_OGG = pcm.rate;
  return block;
}

// ---- sounds from files ----

SOUNDBUFFER* SoundFromPcm(const MonoPcm& pcm) {
  if (pcm.samples.empty() || pcm.rate <= 0) return nullptr;
  SOUNDBUFFER* s = NewSound(0);
  if (s)
    s->Fill(reinterpret_cast<const unsigned short*>(pcm.samples.data()),
            static_cast<int>(pcm.samples.size() * sizeof(int16_t)), pcm.rate);
  return s;
}

SOUNDBUFFER* LoadWavMem(const char* data, int size) {
  MonoPcm pcm;
  if (size <= 0 || !DecodeWavMono(reinterpret_cast<const uint8_t*>(data), static_cast<size_t>(size), &pcm)) return nullptr;
  return SoundFromPcm(pcm);
}

SOUNDBUFFER* LoadSndMem(const char* data, int size) {
  if (!data || size <= 0) return nullptr;
  MonoPcm pcm;
  if (DecodeOggMono(reinterpret_cast<const uint8_t*>(data), static_cast<size_t>(size), &pcm)) return SoundFromPcm(pcm);
  return LoadWavMem(data, size);
}

bool readOGGFILE(const char* path, OGGFILEDATA* out) {
  *out = OGGFILEDATA{};
  std::vector<uint8_t> bytes;
  if (!qor::read_whole_file(path, bytes, SOUND_MAX_FILE) || bytes.empty() || bytes.size() > INT32_MAX) return false;
  char* block = static_cast<char*>(std::malloc(bytes.size()));
  if (!block) return false;
  std::memcpy(block, bytes.data(), bytes.size());
  out->data = block;
  out->size = static_cast<int32_t>(bytes.size());
  return true;
}

SOUNDBUFFER* LoadSnd(const char* path) {
  std::vector<uint8_t> bytes;
  if (!qor::read_whole_file(path, bytes, SOUND_MAX_FILE) || bytes.empty()) return nullptr;
  return LoadSndMem(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
}

// ---- resampling and writing ----

short* snd_rescale(const short* samples, int count, int rate) {
  snd_size_after_rescale = 0;
  if (!samples || count <= 0 || rate <= 0) return nullptr;
  const float fn = std::trunc(float(count) * float(SOUND_OUTPUT_RATE) / float(rate));
  if (!(fn >= 1.0f) || fn > float(SOUND_MAX_SAMPLES)) return nullptr;
  const int n = static_cast<int>(fn);
  short* out = static_cast<short*>(std::malloc(static_cast<size_t>(n) * sizeof(short)));
  if (!out) return nullptr;
  for (int i = 0; i < n; i++) {
    const float x = float(i) * float(count - 2) * (1.0f / float(n));
    const int j = std::max(0, static_cast<int>(x));
    const float a = j < count ? float(samples[j]) : 0.0f;
    const float b = j + 1 < count ? float(samples[j + 1]) : a;
    out[i] = static_cast<short>(static_cast<int>((b - a) * (x - std::trunc(x)) + a));
  }
  snd_size_after_rescale = n;
  return out;
}

namespace {

void put_u32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}
void put_u16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

}  // namespace

void WavHeader(uint8_t (&h)[44], int channels, int rate, uint32_t data_bytes) {
  const uint16_t block = uint16_t(channels * 2);
  std::memcpy(h, "RIFF", 4);
  put_u32(h + 4, 36u + data_bytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put_u32(h + 16, 16);
  put_u16(h + 20, WAVE_FORMAT_PCM);
  put_u16(h + 22, uint16_t(channels));
  put_u32(h + 24, uint32_t(rate));
  put_u32(h + 28, uint32_t(rate) * block);
  put_u16(h + 32, block);
  put_u16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  put_u32(h + 40, data_bytes);
}

std::vector<uint8_t> EncodeWavMono16(const int16_t* samples, size_t count, int rate) {
  uint8_t h[44];
  WavHeader(h, 1, rate, uint32_t(count * 2));
  std::vector<uint8_t> out(h, h + sizeof h);
  for (size_t i = 0; i < count; i++) {
    out.push_back(uint8_t(uint16_t(samples[i])));
    out.push_back(uint8_t(uint16_t(samples[i]) >> 8));
  }
  return out;
}

int SaveSnd(const char* path, const char* data, int length) {
  if (!path || length < 0 || (length > 0 && !data)) return 0;
  uint8_t h[44];
  WavHeader(h, 2, SOUND_OUTPUT_RATE, uint32_t(length));
  FILE* f = std::fopen(path, "wb");
  if (!f) return 0;
  bool ok = std::fwrite(h, 1, sizeof h, f) == sizeof h;
  if (ok && length > 0) ok = std::fwrite(data, 1, size_t(length), f) == size_t(length);
  ok = std::fclose(f) == 0 && ok;
  return ok ? 1 : 0;
}
