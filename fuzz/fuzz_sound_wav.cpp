// WAV images from packages and script folders: whatever the chunks say,
// the reader stays in the image and gives mono samples at a rate.
#include <cstdint>
#include <cstdlib>

#include "sound/sound_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MonoPcm pcm;
  if (DecodeWavMono(data, size, &pcm)) {
    if (pcm.rate <= 0) abort();
    if (pcm.samples.size() > size) abort();  // never more samples than bytes
  } else if (!pcm.samples.empty()) {
    abort();
  }
  return 0;
}
