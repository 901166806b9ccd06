#include "formats/imagefiles.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/textbuf.h"
#include "formats/image_internal.h"
#include "formats/jpeg2000.h"
#include "formats/png.h"

namespace {

// Index just behind the last '.', or 0.
size_t ext_start(const char* name) {
  const char* dot = strrchr(name, '.');
  return dot ? size_t(dot - name) + 1 : 0;
}

thread_local char temp_str[1024];

constexpr size_t kNameCap = 512;

}  // namespace

const char* getExt(const char* name) {
  temp_str[0] = 0;
  if (!name) return temp_str;
  qor::str_copy(temp_str, name + ext_start(name));
  for (char* p = temp_str; *p; p++)
    if (*p >= 'a' && *p <= 'z') *p = char(*p - 'a' + 'A');
  return temp_str;
}

int setExt(char* name, size_t cap, const char* ext) {
  if (!name || !ext || strlen(ext) < 3) return -1;
  size_t len = strnlen(name, cap);
  if (len >= cap) return -1;
  size_t at = ext_start(name);
  if (at + 3 > len) {
    if (at + 3 >= cap) return -1;
    name[at + 3] = 0;
  }
  memcpy(name + at, ext, 3);
  return int(at);
}

int fexist(const char* path) {
  FILE* f = path ? fopen(path, "rb") : nullptr;
  if (!f) return 0;
  fclose(f);
  return 1;
}

void READ_IMAGESTRICT(const char* path, IMAGE_DATAS* image, signed char mode) {
  if (!path || !image) return;
  const char* ext = getExt(path);
  if (strcmp(ext, "PNG") == 0) READ_PNG(path, image, mode);
  else if (strcmp(ext, "JP2") == 0) READ_JPEG2000(path, image, mode);
}

int READ_IMAGE(const char* name, IMAGE_DATAS* image, signed char mode) {
  if (!name || !image) return 0;
  char base[kNameCap];
  if (!qor::str_copy(base, name)) return qor_img::fail("image name longer than %zu characters", kNameCap - 1), 0;
  // The extension is the last dot of the file name itself: a dot in a
  // folder name ("/tmp/a.b/wall") is not one.
  char* file = strrchr(base, '/');
  file = file ? file + 1 : base;
  char* dot = strrchr(file + (file[0] ? 1 : 0), '.');
  if (dot) *dot = 0;
  static const char* const kinds[3] = {"png", "jp2", "j2k"};
  char path[kNameCap + 8];
  for (const char* kind : kinds) {
    qor::str_format(path, sizeof path, "%s.%s", base, kind);
    if (!fexist(path)) continue;
    if (kind == kinds[0]) READ_PNG(path, image, mode);
    else READ_JPEG2000(path, image, mode);
    return 1;
  }
  return 0;
}

int READ_IMG(const char* name, IMAGE_DATAS* image, signed char mode) { return READ_IMAGE(name, image, mode); }

int RESAMPLEIMGWH(IMAGE_DATAS* im, int w, int h) {
  if (!qor_img::record_ok(im) || !qor_img::size_ok(w, h)) return -1;
  if (w == im->width && h == im->height) return 0;
  const size_t bpp = im->grayscale ? 1 : 4;
  unsigned char* out = static_cast<unsigned char*>(malloc(size_t(w) * size_t(h) * bpp));
  if (!out) return qor_img::fail("out of memory resampling to %d x %d", w, h);
  const uint64_t W = uint64_t(im->width), H = uint64_t(im->height);
  for (int i = 0; i < h; i++) {
    const unsigned char* srow = im->data + size_t(H * uint64_t(i) / uint64_t(h)) * W * bpp;
    unsigned char* drow = out + size_t(i) * size_t(w) * bpp;
    for (int j = 0; j < w; j++)
      memcpy(drow + size_t(j) * bpp, srow + size_t(W * uint64_t(j) / uint64_t(w)) * bpp, bpp);
  }
  free(im->data);
  im->data = out;
  im->width = w;
  im->height = h;
  return 0;
}
