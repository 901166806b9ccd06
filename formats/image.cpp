#include "formats/image_internal.h"

#include <cstdarg>
#include <cstdio>

namespace {
thread_local char g_error[256];
}

const char* IMAGE_Error() { return g_error; }

namespace qor_img {

int fail(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(g_error, sizeof g_error, fmt, ap);
  va_end(ap);
  return -1;
}

void clear_error() { g_error[0] = 0; }

bool size_ok(int64_t w, int64_t h) {
  if (w < 1 || h < 1) return fail("image size %lld x %lld is empty", (long long)w, (long long)h), false;
  if (w > IMAGE_MAX_SIDE || h > IMAGE_MAX_SIDE || uint64_t(w) * uint64_t(h) > IMAGE_MAX_PIXELS)
    return fail("image size %lld x %lld is too large", (long long)w, (long long)h), false;
  return true;
}

bool record_ok(const IMAGE_DATAS* im) {
  if (!im || !im->data) return fail("image record has no pixels"), false;
  return size_ok(im->width, im->height);
}

}  // namespace qor_img
