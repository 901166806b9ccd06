// The S3M reader: the header, the order list, the instruments reached by
// their parapointers (each one sample, converted to signed 16-bit mono with
// its C2Spd folded into a finetune and a note offset) and the packed
// patterns. Every count is bounded by the song model's tables and every
// parapointer and data block by the image; a module that breaks either is
// refused whole.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/bytereader.h"
#include "sound/tracker/song.h"

namespace {

constexpr int S3M_ROWS = 64;
constexpr int S3M_HEADER = 96;
constexpr int S3M_INSTRUMENT_HEADER = 80;
constexpr int S3M_MAX_INSTRUMENTS = MOD_MAX_SAMPLES - 1;
constexpr int S3M_MAX_PATTERNS = 512;
constexpr uint8_t EFFECT_C_BREAK = 3;
constexpr uint8_t NO_VOLUME = 255;
constexpr uint8_t ONLY_INSTRUMENT = 255;

// Finetune and note offset of a C2Spd: the S3M period of C-4 at that rate
// looked up in rows 1 to 15 of the S3M scale.
void fold_c2spd(Sample* s) {
  s->finetune = s->noteOffset = 0;
  if (s->c2spd < 1) return;
  const int32_t k = 14317056 / s->c2spd;
  int32_t best = -1, best_row = 8, best_note = 36;
  for (int r = 1; r < 16; r++)
    for (int n = 0; n < MOD_NOTES; n++) {
      const int32_t d = std::abs(k - PeriodsS3M[r][n]);
      if (best < 0 || d < best) best = d, best_row = r, best_note = n;
    }
  s->finetune = best_row - 8;
  s->noteOffset = best_note - 36;
}

bool read_instrument_header(qor::ByteReader& r, Sample* s) {
  const uint8_t* h = r.take(S3M_INSTRUMENT_HEADER);
  if (!h) return false;
  auto u32 = [&](int at) { return uint32_t(h[at]) | uint32_t(h[at + 1]) << 8 | uint32_t(h[at + 2]) << 16 | uint32_t(h[at + 3]) << 24; };
  s->fileOffset = int32_t(((uint32_t(h[13]) << 16) | h[14] | uint32_t(h[15]) << 8) * 16u);
  const uint32_t length = u32(16), loop_begin = u32(20), loop_end = u32(24);
  if (length > uint32_t(INT32_MAX / 4)) return false;
  s->length = int32_t(length);
  s->volume = std::min<int32_t>(h[28], 64);
  s->loopOn = h[31] & 1;
  s->isStereo = (h[31] >> 1) & 1;
  s->is16Bit = (h[31] >> 2) & 1;
  s->c2spd = int32_t(std::min<uint32_t>(u32(32), INT32_MAX));
  std::memcpy(s->name, h + 48, 28);
  s->name[27] = 0;
  // A loop outside the sample is cut at its end.
  const uint32_t begin = std::min(loop_begin, length), end = std::min(loop_end, length);
  s->loopStart = int32_t(begin);
  s->loopLength = s->loopOn && end > begin ? int32_t(end - begin) : 0;
  fold_c2spd(s);
  return true;
}

// The data at the sample's offset, unsigned 8 or 16 bits, mono or stereo
// pairs averaged; false when it runs past the image.
bool read_sample_data(qor::ByteReader& r, Sample* s) {
  s->data = nullptr;
  if (s->length < 1) return true;
  const size_t width = size_t(s->is16Bit ? 2 : 1) * (s->isStereo ? 2 : 1);
  if (!r.seek(size_t(s->fileOffset)) || !r.fits(uint64_t(s->length), width, UINT32_MAX)) return false;
  const uint8_t* src = r.take(size_t(s->length) * width);
  s->data = new int16_t[size_t(s->length)];
  for (int32_t i = 0; i < s->length; i++) {
    const uint8_t* p = src + size_t(i) * width;
    if (s->is16Bit) {
      int32_t u = p[0] | p[1] << 8;
      if (s->isStereo) u = (u + (p[2] | p[3] << 8)) >> 1;
      s->data[i] = int16_t(float(u - 32767) * 0.6666667f);
    } else {
      int32_t u = p[0];
      if (s->isStereo) u = (u + p[1]) >> 1;
      s->data[i] = int16_t(u * 192 - 24384);
    }
  }
  return true;
}

// One packed pattern: 64 rows of (channel, what) entries ended by 0 bytes.
// An entry for channel 31 is an entry like any other.
bool read_pattern(qor::ByteReader& r, Mod* song, ModPattern* p) {
  p->rows = S3M_ROWS;
  for (ModCell*& c : p->channels) {
    c = new ModCell[S3M_ROWS];
    for (int k = 0; k < S3M_ROWS; k++) c[k].volume = NO_VOLUME;
  }
  if (!r.skip(2)) return false;
  int last_instrument[MOD_MAX_CHANNELS] = {};
  for (int row = 0; row < S3M_ROWS;) {
    const uint8_t e = r.get_u8();
    if (r.failed) return false;
    if (e == 0) {
      row++;
      continue;
    }
    const int c = e & 31;
    song->nbChannels = std::max(song->nbChannels, c + 1);
    ModCell& cell = p->channels[c][row];
    if (e & 32) {
      const uint8_t h = r.get_u8(), i = r.get_u8();
      if (h == ONLY_INSTRUMENT) {
        cell.sample = i;
      } else {
        const int ins = i ? i : last_instrument[c];
        if (i) last_instrument[c] = i;
        cell.sample = uint8_t(ins);
        cell.note = int16_t((h & 15) + (h >> 4) * 12 + song->samples[ins].noteOffset);
      }
    }
    if (e & 64) cell.volume = r.get_u8();
    if (e & 128) {
      cell.effect = r.get_u8();
      cell.param = r.get_u8();
      if (cell.effect == EFFECT_C_BREAK) cell.param = uint8_t((cell.param >> 4) * 10 + (cell.param & 15));
    }
    if (r.failed) return false;
  }
  return true;
}

void set_channel_pans(Mod* song) {
  for (int i = 0; i < MOD_MAX_CHANNELS; i++) {
    const int k = song->channelSettings[i] & 0x7F;
    if (k < 8) song->channelPan[i] = 0.5f - float(k) / 14.0f;
    else if (k < 16) song->channelPan[i] = 0.5f + float(k - 8) / 14.0f;
  }
}

}  // namespace

