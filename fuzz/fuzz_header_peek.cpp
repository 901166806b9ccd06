// The scene header peek over random package starts, from memory (the
// scripts' header built-ins) and from a file on disk (the player's load
// screen, GetThumbNailQOR): whatever the header announces, the description
// read keeps its end and a thumbnail record holds pixels for its size.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "scene/header_peek.h"
#include "scene/scene_run.h"

using namespace qor::rt;

namespace {

void check_picture(const IMAGE_DATAS& im) {
  if (!im.data || im.width <= 0 || im.height <= 0) abort();
  size_t bpp = im.grayscale ? 1 : 4;
  volatile uint8_t last = im.data[static_cast<size_t>(im.width) * im.height * bpp - 1];
  (void)last;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::vector<uint8_t> file(data, data + size);
  MemoryCursor c;
  msInit(c, file.data(), static_cast<int64_t>(file.size()));
  ByteIn in = memory_in(c);
  SceneHeaderPeek peek;
  if (peek_scene_header(in, peek)) {
    if (!memchr(peek.description, 0, sizeof peek.description)) abort();
    check_picture(peek.thumbnail);
  }
  free(peek.thumbnail.data);
  // The disk route, through the player's own reader.
  static char path[64];
  if (!path[0]) snprintf(path, sizeof path, "/tmp/fuzz_header_peek_%d.qor", static_cast<int>(getpid()));
  FILE* f = fopen(path, "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  GetThumbNailQOR(path);
  check_picture(imthumb_qor);
  return 0;
}
