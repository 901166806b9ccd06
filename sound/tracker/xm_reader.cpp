// The XM reader: the header and order table, the packed patterns, then the
// instruments, each with its envelopes, its sample headers and the
// delta-coded data of its samples, which become signed 16-bit mono. Counts,
// envelope points, row counts, packed sizes and sample lengths are checked
// against the song model's tables and the image; a module that breaks one
// is refused whole.
#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/bytereader.h"
#include "sound/tracker/song.h"

namespace {

constexpr int XM_ORDERS = 256;
constexpr int XM_MAX_INSTRUMENTS = MOD_MAX_INSTRUMENTS - 1;
constexpr int XM_MAX_PATTERNS = 256;
constexpr int XM_MAX_ROWS = 256;
constexpr int XM_MAX_SAMPLES_PER_INSTRUMENT = 256;
constexpr int XM_NO_SAMPLE_HEADER = 29;
constexpr int XM_INSTRUMENT_FIELDS = 243;
constexpr int XM_SAMPLE_HEADER = 40;
constexpr uint8_t EFFECT_PATTERN_BREAK = 13;

uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t u32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Notes 1 to 96 and the key off 97; 0 and the bytes above 97 are no note.
int16_t cell_note(uint8_t b) { return b >= 1 && b <= 97 ? int16_t(b) : int16_t(-1); }

// The packed cells in row order, each a mask byte (bit 7) naming the fields
// that follow or a note followed by all four others. A field whose byte is
// missing from the packed size keeps the last byte read.
void unpack_cells(const uint8_t* packed, size_t size, ModPattern* p, int channels) {
  size_t at = 0;
  uint8_t last = 0;
  auto next = [&]() {
    if (at < size) last = packed[at++];
    return last;
  };
  for (int row = 0; row < p->rows && at < size; row++)
    for (int c = 0; c < channels && at < size; c++) {
      ModCell& cell = p->channels[c][row];
      const uint8_t b = next();
      uint8_t mask = 0x1F;
      if (b & 0x80) mask = b;
      else cell.note = cell_note(b);
      if (b & 0x80 && mask & 1) cell.note = cell_note(next());
      if (mask & 2) cell.sample = next();
      if (mask & 4) cell.volume = next();
      if (mask & 8) cell.effect = next();
      if (mask & 16) cell.param = next();
      if (cell.effect == EFFECT_PATTERN_BREAK) cell.param = uint8_t((cell.param >> 4) * 10 + (cell.param & 15));
    }
}

bool read_pattern(qor::ByteReader& r, ModPattern* p, int channels) {
  const size_t start = r.pos;
  const uint32_t header = r.get_u32();
  r.skip(1);
  const uint16_t rows = r.get_u16(), packed = r.get_u16();
  if (r.failed || header < 9 || rows < 1 || rows > XM_MAX_ROWS) return false;
  if (!r.seek(start + header) || !r.fits(packed, 1, UINT16_MAX)) return false;
  p->rows = rows;
  for (int c = 0; c < channels; c++) {
    p->channels[c] = new ModCell[rows];
    for (int k = 0; k < rows; k++) p->channels[c][k].volume = 0;
  }
  unpack_cells(r.take(packed), packed, p, channels);
  return true;
}

bool envelope_ok(int points, int type, int sustain, int loop_start, int loop_end) {
  if (points > MOD_ENVELOPE_POINTS) return false;
  if (type == 0) return true;
  return points >= 1 && sustain < points && loop_start < points && loop_end < points && loop_start <= loop_end;
}

void read_envelope(const uint8_t* h, EnvelopePoint* e) {
  for (int k = 0; k < MOD_ENVELOPE_POINTS; k++) {
    e[k].x = u16(h + 4 * k);
    e[k].y = int16_t(u16(h + 4 * k + 2));
  }
}

bool read_instrument_fields(const uint8_t* h, ModInstrument* ins) {
  for (int k = 0; k < 96; k++) ins->sampleMap[k] = h[33 + k];
  read_envelope(h + 129, ins->volumeEnvelope);
  read_envelope(h + 177, ins->panningEnvelope);
  ins->nbVolumePoints = h[225];
  ins->nbPanningPoints = h[226];
  ins->volumeSustain = h[227];
  ins->volumeLoopStart = h[228];
  ins->volumeLoopEnd = h[229];
  ins->panningSustain = h[230];
  ins->panningLoopStart = h[231];
  ins->panningLoopEnd = h[232];
  ins->volumeType = h[233];
  ins->panningType = h[234];
  ins->vibratoType = h[235];
  ins->vibratoSweep = h[236];
  ins->vibratoDepth = h[237];
  ins->vibratoRate = h[238];
  ins->fadeout = u16(h + 239);
  return envelope_ok(ins->nbVolumePoints, ins->volumeType, ins->volumeSustain, ins->volumeLoopStart,
                     ins->volumeLoopEnd) &&
         envelope_ok(ins->nbPanningPoints, ins->panningType, ins->panningSustain, ins->panningLoopStart,
                     ins->panningLoopEnd);
}

// The header of one sample; bytes gets the size of its data.
bool read_sample_header(qor::ByteReader& r, Sample* s, uint32_t header_size, uint32_t* bytes) {
  const size_t start = r.pos;
  const uint8_t* h = r.take(XM_SAMPLE_HEADER);
  if (!h || !r.seek(start + std::max<uint32_t>(header_size, XM_SAMPLE_HEADER))) return false;
  const uint32_t length = u32(h), loop_start = u32(h + 4), loop_length = u32(h + 8);
  if (length > uint32_t(INT32_MAX)) return false;
  s->is16Bit = (h[14] >> 4) & 1;
  const int shift = s->is16Bit ? 1 : 0;
  *bytes = length;
  s->length = int32_t(length >> shift);
  // A loop outside the sample is cut at its end.
  s->loopStart = int32_t(std::min(loop_start >> shift, uint32_t(s->length)));
  s->loopLength = int32_t(std::min(loop_length >> shift, uint32_t(s->length - s->loopStart)));
  s->volume = std::min<int32_t>(h[12], 64);
  s->finetune = int8_t(h[13]);
  const int loop = h[14] & 3;
  s->loopType = loop == 0 ? 0 : (loop == 2 ? 2 : 1);
  s->panning = h[15];
  s->relativeNote = int8_t(h[16]);
  std::memcpy(s->name, h + 18, 22);
  s->name[22] = 0;
  return true;
}

bool read_sample_data(qor::ByteReader& r, Sample* s, uint32_t bytes) {
  s->data = nullptr;
  if (!r.fits(bytes, 1, UINT32_MAX)) return false;
  const uint8_t* src = r.take(bytes);
  if (s->length < 1) return true;
  s->data = new int16_t[size_t(s->length)];
  if (s->is16Bit) {
    uint16_t acc = 0;
    for (int32_t i = 0; i < s->length; i++) s->data[i] = int16_t(acc = uint16_t(acc + u16(src + 2 * i)));
  } else {
    uint8_t acc = 0;
    for (int32_t i = 0; i < s->length; i++) s->data[i] = int16_t(int8_t(acc = uint8_t(acc + src[i])) * 256);
  }
  return true;
}

bool read_instrument(qor::ByteReader& r, ModInstrument* ins) {
  const size_t start = r.pos;
  const uint8_t* h = r.take(XM_NO_SAMPLE_HEADER);
  if (!h) return false;
  const uint32_t size = u32(h);
  std::memcpy(ins->name, h + 4, 22);
  ins->name[21] = 0;
  const int count = u16(h + 27);
  if (count == 0) return r.seek(start + std::max<uint32_t>(size, XM_NO_SAMPLE_HEADER));
  if (count > XM_MAX_SAMPLES_PER_INSTRUMENT) return false;
  r.seek(start);
  h = r.take(XM_INSTRUMENT_FIELDS);
  if (!h || !r.seek(start + std::max<uint32_t>(size, XM_INSTRUMENT_FIELDS))) return false;
  const uint32_t sample_header = u32(h + 29);
  if (!read_instrument_fields(h, ins) || !r.fits(uint64_t(count), XM_SAMPLE_HEADER, UINT32_MAX)) return false;
  ins->samples = new Sample[size_t(count)];
  ins->nbSamples = count;
  std::vector<uint32_t> bytes(static_cast<size_t>(count));
  for (int k = 0; k < count; k++)
    if (!read_sample_header(r, &ins->samples[k], sample_header, &bytes[size_t(k)])) return false;
  for (int k = 0; k < count; k++)
    if (!read_sample_data(r, &ins->samples[k], bytes[size_t(k)])) return false;
  return true;
}

}  // namespace

