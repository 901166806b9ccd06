// The front of a scene package, read from any byte source.
#include "scene/header_peek.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "formats/png.h"

using namespace qor::rt;

namespace {

constexpr int BLANK_SIDE = 16;

IMAGE_DATAS blank_picture() {
  IMAGE_DATAS im;
  im.data = static_cast<unsigned char*>(calloc(BLANK_SIDE * BLANK_SIDE * 4, 1));
  im.width = im.height = im.data ? BLANK_SIDE : 0;
  return im;
}

}  // namespace

bool peek_scene_header(ByteIn& in, SceneHeaderPeek& out) {
  QORHeader& h = out.header;
  if (!in.get(h)) return false;
  out.header_read = true;
  if (h.HasDescription) {
    if (!in.get(out.description, sizeof out.description)) return false;
    if (!memchr(out.description, 0, sizeof out.description)) return false;
  }
  if (!h.HasThumbnail) {
    out.thumbnail = blank_picture();
    return out.thumbnail.data != nullptr;
  }
  int32_t n = in.i32();
  if (in.failed || n < 0 || static_cast<uint64_t>(n) > in.remaining()) return false;
  std::vector<uint8_t> png(static_cast<size_t>(n));
  if (!in.get(png.data(), png.size())) return false;
  // A thumbnail that does not decode leaves the reader's stand-in picture.
  READ_PNG_FROM_MEM(png.data(), png.size(), &out.thumbnail, 0);
  if (out.thumbnail.data) return true;
  out.thumbnail_decoded = false;
  out.thumbnail = blank_picture();
  return out.thumbnail.data != nullptr;
}

bool peek_scene_file(const char* path, SceneHeaderPeek& out) {
  FILE* fp = path ? fopen(path, "rb") : nullptr;
  if (!fp) return false;
  StdioCursor c;
  stdio_init(c, fp);
  ByteIn in = stdio_in(c);
  const bool ok = peek_scene_header(in, out);
  fclose(fp);
  return ok;
}
