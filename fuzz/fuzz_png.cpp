// PNG readers on arbitrary bytes. The first byte picks the alpha mode and
// the route (memory, or the file reader with its own mode rules); the rest
// is the file. Chunk CRCs are recomputed first, so mutations reach the
// header, the palette and every colour type and row filter instead of
// stopping at a CRC mismatch; bit 7 of the prefix keeps the CRCs as they are.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "formats/png.h"
#include "fuzz_files.h"

namespace {

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

void fix_crcs(std::vector<uint8_t>& png) {
  size_t at = 8;
  while (at + 12 <= png.size()) {
    uint32_t len = be32(&png[at]);
    if (len > png.size() - at - 12) return;
    uint32_t c = crc(&png[at + 4], &png[at + 8], int(len));
    uint8_t* out = &png[at + 8 + len];
    for (int i = 0; i < 4; i++) out[i] = uint8_t(c >> (24 - 8 * i));
    at += 12 + len;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const signed char kModes[] = {0, 1, 2, 3, 4, 5, 6, 7, 88, -1, 9, 0, 6, 6, 0, 88};
  const uint8_t prefix = data[0];
  const signed char mode = kModes[prefix & 15];
  std::vector<uint8_t> png(data + 1, data + size);
  if (!(prefix & 0x80)) fix_crcs(png);
  IMAGE_DATAS im;
  if (prefix & 0x10) {
    const std::string path = fuzz::write_file("in.png", png.data(), png.size());
    if (READ_PNG(path.c_str(), &im, mode) == 0 && !im.data) abort();
    fuzz::remove_file(path);
  } else {
    const int opacity = (prefix >> 5) * 60;
    if (_READ_PNG_FROM_MEM(png.data(), png.size(), &im, mode, opacity) == 0 && !im.data) abort();
  }
  free(im.data);
  return 0;
}
