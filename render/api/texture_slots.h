#pragma once
// The scene's texture slots and the helpers that turn them into render
// textures: slot n is drawn as render texture n, its derived power texture
// as n + 512. The scene points `TextureSlots` at its table of 448 records.
#include <cstdint>
#include <type_traits>

#include "foundation/zerodefault.h"

constexpr int TEXTURE_SLOT_COUNT = 448;
constexpr int TEXTURE_SLOT_SEARCH = 256;  // free-slot search looks at 0..255
constexpr int POWER_TEXTURE_OFFSET = 512;

// Render-texture numbers derived from slot n.
constexpr int TEX_GLOW = 2048;        // n + 2048: glow copy
constexpr int TEX_BUMP_LIT = 2944;    // n + 2944: texture lit through its normal map
constexpr int TEX_NORMAL_MAP = 448;   // n + 448: normal map of bump n
constexpr int TEX_FLAT_HEIGHT = 2496; // n + 2496: flat normal, smoothed height in alpha
constexpr int TEX_HORIZON = 1120;     // n + 1120: four-direction horizon map

// Zero bytes are an empty slot: the fields whose empty value is not zero
// keep their bits XOR that value, so the scene's two tables of 448 records
// need no writes when the scene is made. Value-initialise a record
// (`InfoTexture{}`) to get an empty slot.
struct InfoTexture {
  uint8_t used;
  uint8_t hasAlpha;
  uint8_t* pixels;  // RGBA, owned, freed with free
  int32_t width, height;
  qor::ZeroDefault<uint8_t, 100> opacity;
  uint8_t powerType;
  uint16_t powerFactors;  // k1 + 16 k2 + 256 k3
  uint8_t* png;           // malloc'd
  uint32_t pngSize;
  uint8_t* jp2;
  uint32_t jp2Size;
  uint8_t marker;
  // Scene-side state of the slot, carried by the scene package.
  int32_t animation;    // texture animation and surface marks
  int32_t storageKind;  // 0 as the header says, 1 PNG / packed heights, 2 JPEG 2000
  uint8_t* reducedPixels;
  uint8_t* glowPixels;
  uint8_t* normalMap;
  uint16_t detailFlags;
  qor::ZeroDefault<uint8_t, 1> fullDetail;
  qor::ZeroDefault<uint32_t, 0xFF707070u> colour;  // average colour kept in the package
};
static_assert(std::is_trivially_default_constructible_v<InfoTexture>);

// Frees a slot's packed copies (PNG and JPEG 2000, which may be one block)
// and zeroes their sizes.
void FreePackedCopies(InfoTexture& t);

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
