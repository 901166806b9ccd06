#pragma once
// Shared by the codecs of this folder only.
#include "formats/image.h"

namespace qor_img {

// Records the reason of a failure for IMAGE_Error(); returns -1.
int fail(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void clear_error();

// True when w x h is a size the readers accept (sides 1..IMAGE_MAX_SIDE,
// at most IMAGE_MAX_PIXELS); sets the error otherwise.
bool size_ok(int64_t w, int64_t h);

// Bytes of a record's pixels: w x h x (grayscale ? 1 : 4).
inline size_t pixel_bytes(const IMAGE_DATAS& im) {
  return size_t(im.width) * size_t(im.height) * (im.grayscale ? 1 : 4);
}

// True when the record holds pixels of a size the codecs accept.
bool record_ok(const IMAGE_DATAS* im);

// Sets every field; data is taken as is.
inline void set_record(IMAGE_DATAS* im, unsigned char* data, int w, int h, int alpha, int grey) {
  im->data = data;
  im->width = w;
  im->height = h;
  im->alpha = alpha;
  im->grayscale = grey;
}

}  // namespace qor_img
