#pragma once
// One frame drawn through the global render API and read back.
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

#include "formats/image.h"
#include "render/api/api.h"

// One frame: cleared to black, depth test off, `draw` run, then the screen
// read back as RGBA, top row first.
inline std::vector<uint8_t> DrawFrame(const std::function<void()>& draw) {
  Render.BEGIN();
  Render.ClearVideoAndZBuffer(0, 0, 0, 1);
  Render.SetParams(PARAM_DEPTH, 0);
  draw();
  IMAGE_DATAS img;
  Render.GetScreenRAW(&img);
  std::vector<uint8_t> px(img.data, img.data + size_t(img.width) * size_t(img.height) * 4);
  free(img.data);
  Render.END();
  Render.FlipDoubleBuffer();
  return px;
}
