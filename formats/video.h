#pragma once
// The engine's video files: 5 bytes not read, an int32 frame count as
// written (ignored), then from offset 9 frame records back to back, each a
// little-endian int32 length L and L bytes of one JPEG 2000 image (a JP2
// file or a bare codestream).
#include <cstddef>
#include <cstdint>

#include "formats/image.h"

constexpr int VIDEO_MAX_FRAMES = 2048;
constexpr size_t VIDEO_FIRST_RECORD = 9;

// Where each frame's record (its length field included) lies in the file.
struct VideoIndex {
  int count = 0;
  uint32_t offset[VIDEO_MAX_FRAMES];
  uint32_t size[VIDEO_MAX_FRAMES];  // 4 + L
};

// Walks the records. The frame count, or -1 (reason in IMAGE_Error()) when
// the file is shorter than its header, a record's length is not positive or
// runs past the end of the file, or the file is above 4 GiB. Records past
// VIDEO_MAX_FRAMES are not indexed: the video plays its first 2,048 frames.
int VideoIndexFrames(const uint8_t* data, size_t size, VideoIndex* index);

// Decodes frame k as RGBA (three-component frames opaque); 0 when
// decoded, -1 with the record empty when k is not indexed or the frame does
// not decode.
int VideoDecodeFrame(const uint8_t* data, const VideoIndex& index, int k, IMAGE_DATAS* out);
