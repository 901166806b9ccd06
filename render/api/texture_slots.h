#pragma once
// The scene's texture slots and the helpers that turn them into render
// textures: slot n is drawn as render texture n, its derived power texture
// as n + 512. The scene points `TextureSlots` at its table of 448 records.
#include <cstdint>

constexpr int TEXTURE_SLOT_COUNT = 448;
constexpr int TEXTURE_SLOT_SEARCH = 256;  // free-slot search looks at 0..255
constexpr int POWER_TEXTURE_OFFSET = 512;

struct InfoTexture {
  uint8_t used = 0;
  uint8_t hasAlpha = 0;
  uint8_t* pixels = nullptr;  // RGBA, owned, freed with free
  int32_t width = 0, height = 0;
  uint8_t opacity = 0;
  uint8_t powerType = 0;
  uint16_t powerFactors = 0;  // k1 + 16 k2 + 256 k3
  uint8_t* png = nullptr;     // malloc'd
  uint32_t pngSize = 0;
  uint8_t* jp2 = nullptr;
  uint32_t jp2Size = 0;
  uint8_t marker = 0;
  // Scene-side state of the slot, carried by the scene package.
  int32_t animation = 0;       // texture animation and surface marks
  int32_t storageKind = 0;     // 0 as the header says, 1 PNG / packed heights, 2 JPEG 2000
  uint8_t* reducedPixels = nullptr;
  uint8_t* glowPixels = nullptr;
  uint8_t* normalMap = nullptr;
  uint16_t detailFlags = 0;
  uint8_t fullDetail = 1;
  uint32_t colour = 0xFF707070u;  // average colour kept in the package
};

// Null until the scene installs its table; the helpers then do nothing.
extern InfoTexture* TextureSlots;

// First unused slot among 0..255, -1 when all are used (or no table).
int GetNumTexture();
// Decodes slot n's stored image into its pixels and creates render textures
// n and n + 512 (the power texture of type t with factors k1..k3).
void GetTexture(int n, int opacity, int t, int k1, int k2, int k3);
// Makes slot n an s x s opaque white texture.
void InitTextureZero(int n, int s);
// The derived power image of an RGBA block (malloc'd, the caller frees).
uint8_t* PowerImage(const uint8_t* rgba, int w, int h, int type, int k1, int k2, int k3);
