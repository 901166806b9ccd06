#pragma once
// Finding and reading images by name, extensions, and nearest resampling.
#include <cstddef>

#include "formats/image.h"

// Text after the last '.' (the whole name when there is none), upper-cased,
// in a buffer of the calling thread valid until its next call. Names are
// cut at 1,023 characters.
const char* getExt(const char* name);

// Overwrites the 3 characters after the last '.' (the first 3 of a name
// without one) with ext. The name lives in a buffer of cap bytes: when the
// new extension runs past the end of the text it is terminated, and when it
// would not fit the buffer nothing is written. Returns the position written,
// or -1.
int setExt(char* name, size_t cap, const char* ext);
template <size_t N>
int setExt(char (&name)[N], const char* ext) {
  return setExt(name, N, ext);
}

// 1 when the file opens for reading, else 0.
int fexist(const char* path);

// Reads by the path's own extension: PNG or JP2; anything else is left.
void READ_IMAGESTRICT(const char* path, IMAGE_DATAS* image, signed char mode);

// Reads the first of base.png, base.jp2, base.j2k that opens (base: the
// name without its last extension); 1 when one was read, 0 when none exists
// or the name is longer than 511 characters (record untouched).
int READ_IMAGE(const char* name, IMAGE_DATAS* image, signed char mode);
int READ_IMG(const char* name, IMAGE_DATAS* image, signed char mode);

// Nearest-neighbour resampling in place to w x h. 0 when done (or nothing
// to do), -1 when the record or the size is unusable (record unchanged).
int RESAMPLEIMGWH(IMAGE_DATAS* image, int w, int h);
