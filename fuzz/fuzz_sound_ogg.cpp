// Ogg Vorbis images through the whole-sound decoder and the stream's
// blocks: damaged pages end or refuse the stream, never read past it.
#include <cstdint>
#include <cstdlib>

#include "sound/ogg_stream.h"
#include "sound/sound_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  MonoPcm pcm;
  if (DecodeOggMono(data, size, &pcm) && pcm.rate <= 0) abort();
  OggStreamDecoder stream;
  if (stream.Open(data, size, true)) {
    static int16_t block[OGG_BLOCK_FRAMES * 2];
    // A looping stream: a few blocks, a pass that gives nothing must end.
    for (int i = 0; i < 8 && stream.MixNext(block, OGG_BLOCK_FRAMES, 1.5f); i++) {
    }
  }
  return 0;
}