bool ReadS3MSongMem(const char* data, int32_t size, Mod* song) {
  if (!data || size < S3M_HEADER) return false;
  CalculesPeriodes();
  qor::ByteReader r(data, size_t(size));
  song->isS3M = 1;
  song->isXM = 0;
  song->linearFrequency = 0;
  r.read(song->name, 28);
  song->name[27] = 0;
  r.skip(4);
  const uint16_t orders = r.get_u16(), instruments = r.get_u16(), patterns = r.get_u16();
  r.skip(10);
  song->s3mGlobalVolume = r.get_u8();
  song->s3mSpeed = r.get_u8();
  song->s3mTempo = r.get_u8();
  song->s3mMasterVolume = r.get_u8();
  song->s3mUltraClick = r.get_u8();
  song->s3mDefaultPan = r.get_u8();
  song->speed = song->s3mSpeed;
  song->tempo = song->s3mTempo;
  r.skip(10);
  r.read(song->channelSettings, MOD_MAX_CHANNELS);
  if (orders > MOD_MAX_ORDERS || instruments > S3M_MAX_INSTRUMENTS || patterns > S3M_MAX_PATTERNS) return false;
  if (!r.fits(orders + 2u * instruments + 2u * patterns, 1, UINT32_MAX)) return false;
  set_channel_pans(song);
  song->songLength = orders;
  for (int i = 0; i < orders; i++) song->orders[i] = r.get_u8();
  for (int i = 0; i < instruments; i++) song->instrumentPointers[i] = r.get_u16();
  for (int i = 0; i < patterns; i++) song->patternPointers[i] = r.get_u16();
  song->nbInstruments = instruments;
  for (int k = 1; k <= instruments; k++) {
    Sample* s = &song->samples[k];
    if (!r.seek(size_t(song->instrumentPointers[k - 1]) * 16) || !read_instrument_header(r, s) ||
        !read_sample_data(r, s))
      return false;
  }
  song->nbPatterns = patterns;
  song->patterns = new ModPattern[std::max<size_t>(patterns, 1)];
  song->nbChannels = 0;
  for (int j = 0; j < patterns; j++) {
    song->nbPatterns = j + 1;  // what FreeTempModSong releases if this one fails
    if (!r.seek(size_t(song->patternPointers[j]) * 16) || !read_pattern(r, song, &song->patterns[j])) return false;
  }
  song->nbPatterns = patterns;
  // A module without patterns has nothing to play; one whose patterns hold
  // no note still plays its rows, on one silent channel.
  if (patterns == 0) return false;
  song->nbChannels = std::max(song->nbChannels, 1);
  return !r.failed;
}
