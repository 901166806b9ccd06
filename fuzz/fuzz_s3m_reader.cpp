// S3M images straight to the S3M reader, then a few ticks of the player:
// whatever the counts and parapointers say, the reader fills only its
// tables, reads only the image, and the player stays inside the song.
#include <cstdint>
#include <cstdlib>

#include "fuzz/tracker_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return tracker_fuzz::read_and_play(data, size, ReadS3MSongMem);
}
