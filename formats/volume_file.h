#pragma once
// Volume files: a cubic voxel grid given as runs of filled voxels along z,
// one list of runs for each (x, y) column, with the world box of the grid.
// Little-endian, no padding:
//   13 bytes  magic ("ERLv1.0(c)RTQ", "ERLv1.2(c)RTQ", anything else: compact)
//   int32     side
//   6 float32 min x, y, z, max x, y, z
//   side x side columns, x outer then y: uint16 count, then count values
//   (1.0: first entry 5 bytes, the others 4; 1.2: 4 bytes each; compact: 2),
//   each entry starting with its uint16 value.
// The values of a column are taken in pairs (A, B): voxels A <= z < B are
// filled, a value equal to the side standing for side - 1.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qor::volume_file {

constexpr size_t MAGIC_SIZE = 13;
constexpr size_t HEADER_SIZE = 41;
constexpr int32_t MAX_SIDE = 512;
constexpr int32_t MAX_COLUMN_VALUES = 2048;

enum class Version { V10, V12, Compact };

struct Volume {
  Version version = Version::Compact;
  int32_t side = 0;
  float min[3] = {0, 0, 0};
  float max[3] = {0, 0, 0};
  // side^3 bytes, 0 or 255; voxel (x, y, z) at x + side * (y + side * z).
  std::vector<uint8_t> grid;
};

Version VersionOf(const uint8_t* magic);

// Only the header: side and box. False for a file shorter than the header
// or a side outside 1..MAX_SIDE.
bool ReadHeader(const uint8_t* data, size_t size, Volume& out, std::string* why = nullptr);

// The whole file. Every column is checked against the bytes left, its count
// against MAX_COLUMN_VALUES and its values against the side before the grid
// is allocated; on failure `out` is left as it was and `why` says what was
// wrong.
bool Read(const uint8_t* data, size_t size, Volume& out, std::string* why = nullptr);

}  // namespace qor::volume_file
