#pragma once
// Packed-data records. The names run against their usual meaning: the
// Inflate... functions pack, the Deflate... functions unpack.
//   kind 0  zlib stream without its 2-byte header (DEFLATE + Adler-32)
//   kind 1  stride-2 delta split into two byte planes, own coder
//   kind 2  byte delta, own coder with fixed codes only
//   kind 3  stride-4 delta (RGBA pixels), own coder
//   kind 4  stride-3 delta (RGB pixels), own coder
// Every function returns null (or -1) on failure: bad kind, zlib error,
// damaged or short stream, memory exhausted.
#include <cstddef>
#include <cstdint>

struct Inflate {
  uint32_t kind;
  uint32_t packed_length;
  uint32_t raw_length;
  uint8_t* data;
};

enum { INFLATE_MAX_KIND = 4 };

Inflate* InflateNormal(const uint8_t* data, size_t n);  // kind 0, zlib default level
Inflate* InflateQuick(const uint8_t* data, size_t n);   // kind 0, zlib level 1
Inflate* InflateDatas(const uint8_t* data, size_t n, int kind);  // kinds 0 and 1
Inflate* InflateWav(const uint8_t* data, size_t n);   // kind 1
Inflate* InflateSub(const uint8_t* data, size_t n);   // kind 2
Inflate* InflateSub4(const uint8_t* data, size_t n);  // kind 3
Inflate* InflateSub3(const uint8_t* data, size_t n);  // kind 4

// Unpacks a record whose data is the bare packed stream; returns a new
// malloc'd buffer of raw_length bytes.
uint8_t* DeflateDatas(const Inflate* record);
// Unpacks a record whose data has a 2-byte zlib header in front of the packed
// stream: the own decoder first, zlib (with its Adler-32 check) when the own
// one refuses it. Both read every valid stream to the same bytes.
uint8_t* DeflateDatasZLIB(const Inflate* record);

// Whole zlib stream (header included) at level 1 into *result; returns its
// length, or -1.
long CompressData(const uint8_t* data, size_t n, uint8_t** result);
// zlib's uncompress of a whole stream into a new zero-filled buffer of raw
// bytes; null when zlib fails.
uint8_t* DecompressData(const uint8_t* data, size_t packed, size_t raw);

// Frees a record and its data.
void FreeInflate(Inflate* record);
