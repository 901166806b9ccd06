// GIF frame reader on arbitrary bytes.
#include <cstdint>

#include "formats/gif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FREE_MULTIPLEGIF(READ_MULTIPLEGIFMEM(data, size));
  return 0;
}
