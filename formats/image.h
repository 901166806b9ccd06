#pragma once
// The image record every codec fills or reads, and the limits every reader
// applies to sizes that come from outside.
#include <cstddef>
#include <cstdint>

// Rows top-down, no padding: 4 bytes R, G, B, A per pixel, or 1 grey byte
// per pixel when grayscale is 1. The reader that fills a record mallocs data
// (it never frees what was there); the record's user frees it.
struct IMAGE_DATAS {
  unsigned char* data = nullptr;
  int width = 0;
  int height = 0;
  int alpha = 0;      // 1 when A is the image's own transparency
  int grayscale = 0;  // 1 when data holds 1 byte per pixel
};

// No reader accepts a side above IMAGE_MAX_SIDE or more than IMAGE_MAX_PIXELS
// pixels (16384 x 16384: 1 GiB of RGBA).
constexpr int IMAGE_MAX_SIDE = 1048576;
constexpr uint64_t IMAGE_MAX_PIXELS = uint64_t(1) << 28;

// Why the last read or write on this thread failed ("" when none did).
const char* IMAGE_Error();
