#pragma once
// The forms file: every form list with the forms' image file name.
// Little-endian, no padding:
//   1024 bytes  image file name (NUL-terminated text, then whatever)
//   int32       L, the number of form lists, then L lists:
//     int32     F, the number of forms, then F forms:
//       int32 tag, int32 N, int32 reserved, float32 x, float32 y,
//       int32 reserved (again), N x (float32 x, float32 y), N x float32 length
// A form record is 24 + 12 N bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qor::forms_file {

constexpr size_t NAME_SIZE = 1024;
constexpr int32_t MAX_POINTS = 4096;

struct Form {
  int32_t tag = 0;
  int32_t reserved = 0;
  float x = 0, y = 0;
  std::vector<float> points;   // x, y pairs
  std::vector<float> lengths;  // one per point
};

struct File {
  char name[NAME_SIZE] = {};
  std::vector<std::vector<Form>> lists;
};

// The file's bytes.
std::vector<uint8_t> Write(const File& f);

// The whole file, or false (out unchanged, `why` set) when it is shorter
// than its counts announce, a count is negative or a form holds more than
// MAX_POINTS points. Bytes after the last list are ignored.
bool Read(const uint8_t* data, size_t size, File& out, std::string* why = nullptr);

}  // namespace qor::forms_file
