// Volume files of every layout: the reader refuses what does not fit and
// fills only voxels inside the grid.
#include <cstdint>
#include <cstdlib>

#include "formats/volume_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qor::volume_file::Volume v;
  if (!qor::volume_file::Read(data, size, v)) return 0;
  const size_t s = static_cast<size_t>(v.side);
  if (v.grid.size() != s * s * s) abort();
  for (uint8_t b : v.grid)
    if (b != 0 && b != 255) abort();
  return 0;
}
