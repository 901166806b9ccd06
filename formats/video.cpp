// Video files: the frame index and the decoding of one frame.
#include "formats/video.h"

#include <cstdlib>
#include <cstring>

#include "formats/image_internal.h"
#include "formats/jpeg2000.h"

int VideoIndexFrames(const uint8_t* data, size_t size, VideoIndex* index) {
  if (!index) return -1;
  index->count = 0;
  if (!data || size < VIDEO_FIRST_RECORD || size > UINT32_MAX) return qor_img::fail("video: no header");
  size_t at = VIDEO_FIRST_RECORD;
  int count = 0;
  while (at < size) {
    if (size - at < 4) return qor_img::fail("video: truncated frame length");
    int32_t L;
    std::memcpy(&L, data + at, 4);
    if (L <= 0 || size_t(L) > size - at - 4) return qor_img::fail("video: frame length outside the file");
    if (count < VIDEO_MAX_FRAMES) {
      index->offset[count] = uint32_t(at);
      index->size[count] = uint32_t(L) + 4;
      count++;
    }
    at += size_t(L) + 4;
  }
  index->count = count;
  return count;
}

int VideoDecodeFrame(const uint8_t* data, const VideoIndex& index, int k, IMAGE_DATAS* out) {
  if (!out) return -1;
  *out = IMAGE_DATAS{};
  if (!data || k < 0 || k >= index.count) return -1;
  IMAGE_DATAS img;
  if (READ_JPEG2000_FROM_MEM(data + index.offset[k], index.size[k], &img, 0) != 0 || !img.data) {
    std::free(img.data);
    return -1;
  }
  if (img.grayscale) {
    // Grey frames become RGBA so every frame fills a slot the same way.
    const size_t n = size_t(img.width) * size_t(img.height);
    auto* rgba = static_cast<unsigned char*>(std::malloc(n * 4));
    if (!rgba) return std::free(img.data), -1;
    for (size_t i = 0; i < n; i++) {
      rgba[i * 4] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = img.data[i];
      rgba[i * 4 + 3] = 255;
    }
    std::free(img.data);
    img.data = rgba;
    img.grayscale = 0;
  }
  *out = img;
  return 0;
}
