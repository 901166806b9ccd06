// JPEG 2000 reader (plain streams and tiled packs) and the length-prefixed
// block reader on arbitrary bytes.
#include <cstdint>
#include <cstdlib>

#include "formats/jpeg2000.h"
#include "fuzz/jpeg2000_size.h"

// Pictures up to 2048 x 2048 pixels (fuzz/jpeg2000_size.h).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz::jpeg2000_pictures_small(data, size, uint64_t(1) << 22)) return 0;
  IMAGE_DATAS im;
  READ_JPEG2000(data, size, &im, 1);
  free(im.data);
  READ_JPEG2000_FROM_MEM(data, size, &im, 0);
  free(im.data);
  return 0;
}
