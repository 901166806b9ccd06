// XM images straight to the XM reader, then a few ticks of the player:
// counts, envelope points, rows, packed sizes and sample lengths stay
// inside the song model and the image.
#include <cstdint>
#include <cstdlib>

#include "fuzz/tracker_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return tracker_fuzz::read_and_play(data, size, ReadXMSongMem);
}
