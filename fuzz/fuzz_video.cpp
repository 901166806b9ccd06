// Video files on arbitrary bytes: the frame index (every record inside the
// input), then the first two frames and the last decoded. The decoder
// itself is fuzzed by fuzz_jpeg2000; a frame declaring a large picture in
// a few bytes costs the decoder its whole picture's planes, so the harness
// decodes three frames, not every one, and only inputs whose pictures
// are at most 2048 x 2048 pixels.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "formats/video.h"
#include "fuzz/jpeg2000_size.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz::jpeg2000_pictures_small(data, size, uint64_t(1) << 22)) return 0;
  auto index = std::make_unique<VideoIndex>();
  const int frames = VideoIndexFrames(data, size, index.get());
  for (int k = 0; k < frames; k++)
    if (uint64_t(index->offset[k]) + index->size[k] > size) abort();
  for (int k : {0, 1, frames - 1}) {
    if (k < 0 || k >= frames || (k == frames - 1 && k < 2)) continue;
    IMAGE_DATAS im;
    if (VideoDecodeFrame(data, *index, k, &im) == 0) std::free(im.data);
  }
  return 0;
}
