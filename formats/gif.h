#pragma once
// GIF frames composited onto the full RGBA canvas, with their delays.
#include <cstddef>
#include <cstdint>

#include "formats/image.h"

constexpr int GIF_MAX_FRAMES = 1024;
// Canvas limit: 16M pixels (4096 x 4096), 64 MiB a frame.
constexpr uint64_t GIF_MAX_CANVAS = uint64_t(1) << 24;
// All frame copies of one GIF together stay below this many bytes.
constexpr uint64_t GIF_MAX_BYTES = uint64_t(1) << 30;

// One malloc'd block; each frame is a malloc'd canvas of width x height x 4
// bytes (R, G, B, A, rows top-down). The user frees the frameCount frames,
// then the record.
struct MULTIPLEGIF_DATAS {
  int32_t frameCount;
  int32_t width;
  int32_t height;
  int32_t totalDelay;             // hundredths of a second
  int32_t delays[GIF_MAX_FRAMES];  // 10 each when no frame has a delay
  int32_t maxDelay;
  unsigned char* frames[GIF_MAX_FRAMES];
};

// Null (reason in IMAGE_Error()) when the data is not a GIF, holds no image,
// has more than GIF_MAX_FRAMES frames, a canvas above GIF_MAX_CANVAS pixels,
// or frames reaching GIF_MAX_BYTES; the last three are found from the block
// structure before any frame is decoded. Damaged data after the first frame
// ends the animation there.
MULTIPLEGIF_DATAS* READ_MULTIPLEGIFMEM(const void* data, size_t length);
MULTIPLEGIF_DATAS* READ_MULTIPLEGIF(const char* path);
// The first frame as RGBA, alpha 0; 0 when read, -1 (record untouched) not.
int READ_GIF(const char* path, IMAGE_DATAS* image, int unused);
// The whole file in a new malloc'd buffer; null (size untouched) when it
// does not open.
unsigned char* load_file(const char* path, size_t* size);
// Frees the frames and the record.
void FREE_MULTIPLEGIF(MULTIPLEGIF_DATAS* gif);
