// Tiled picture presentation.
#include "ui/presentation.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "formats/image.h"
#include "formats/imagefiles.h"
#include "render/api/api.h"

void PresentScale(const uint8_t* rgba, int w, int h, uint8_t* rgb, int W, int H) {
  const float fx = float(w) / float(W);
  for (int y = 0; y < H; y++) {
    const int sy = std::min(int(float(y) * float(h) * (1.0f / float(H))), h - 1);
    float sx = 0;
    for (int x = 0; x < W; x++, sx += fx) {
      const uint8_t* s = rgba + (size_t(sy) * size_t(w) + size_t(std::min(int(sx), w - 1))) * 4;
      uint8_t* d = rgb + (size_t(y) * size_t(W) + size_t(x)) * 3;
      d[0] = s[0], d[1] = s[1], d[2] = s[2];
    }
  }
}

bool GESTION_PRESENTATION::PRESENT_Begin(PRESENT* p, int kind, float value, const char* path, int mode) {
  p->kind_value = kind == 2 ? 1.9f : 0.0f;
  p->value = value;
  p->mode = uint8_t(mode);
  p->kind = uint8_t(kind);
  p->zero = 0;
  p->uploaded = 0;
  return PRESENT_Charger(p, path);
}

bool GESTION_PRESENTATION::PRESENT_Charger(PRESENT* p, const char* path) {
  const int W = api ? api->GetWidth() : 0, H = api ? api->GetHeight() : 0;
  // The grid has W / 256 + 1 columns: from 4,096 pixels on, the 17th
  // column would take the tile numbers of the next row.
  if (W < 1 || H < 1 || W >= PRESENT_MAX_WIDTH) return false;
  free(p->pixels);
  // Without a picture (other modes, or one that does not read) the surface is black.
  p->pixels = static_cast<uint8_t*>(calloc(size_t(W) * size_t(H) * 3, 1));
  if (!p->pixels) return false;
  p->width = W;
  p->height = H;
  if (p->mode != 0 && p->mode != 2) return true;
  IMAGE_DATAS img;
  READ_IMAGESTRICT(path, &img, 0);
  if (img.data && img.width > 0 && img.height > 0 && !img.grayscale)
    PresentScale(img.data, img.width, img.height, p->pixels, W, H);
  free(img.data);
  return true;
}

void GESTION_PRESENTATION::PRESENT_Portion256x256(int i, int j, int, const uint8_t* pixels, int width,
                                                  int height) {
  std::vector<uint8_t> tile(size_t(PRESENT_TILE) * PRESENT_TILE * 4, 0);
  const int cw = std::min(PRESENT_TILE, width - PRESENT_TILE * i);
  const int ch = std::min(PRESENT_TILE, height - PRESENT_TILE * j);
  for (int y = 0; y < ch; y++)
    for (int x = 0; x < cw; x++) {
      const uint8_t* s = pixels + (size_t(PRESENT_TILE * j + y) * size_t(width) + size_t(PRESENT_TILE * i + x)) * 3;
      uint8_t* d = &tile[(size_t(y) * PRESENT_TILE + size_t(x)) * 4];
      d[0] = s[0], d[1] = s[1], d[2] = s[2];
    }
  api->SetParams(PARAM_TEXTURE_OPTIONS, 8);
  api->SetParams(PARAM_TEXTURE_OPTIONS, 16);
  api->CreateTexture(base + i + PRESENT_COLUMNS * j, PRESENT_TILE, tile.data(), PRESENT_TILE, 0);
  api->SetParams(PARAM_TEXTURE_OPTIONS, 9);
  api->SetParams(PARAM_TEXTURE_OPTIONS, 15);
}

int GESTION_PRESENTATION::PRESENT_Do(PRESENT* p) {
  if (!api || !p->pixels) return 0;
  const int cols = p->width / PRESENT_TILE + 1, rows = p->height / PRESENT_TILE + 1;
  if (!p->uploaded) {
    for (int j = 0; j < rows; j++)
      for (int i = 0; i < cols; i++) PRESENT_Portion256x256(i, j, 0, p->pixels, p->width, p->height);
    p->uploaded = 1;
  }
  for (int j = 0; j < rows; j++)
    for (int i = 0; i < cols; i++) {
      api->SetTexture(base + i + PRESENT_COLUMNS * j);
      api->Quad(float(PRESENT_TILE * i), float(PRESENT_TILE * j), float(PRESENT_TILE), float(PRESENT_TILE), 0, 0,
                1, 1, 1, 1, 1, 1);
    }
  api->Flush();
  return 0;
}

void GESTION_PRESENTATION::PRESENT_End(PRESENT* p) {
  if (api) {
    const int cols = p->width / PRESENT_TILE + 1, rows = p->height / PRESENT_TILE + 1;
    for (int j = 0; j < rows; j++)
      for (int i = 0; i < cols; i++) api->FreeTexture(base + i + PRESENT_COLUMNS * j);
  }
  free(p->pixels);
  p->pixels = nullptr;
  p->uploaded = 0;
}
