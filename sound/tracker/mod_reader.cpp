// The MOD reader: the song name, 15 or 31 sample headers, the order table,
// the patterns the order table names and the sample data, all big-endian
// words. A module comes from a scene package or a script folder: what the
// image lacks reads as zeros, counts are bounded by their tables, and loops
// stay inside their samples.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sound/tracker/song.h"

namespace {

constexpr int MOD_ROWS = 64;
constexpr int GUARD_SAMPLES = 10;  // zero samples after the data, for the mixer's interpolation
constexpr int HEADER_15 = 20 + 15 * 30 + 2 + 128;
constexpr int KIND_16_CHANNELS_256_ORDERS = 272;
constexpr uint8_t EFFECT_PATTERN_BREAK = 13;

// Reads n bytes; what the image does not hold reads as zeros.
void read_or_zero(SNDMyFILE* f, void* dst, int32_t n) {
  const int32_t got = SNDMyfread(dst, 1, n, f);
  if (got < n) std::memset(static_cast<char*>(dst) + got, 0, size_t(n - got));
}

uint8_t byte(SNDMyFILE* f) {
  uint8_t b = 0;
  read_or_zero(f, &b, 1);
  return b;
}

int32_t word_bytes(SNDMyFILE* f) {
  uint8_t b[2];
  read_or_zero(f, b, 2);
  return ((b[0] << 8) | b[1]) * 2;
}

void read_sample_header(SNDMyFILE* f, Sample* s) {
  read_or_zero(f, s->name, 22);
  s->name[22] = 0;
  s->length = word_bytes(f);
  const int8_t fine = int8_t(byte(f) & 0x0F);
  s->finetune = fine >= 8 ? fine - 16 : fine;
  s->volume = std::min<int32_t>(byte(f), 64);
  s->loopStart = word_bytes(f);
  s->loopLength = word_bytes(f);
  // A loop reaching past the sample is cut at its end.
  s->loopStart = std::min(s->loopStart, s->length);
  s->loopLength = std::min(s->loopLength, s->length - s->loopStart);
}

int note_of_period(int period) {
  if (period <= 0) return -1;
  for (int k = 0; k < MOD_NOTES; k++)
    if (std::abs(period - Periods[8][k] / 2) <= 2) return k;
  return -1;
}

void read_pattern(SNDMyFILE* f, ModPattern* p, int channels) {
  p->rows = MOD_ROWS;
  for (int c = 0; c < channels; c++) p->channels[c] = new ModCell[MOD_ROWS];
  for (int r = 0; r < MOD_ROWS; r++)
    for (int c = 0; c < channels; c++) {
      uint8_t b[4];
      read_or_zero(f, b, 4);
      ModCell& cell = p->channels[c][r];
      cell.sample = uint8_t((b[0] & 0xF0) | (b[2] >> 4));
      cell.period = int16_t(((b[0] & 0x0F) << 8) | b[1]);
      cell.effect = b[2] & 0x0F;
      cell.param = b[3];
      if (cell.effect == EFFECT_PATTERN_BREAK) cell.param = uint8_t((b[3] >> 4) * 10 + (b[3] & 15));
      cell.note = int16_t(note_of_period(cell.period));
    }
}

void read_sample_data(SNDMyFILE* f, Sample* s) {
  s->data = nullptr;
  if (s->length < 1) return;
  std::vector<int8_t> bytes(size_t(s->length));
  read_or_zero(f, bytes.data(), s->length);
  s->data = new int16_t[size_t(s->length) + GUARD_SAMPLES]();
  for (int32_t i = 0; i < s->length; i++) s->data[i] = int16_t(bytes[size_t(i)] * 256);
}

}  // namespace

bool ReadModSong(SNDMyFILE* f, Mod* song) {
  if (!f || SNDMyfsize(f) < HEADER_15) return false;
  // The kind is decided by the tag in the first 1,212 bytes.
  char head[1212] = {};
  SNDMyfseek(f, 0);
  const int32_t got = SNDMyfread(head, 1, sizeof head, f);
  const int kind = MODFileTypeMem(head, got);
  SNDMyfseek(f, 0);
  const bool fifteen = kind == 0;
  song->isXM = song->isS3M = 0;
  song->extendedTag = chn;
  read_or_zero(f, song->name, 20);
  song->name[20] = 0;
  const int nsamples = fifteen ? 15 : 31;
  for (int i = 1; i <= nsamples; i++) read_sample_header(f, &song->samples[i]);
  const int order_entries = kind == KIND_16_CHANNELS_256_ORDERS ? 256 : 128;
  song->songLength = std::min<int32_t>(byte(f), order_entries);
  byte(f);  // restart position, not used
  int highest = 0;
  for (int i = 0; i < order_entries; i++) {
    song->orders[i] = byte(f);
    if (i < song->songLength) highest = std::max(highest, song->orders[i]);
  }
  if (!fifteen) {
    uint8_t tag[4];
    read_or_zero(f, tag, 4);
  }
  song->nbPatterns = song->songLength < 1 ? 1 : highest + 1;
  song->patterns = new ModPattern[size_t(song->nbPatterns)];
  const int channels = fifteen ? 4 : (kind & 0xFF);
  NVoices = channels;
  for (int p = 0; p < song->nbPatterns; p++) read_pattern(f, &song->patterns[p], channels);
  song->nbChannels = channels;
  for (int i = 1; i <= nsamples; i++) read_sample_data(f, &song->samples[i]);
  return true;
}
