#pragma once
// The picture sizes a JPEG 2000 input declares, read from each codestream's
// start (SOC then SIZ, as both a bare codestream and a JP2 file's codestream
// box begin): the harnesses leave out inputs declaring pictures larger than
// they need. A few hundred bytes can declare a 30-million-pixel picture that
// the decoder accepts and fills plane by plane, seconds an input under the
// sanitizers; a small picture runs the same code.
#include <cstddef>
#include <cstdint>

namespace fuzz {

inline uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

inline bool jpeg2000_pictures_small(const uint8_t* data, size_t size, uint64_t max_pixels) {
  // FF 4F FF 51, Lsiz, Rsiz, Xsiz, Ysiz, XOsiz, YOsiz.
  for (size_t at = 0; at + 24 <= size; at++) {
    if (data[at] != 0xFF || data[at + 1] != 0x4F || data[at + 2] != 0xFF || data[at + 3] != 0x51) continue;
    const uint32_t x = be32(data + at + 8), y = be32(data + at + 12);
    const uint32_t x0 = be32(data + at + 16), y0 = be32(data + at + 20);
    if (x > x0 && y > y0 && uint64_t(x - x0) * uint64_t(y - y0) > max_pixels) return false;
  }
  return true;
}

}  // namespace fuzz
