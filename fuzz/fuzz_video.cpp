// Video files on arbitrary bytes: the frame index, then every indexed
// frame decoded.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "formats/video.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto index = std::make_unique<VideoIndex>();
  const int frames = VideoIndexFrames(data, size, index.get());
  for (int k = 0; k < frames && k < 8; k++) {
    IMAGE_DATAS im;
    if (VideoDecodeFrame(data, *index, k, &im) == 0) std::free(im.data);
  }
  return 0;
}
