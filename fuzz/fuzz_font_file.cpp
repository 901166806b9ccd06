// Font files through the atlas generator: the face from memory at a small
// size chosen by the first byte, with the outline, shadow and bold options
// of the second, then the strip of the generator text and of a text taken
// from the input.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ui/font2d.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  CFont2DGenerator g;
  g.init();
  g.setParams(1, 0xFFFFFF);
  g.setParams(2, 4 + data[0] % 12);
  g.setParams(5, data[1] & 3);
  if (data[1] & 4) g.setParams(6, unsigned(data[1] >> 4) * 65537);
  g.setParams(11, (data[1] >> 3) & 1);
  const size_t text_len = data[2] % 8;
  if (size < 3 + text_len) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 3), text_len);
  if (!g.memload(reinterpret_cast<const char*>(data + 3 + text_len), int(size - 3 - text_len))) return 0;
  free(g.generate(text.c_str()));
  if (data[0] & 0x80) free(g.generate());
  return 0;
}
