// Glyph strips through the three font loaders, without a render API (no
// texture is made), then the width operations. The first byte picks the
// loader and the list length; the strip is a PNG (from memory, or through
// the file loader) or, with bit 7 set, raw RGBA whose width is the second
// byte.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "formats/png.h"
#include "fuzz_files.h"
#include "ui/fonte.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint8_t how = data[0];
  const int list_len = (data[1] * 2) % 300;  // past the 256 records too
  std::string list;
  for (int i = 0; i < list_len; i++) list += char(1 + (i * 37 + data[1]) % 255);
  const char* lst = (how & 0x40) ? nullptr : list.c_str();
  Fonte f;
  if (how & 0x80) {
    const int w = data[2] + 1;
    const size_t bytes = size - 3;
    const int h = int(bytes / (size_t(w) * 4));
    if (h < 1) return 0;
    auto* px = static_cast<char*>(malloc(size_t(w) * size_t(h) * 4));
    memcpy(px, data + 3, size_t(w) * size_t(h) * 4);
    if (how & 1)
      f.sMemLoad(px, w, h, lst, 0);
    else
      f.MemLoad(px, w, h, lst, 0);
  } else if (how & 1) {
    const std::string path = fuzz::write_file("strip.png", data + 3, size - 3);
    f.SetBackgroundColor(data[2], data[2], data[2], 255);
    f.Load(path.c_str(), lst, 0);
    fuzz::remove_file(path);
  } else {
    IMAGE_DATAS img;
    READ_PNG_FROM_MEM(data + 3, size - 3, &img, 0);
    if (!img.data || img.grayscale) {
      free(img.data);
      return 0;
    }
    if (how & 2)
      f.sMemLoad(reinterpret_cast<char*>(img.data), img.width, img.height, lst, 0);
    else
      f.MemLoad(reinterpret_cast<char*>(img.data), img.width, img.height, lst, 0);
  }
  for (int i = 0; i < FONTE_GLYPHS; i++) {
    const FonteGlyph& g = f.glyphs[i];
    if (g.width < 0 || g.width > FONTE_MAX_RUN || g.tx < 0 || g.tx + g.width > FONTE_PAGE_SIDE) abort();
    if (g.width > 0 && g.ty + f.height > FONTE_PAGE_SIDE) abort();
  }
  const std::string text(reinterpret_cast<const char*>(data + 1), strnlen(reinterpret_cast<const char*>(data + 1), size - 1));
  (void)f.LenString(text.c_str());
  (void)f.LenStringW(text.c_str());
  return 0;
}
