// JPEG 2000 reader (plain streams and tiled packs) and the length-prefixed
// block reader on arbitrary bytes.
#include <cstdint>
#include <cstdlib>

#include "formats/jpeg2000.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IMAGE_DATAS im;
  READ_JPEG2000(data, size, &im, 1);
  free(im.data);
  READ_JPEG2000_FROM_MEM(data, size, &im, 0);
  free(im.data);
  return 0;
}
