// PNG reader on arbitrary bytes, with each alpha mode family.
#include <cstdint>
#include <cstdlib>

#include "formats/png.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IMAGE_DATAS im;
  signed char mode = static_cast<signed char>(size ? data[0] % 8 : 0);
  _READ_PNG_FROM_MEM(data, size, &im, mode, 200);
  free(im.data);
  return 0;
}
