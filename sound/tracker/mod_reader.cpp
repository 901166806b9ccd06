// The MOD reader: the song name, 15 or 31 sample headers, the order table,
// the patterns the order table names and the sample data, all big-endian
// words. A module comes from a scene package or a script folder: the song
// length is bounded by the order table, loops are cut at their samples, and
// a module whose headers, patterns or sample data run past the image is
// refused whole, as the S3M and XM readers refuse theirs.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/bytereader.h"
#include "sound/tracker/song.h"

namespace {

constexpr int MOD_ROWS = 64;
constexpr int MOD_CELL_BYTES = 4;
constexpr int MOD_SAMPLE_HEADER = 30;
constexpr int GUARD_SAMPLES = 10;  // zero samples after the data, for the mixer's interpolation
constexpr int HEADER_15 = 20 + 15 * MOD_SAMPLE_HEADER + 2 + 128;
constexpr int KIND_16_CHANNELS_256_ORDERS = 272;
constexpr int MOD_KIND_HEAD = 1212;  // the bytes the kind is read from
constexpr uint8_t EFFECT_PATTERN_BREAK = 13;

int32_t word_bytes(const uint8_t* p) { return ((p[0] << 8) | p[1]) * 2; }

bool read_sample_header(qor::ByteReader& r, Sample* s) {
  const uint8_t* h = r.take(MOD_SAMPLE_HEADER);
  if (!h) return false;
  std::memcpy(s->name, h, 22);
  s->name[22] = 0;
  s->length = word_bytes(h + 22);
  const int8_t fine = int8_t(h[24] & 0x0F);
  s->finetune = fine >= 8 ? fine - 16 : fine;
  s->volume = std::min<int32_t>(h[25], 64);
  // A loop outside the sample is cut at its end.
  s->loopStart = std::min(word_bytes(h + 26), s->length);
  s->loopLength = std::min(word_bytes(h + 28), s->length - s->loopStart);
  return true;
}

int note_of_period(int period) {
  if (period <= 0) return -1;
  for (int k = 0; k < MOD_NOTES; k++)
    if (std::abs(period - Periods[8][k] / 2) <= 2) return k;
  return -1;
}

bool read_pattern(qor::ByteReader& r, ModPattern* p, int channels) {
  const uint8_t* b = r.take(size_t(MOD_ROWS) * channels * MOD_CELL_BYTES);
  if (!b) return false;
  p->rows = MOD_ROWS;
  for (int c = 0; c < channels; c++) p->channels[c] = new ModCell[MOD_ROWS];
  for (int row = 0; row < MOD_ROWS; row++)
    for (int c = 0; c < channels; c++, b += MOD_CELL_BYTES) {
      ModCell& cell = p->channels[c][row];
      cell.sample = uint8_t((b[0] & 0xF0) | (b[2] >> 4));
      cell.period = int16_t(((b[0] & 0x0F) << 8) | b[1]);
      cell.effect = b[2] & 0x0F;
      cell.param = b[3];
      if (cell.effect == EFFECT_PATTERN_BREAK) cell.param = uint8_t((b[3] >> 4) * 10 + (b[3] & 15));
      cell.note = int16_t(note_of_period(cell.period));
    }
  return true;
}

bool read_sample_data(qor::ByteReader& r, Sample* s) {
  s->data = nullptr;
  if (s->length < 1) return true;
  const uint8_t* src = r.take(size_t(s->length));
  if (!src) return false;
  s->data = new int16_t[size_t(s->length) + GUARD_SAMPLES]();
  for (int32_t i = 0; i < s->length; i++) s->data[i] = int16_t(int8_t(src[i]) * 256);
  return true;
}

}  // namespace

bool ReadModSongMem(const char* data, int32_t size, Mod* song) {
  if (!data || size < HEADER_15) return false;
  const int kind = MODFileTypeMem(data, std::min(size, MOD_KIND_HEAD));
  qor::ByteReader r(data, size_t(size));
  const bool fifteen = kind == 0;
  song->isXM = song->isS3M = 0;
  song->extendedTag = chn;
  r.read(song->name, 20);
  song->name[20] = 0;
  const int nsamples = fifteen ? 15 : 31;
  for (int i = 1; i <= nsamples; i++)
    if (!read_sample_header(r, &song->samples[i])) return false;
  const int order_entries = kind == KIND_16_CHANNELS_256_ORDERS ? 256 : 128;
  song->songLength = r.get_u8();
  r.skip(1);  // restart position, not used
  if (r.failed || song->songLength > order_entries || !r.fits(order_entries, 1, MOD_MAX_ORDERS)) return false;
  int highest = 0;
  for (int i = 0; i < order_entries; i++) {
    song->orders[i] = r.get_u8();
    if (i < song->songLength) highest = std::max(highest, song->orders[i]);
  }
  if (!fifteen && !r.skip(4)) return false;  // the tag
  const int channels = fifteen ? 4 : (kind & 0xFF);
  const int patterns = song->songLength < 1 ? 1 : highest + 1;
  if (!r.fits(uint64_t(patterns), uint64_t(MOD_ROWS) * channels * MOD_CELL_BYTES, 256)) return false;
  song->patterns = new ModPattern[size_t(patterns)];
  NVoices = channels;
  for (int p = 0; p < patterns; p++) {
    song->nbPatterns = p + 1;  // what FreeTempModSong releases if this one fails
    if (!read_pattern(r, &song->patterns[p], channels)) return false;
  }
  song->nbChannels = channels;
  for (int i = 1; i <= nsamples; i++)
    if (!read_sample_data(r, &song->samples[i])) return false;
  return !r.failed;
}
