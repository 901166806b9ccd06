#pragma once
// The text parameter list of the drawing built-ins: 32 records a script
// fills, then expands into a text by a format.
#include <cstddef>
#include <cstdint>
#include <string>

namespace text_params {

constexpr int kRecords = 32;
// An expanded text holds at most this many bytes, its NUL included.
constexpr std::size_t kExpansion = 1024;

// One record: a setter writes one field and clears the others. The text
// is the script's string as it was when set (a copy, so a string the
// script changes or frees later cannot be read after).
struct Record {
  int32_t i = 0;
  float f = 0.0f;
  std::string s;
};

extern Record PARAMS[kRecords];
extern int32_t nPARAMS;

// Expands the format into out (cap bytes, cut at cap - 1): %d and %i print
// the next record's int, %x it in hexadecimal, %c its low byte, %f and %g
// its float, %s its text, %% a '%'. Items past the records that were set
// print nothing; any other '%' is copied with the character after it
// handled normally. Each expansion reads the list from its first record.
void Expand(const char* format, char* out, std::size_t cap);

}  // namespace text_params