bool ReadXMSongMem(const char* data, int32_t size, Mod* song) {
  if (!data || size < 80) return false;
  qor::ByteReader r(data, size_t(size));
  song->isXM = 1;
  song->isS3M = 0;
  r.seek(17);
  r.read(song->name, 20);
  song->name[20] = 0;
  r.seek(60);
  const uint32_t header = r.get_u32();
  song->songLength = r.get_u16();
  song->restartPosition = r.get_u16();
  song->nbChannels = r.get_u16();
  const int patterns = r.get_u16(), instruments = r.get_u16();
  song->linearFrequency = r.get_u16() & 1;
  song->speed = r.get_u16();
  song->tempo = r.get_u16();
  if (r.failed || header < 20 || song->songLength > XM_ORDERS || song->nbChannels < 1 ||
      song->nbChannels > MOD_MAX_CHANNELS || instruments > XM_MAX_INSTRUMENTS || patterns > XM_MAX_PATTERNS)
    return false;
  // A module without patterns has nothing to play.
  if (patterns < 1) return false;
  const uint32_t order_bytes = std::min<uint32_t>(header - 20, XM_ORDERS);
  for (uint32_t i = 0; i < order_bytes; i++) song->orders[i] = r.get_u8();
  if (!r.seek(60 + size_t(header))) return false;
  NVoices = song->nbChannels;
  song->patterns = new ModPattern[size_t(patterns)];
  for (int j = 0; j < patterns; j++) {
    song->nbPatterns = j + 1;  // what FreeTempModSong releases if this one fails
    if (!read_pattern(r, &song->patterns[j], song->nbChannels)) return false;
  }
  song->nbPatterns = patterns;
  song->nbInstruments = instruments;
  for (int k = 1; k <= instruments; k++)
    if (!read_instrument(r, &song->instruments[k])) return false;
  return !r.failed;
}
