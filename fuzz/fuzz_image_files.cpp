// The image readers that take a path or a FILE*, and the name rules of the
// format dispatch. Input: a selector byte, a name up to the first NUL, then
// the file's bytes. The bytes are written to a scratch file; the name (kept
// inside the scratch folder) goes to the dispatch readers, which find
// "img.png", "img.jp2" or "img.j2k" when their rules say so.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "formats/gif.h"
#include "formats/imagefiles.h"
#include "formats/jpeg2000.h"
#include "formats/png.h"
#include "formats/tga.h"
#include "fuzz_files.h"

namespace {

void release(IMAGE_DATAS& im) {
  free(im.data);
  im = IMAGE_DATAS();
}

// Reads the scratch file through a FILE* with one of the stream readers.
void read_stream(const std::string& path, int which, IMAGE_DATAS& im) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) abort();
  if (which) aREAD_JPEG2000(f, &im, 0);
  else READ_JPEG2000(f, &im, 0);
  std::fclose(f);
  release(im);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t selector = data[0];
  const uint8_t* rest = data + 1;
  size_t left = size - 1;
  const uint8_t* nul = static_cast<const uint8_t*>(memchr(rest, 0, left));
  size_t nameLen = nul ? size_t(nul - rest) : 0;
  std::string name(reinterpret_cast<const char*>(rest), nameLen);
  for (char& c : name)
    if (c == '/') c = '_';  // the dispatch stays inside the scratch folder
  if (nul) rest += nameLen + 1, left -= nameLen + 1;

  IMAGE_DATAS im;
  const std::string dir = fuzz::scratch_dir() + "/";
  switch (selector % 6) {
    case 0: {
      const std::string path = fuzz::write_file("in.gif", rest, left);
      READ_GIF(path.c_str(), &im, 0);
      release(im);
      FREE_MULTIPLEGIF(READ_MULTIPLEGIF(path.c_str()));
      fuzz::remove_file(path);
      break;
    }
    case 1: {
      const std::string path = fuzz::write_file("in.tga", rest, left);
      READ_TGA(path.c_str(), &im, 0);
      release(im);
      fuzz::remove_file(path);
      break;
    }
    case 2: {
      const std::string path = fuzz::write_file("in.jp2", rest, left);
      READ_JPEG2000(path.c_str(), &im, 0);
      release(im);
      read_stream(path, 0, im);
      read_stream(path, 1, im);
      fuzz::remove_file(path);
      break;
    }
    default: {
      static const char* const kFiles[] = {"img.png", "img.jp2", "img.j2k"};
      const char* file = kFiles[selector % 6 - 3];
      const std::string path = fuzz::write_file(file, rest, left);
      READ_IMAGE((dir + name).c_str(), &im, 0);
      release(im);
      READ_IMAGESTRICT((dir + name).c_str(), &im, 0);
      release(im);
      fuzz::remove_file(path);
      break;
    }
  }
  return 0;
}
