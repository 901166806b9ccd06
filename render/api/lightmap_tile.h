#pragma once
// One tile of the lightmap atlas: where a face's lightmap lives inside a
// page texture of the lightmap container, and the CPU copies the atlas keeps
// of its texels. A tile's number is its position in the atlas's tile list.
#include <cstdint>

struct CLightmap {
  int32_t page = 0;             // lightmap container slot of its page
  int32_t tileX = 0, tileY = 0; // position in standard tiles
  uint8_t* auxBuffer = nullptr;
  uint8_t* backupRGBA = nullptr;  // 4 bytes per texel, kept by the patch calls
  int32_t offsetX = 0, offsetY = 0;  // offset inside the standard tile, in cells
  int32_t width = 4, height = 4;     // size in cells (4: a standard tile)
};
