// A received byte stream cut into frames and keep-alives as the network
// thread does. Every frame taken must lie within the bytes and encode back to
// the same bytes; a refused length must be outside 0..8192.
#include <cstdint>
#include <cstring>

#include "net/packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static PAQUET p;
  static uint8_t out[NET_FRAME_MAX];
  size_t at = 0;
  for (int guard = 0; guard < 100000 && at < size; guard++) {
    size_t used = 0;
    FrameResult r = DecodeFrame(data + at, size - at, &p, &used);
    if (r == FrameResult::NeedMore) {
      if (used != 0) __builtin_trap();
      break;
    }
    if (r == FrameResult::Bad) {
      int16_t len;
      memcpy(&len, data + at, 2);
      if (len >= 0 && len <= NET_MAX_PAYLOAD) __builtin_trap();
      break;
    }
    if (used == 0 || used > size - at) __builtin_trap();
    if (r == FrameResult::Frame) {
      size_t n = EncodeFrame(p, out, sizeof out);
      if (n != used || memcmp(out, data + at, n) != 0) __builtin_trap();
    }
    at += used;
  }
  return 0;
}
