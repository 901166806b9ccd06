// Raw texture cache side files: decoded pixels kept under a checksum of
// their source copy.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "formats/png.h"
#include "foundation/textbuf.h"
#include "scene/texture_prep.h"

char TEMPORARY_DIRECTORY_FOR_FILES_RAW_TEXTURES[4096] = "";

static constexpr int HEADER_SIZE = 24;

int RawCacheInit(const char* privateTemporaryFolder) {
  RawCacheOff();
  if (!privateTemporaryFolder || !privateTemporaryFolder[0]) return -1;
  const size_t n = strlen(privateTemporaryFolder);
  const char* slash = privateTemporaryFolder[n - 1] == '/' ? "" : "/";
  char folder[sizeof TEMPORARY_DIRECTORY_FOR_FILES_RAW_TEXTURES];
  if (!qor::str_format(folder, sizeof folder, "%s%sRAW", privateTemporaryFolder, slash)) return -1;
  if (mkdir(folder, 0700) != 0 && errno != EEXIST) return -1;
  // Only a real folder of ours: a link planted there would send the cache
  // files elsewhere.
  struct stat st;
  if (lstat(folder, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return -1;
  if (!qor::str_format(TEMPORARY_DIRECTORY_FOR_FILES_RAW_TEXTURES, sizeof TEMPORARY_DIRECTORY_FOR_FILES_RAW_TEXTURES, "%s/", folder)) {
    RawCacheOff();
    return -1;
  }
  return 0;
}

void RawCacheOff() { TEMPORARY_DIRECTORY_FOR_FILES_RAW_TEXTURES[0] = 0; }

const char* ReductionSuffix(unsigned flags) {
  static const struct { unsigned flag; const char* suffix; } SUFFIXES[] = {
      {LOAD_REDUCE_128, "H"}, {LOAD_REDUCE_256, "G"}, {LOAD_REDUCE_512, "F"}, {LOAD_REDUCE_1024, "E"},
      {LOAD_HALVE, "D"}};
  for (const auto& s : SUFFIXES)
    if (flags & s.flag) return s.suffix;
  return "";
}

uint64_t RawCacheKey(const uint8_t* source, uint32_t size) {
  return crc((const unsigned char*)"IRAW", source, (int)size);
}

bool RawCacheFileName(char* out, int cap, uint64_t key, uint32_t sourceSize, unsigned flags) {
  return qor::str_format(out, (size_t)cap, "%sraw%" PRIu64 "%d%s.dat", TEMPORARY_DIRECTORY_FOR_FILES_RAW_TEXTURES,
                         key, (int)sourceSize, ReductionSuffix(flags));
}

static void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = (uint8_t)(v >> (8 * i));
}

static uint32_t Get32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// Bytes of a pixel block, or 0 when the sizes are not those of an image.
static uint64_t PixelBytes(int64_t width, int64_t height, int rgba) {
  if (width <= 0 || height <= 0 || (uint64_t)width * (uint64_t)height > IMAGE_MAX_PIXELS) return 0;
  return (uint64_t)width * (uint64_t)height * (rgba ? 4u : 1u);
}

uint8_t* RawCacheLoad(const char* path, int expectedSourceLength, int& width, int& height, int& alpha, int rgba,
                      uint64_t key) {
  FILE* f = fopen(path, "rb");
  if (!f) return nullptr;
  uint8_t head[HEADER_SIZE];
  uint8_t* pixels = nullptr;
  struct stat st;
  if (fread(head, 1, HEADER_SIZE, f) == HEADER_SIZE && fstat(fileno(f), &st) == 0) {
    const int32_t length = (int32_t)Get32(head), w = (int32_t)Get32(head + 4), h = (int32_t)Get32(head + 8);
    const uint64_t stored = (uint64_t)Get32(head + 16) | (uint64_t)Get32(head + 20) << 32;
    const uint64_t bytes = PixelBytes(w, h, rgba);
    // The file holds exactly the header and the block its sizes give.
    if (length == expectedSourceLength && stored == key && bytes && (uint64_t)st.st_size == HEADER_SIZE + bytes) {
      pixels = (uint8_t*)malloc(bytes);
      if (pixels && fread(pixels, 1, bytes, f) == bytes) {
        width = w;
        height = h;
        alpha = (int32_t)Get32(head + 12);
      } else {
        free(pixels);
        pixels = nullptr;
      }
    }
  }
  fclose(f);
  return pixels;
}

int RawCacheSave(const char* path, int sourceLength, const uint8_t* pixels, int width, int height, int alpha,
                 int rgba, uint64_t key) {
  const uint64_t bytes = PixelBytes(width, height, rgba);
  if (!pixels || !bytes) return -1;
  char temporary[4096 + 80];
  if (!qor::str_format(temporary, sizeof temporary, "%s.XXXXXX", path)) return -1;
  const int fd = mkstemp(temporary);
  if (fd < 0) return -1;
  FILE* f = fdopen(fd, "wb");
  if (!f) {
    close(fd);
    unlink(temporary);
    return -1;
  }
  uint8_t head[HEADER_SIZE];
  Put32(head, (uint32_t)sourceLength);
  Put32(head + 4, (uint32_t)width);
  Put32(head + 8, (uint32_t)height);
  Put32(head + 12, (uint32_t)alpha);
  Put32(head + 16, (uint32_t)key);
  Put32(head + 20, (uint32_t)(key >> 32));
  bool ok = fwrite(head, 1, HEADER_SIZE, f) == HEADER_SIZE && fwrite(pixels, 1, bytes, f) == bytes;
  ok = fclose(f) == 0 && ok;
  if (!ok || rename(temporary, path) != 0) {
    unlink(temporary);
    return -1;
  }
  return 0;
}
