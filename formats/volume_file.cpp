#include "formats/volume_file.h"

#include <cstring>

#include "foundation/bytereader.h"

namespace qor::volume_file {

namespace {

const char kMagic10[] = "ERLv1.0(c)RTQ";
const char kMagic12[] = "ERLv1.2(c)RTQ";

bool fail(std::string* why, const char* text) {
  if (why) *why = text;
  return false;
}

// Bytes of the entries of a column of c values.
size_t EntryBytes(Version v, size_t c) {
  if (c == 0) return 0;
  switch (v) {
    case Version::V10: return 5 + 4 * (c - 1);
    case Version::V12: return 4 * c;
    case Version::Compact: return 2 * c;
  }
  return 0;
}

size_t Stride(Version v, size_t index) {
  if (v == Version::Compact) return 2;
  if (v == Version::V10 && index == 0) return 5;
  return 4;
}

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Walks every column; with a grid, fills it. False at the first column
// that does not fit the file or holds a value past the side.
bool Columns(ByteReader& r, const Volume& v, uint8_t* grid, std::string* why) {
  const size_t s = static_cast<size_t>(v.side);
  for (size_t x = 0; x < s; x++)
    for (size_t y = 0; y < s; y++) {
      const uint16_t c = r.get_u16();
      if (r.failed) return fail(why, "the file ends inside the columns");
      if (c > MAX_COLUMN_VALUES) return fail(why, "a column holds more than 2048 values");
      const size_t bytes = EntryBytes(v.version, c);
      const uint8_t* e = r.take(bytes);
      if (!e) return fail(why, "the file ends inside a column's values");
      size_t at = 0;
      uint16_t a = 0;
      for (size_t i = 0; i < c; i++) {
        uint16_t value = U16(e + at);
        at += Stride(v.version, i);
        if (value > s) return fail(why, "a run reaches past the side");
        if (value == s) value = static_cast<uint16_t>(s - 1);
        if (i % 2 == 0) {
          a = value;
          continue;
        }
        if (!grid) continue;
        for (size_t z = a; z < value; z++) grid[x + s * (y + s * z)] = 255;
      }
    }
  return true;
}

}  // namespace

Version VersionOf(const uint8_t* magic) {
  if (std::memcmp(magic, kMagic10, MAGIC_SIZE) == 0) return Version::V10;
  if (std::memcmp(magic, kMagic12, MAGIC_SIZE) == 0) return Version::V12;
  return Version::Compact;
}

bool ReadHeader(const uint8_t* data, size_t size, Volume& out, std::string* why) {
  ByteReader r(data, size);
  const uint8_t* magic = r.take(MAGIC_SIZE);
  const int32_t side = r.get_i32();
  float box[6];
  for (float& f : box) f = r.get_f32();
  if (r.failed || !magic) return fail(why, "the file is shorter than its header");
  if (side < 1 || side > MAX_SIDE) return fail(why, "the side is outside 1..512");
  out.version = VersionOf(magic);
  out.side = side;
  for (int a = 0; a < 3; a++) out.min[a] = box[a], out.max[a] = box[3 + a];
  return true;
}

bool Read(const uint8_t* data, size_t size, Volume& out, std::string* why) {
  Volume v;
  if (!ReadHeader(data, size, v, why)) return false;
  const size_t s = static_cast<size_t>(v.side);
  // Every column has at least its count: refuse a short file before the
  // walk and the allocation.
  if ((size - HEADER_SIZE) / 2 < s * s) return fail(why, "the file is shorter than its columns");
  ByteReader check(data, size);
  check.seek(HEADER_SIZE);
  if (!Columns(check, v, nullptr, why)) return false;
  v.grid.assign(s * s * s, 0);
  ByteReader fill(data, size);
  fill.seek(HEADER_SIZE);
  Columns(fill, v, v.grid.data(), nullptr);
  out = std::move(v);
  return true;
}

}  // namespace qor::volume_file
