#pragma once
// One picture over the whole render surface: scaled to the surface size,
// cut into 256 x 256 textures and drawn as a grid of screen quads.
#include <cstdint>

class C3DAPIBASE;

constexpr int PRESENT_TILE = 256;
constexpr int PRESENT_COLUMNS = 16;  // tile (i, j) is texture base + i + 16 j
constexpr int PRESENT_MAX_WIDTH = PRESENT_TILE * PRESENT_COLUMNS;

struct PRESENT {
  uint8_t* pixels = nullptr;  // RGB, surface width x height, rows top-down
  float kind_value = 0;       // 1.9 for kind 2
  float value = 0;
  uint8_t mode = 0;
  uint8_t kind = 0;
  uint8_t zero = 0;
  int32_t uploaded = 0;
  int32_t width = 0, height = 0;  // the surface size the pixels were cut for
};

class GESTION_PRESENTATION {
 public:
  C3DAPIBASE* api = nullptr;
  int32_t base = 0;

  void SetAPI(C3DAPIBASE* a) { api = a; }
  void SetTextureBase(int b) { base = b; }
  // False (nothing kept) when the surface is empty or 4,096 pixels wide or more.
  bool PRESENT_Begin(PRESENT* p, int kind, float value, const char* path, int mode);
  bool PRESENT_Charger(PRESENT* p, const char* path);
  int PRESENT_Do(PRESENT* p);
  void PRESENT_Portion256x256(int i, int j, int unused, const uint8_t* pixels, int width, int height);
  void PRESENT_End(PRESENT* p);
};

// Nearest-neighbour scaling of RGBA w x h into RGB W x H, as the
// presentation fills its pixels.
void PresentScale(const uint8_t* rgba, int w, int h, uint8_t* rgb, int W, int H);
