// The scene header peek over random package starts, from memory (the
// scripts' header built-ins) and from a file on disk (the player's load
// screen, GetThumbNailQOR): whatever the header announces, the description
// read keeps its end and a thumbnail record holds pixels for its size.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_files.h"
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
  const std::string path = fuzz::write_file("peek.qor", data, size);
  GetThumbNailQOR(path.c_str());
  check_picture(imthumb_qor);
  fuzz::remove_file(path);
  return 0;
}
