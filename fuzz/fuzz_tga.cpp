// TGA reader on arbitrary bytes.
#include <cstdint>
#include <cstdlib>

#include "formats/tga.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IMAGE_DATAS im;
  READ_TGA_FROM_MEM(data, size, &im, 0);
  free(im.data);
  return 0;
}
