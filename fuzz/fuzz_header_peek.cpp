// The scene header peek over random package starts: whatever the header
// announces, the description read keeps its end and a thumbnail record
// holds pixels for its size.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "scene/builtins/scene_files.h"

using namespace qor::rt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::vector<uint8_t> file(data, data + size);
  MemoryCursor c;
  msInit(c, file.data(), static_cast<int64_t>(file.size()));
  ByteIn in = memory_in(c);
  SceneHeaderPeek peek;
  if (peek_scene_header(in, peek)) {
    if (!memchr(peek.description, 0, sizeof peek.description)) abort();
    const IMAGE_DATAS& im = peek.thumbnail;
    if (!im.data || im.width <= 0 || im.height <= 0) abort();
    size_t bpp = im.grayscale ? 1 : 4;
    volatile uint8_t last = im.data[static_cast<size_t>(im.width) * im.height * bpp - 1];
    (void)last;
  }
  free(peek.thumbnail.data);
  return 0;
}
