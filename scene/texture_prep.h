#pragma once
// Preparation of one texture or bump-map slot for the renderer: decoding of
// its stored copy, reduction for the load flags, the glow copy of a texture
// and the normal map of a bump map, and the raw-pixel cache side files that
// spare the decoding on the next load. Every function works on one slot and
// keeps no shared mutable state, so workers run them on different slots at
// once.
#include <array>
#include <cstdint>

#include "formats/image.h"
#include "render/api/texture_slots.h"
#include "scene/load_flags.h"

class QOR;

// Status word bit of a slot: it stays compressed, so no glow copy and no
// normal map are made.
constexpr uint16_t SLOT_STAYS_COMPRESSED = 1;

// Reduces the image in place for the load flags; returns the new pixels,
// or null when the image is left as it was.
uint8_t* ReDim(IMAGE_DATAS* image, unsigned flags);

// The glow copy of an RGBA image (a new width x height x 4 buffer the caller
// frees): mode 1 v^3/65536, mode 2 v^2/256, mode 3 (g x v) >> 2 capped at
// 255 with 4-bit gains per channel in gains (bits 0-3, 4-7, 8-11); alpha is
// copied. Null for mode 0 and for any mode above 3.
uint8_t* OverglowTexture(const IMAGE_DATAS* image, uint16_t gains, int mode);

// The glow curves of modes 1 and 2: v^3 / 65536 and v^2 / 256. They are
// constant from the start, so workers read them with no set-up to race.
constexpr std::array<uint8_t, 256> GlowCurve(int power) {
  std::array<uint8_t, 256> c{};
  for (int v = 0; v < 256; v++) c[v] = (uint8_t)(power == 3 ? v * v * v / 65536 : v * v / 256);
  return c;
}
inline constexpr std::array<uint8_t, 256> GLOW_CURVE_CUBE = GlowCurve(3);
inline constexpr std::array<uint8_t, 256> GLOW_CURVE_SQUARE = GlowCurve(2);

// Builds the normal map (RGBA, malloc'd) of a height field. The renderer
// installs it; while it is null, bump slots get no normal map.
extern uint8_t* (*HeightFieldNormalMap)(const uint8_t* heights, int width, int height);

// Slot work. Each answers true when the slot's copy decoded (or came from
// the cache); false when it did not, the slot then holding a placeholder
// (textures: 8 x 8 opaque white; bump maps: a flat 16 x 16 height field).
// The scene argument is not used.
bool ProcessTexture(QOR* scene, InfoTexture* slot, int flags, int glowEnabled);
bool ProcessBump(QOR* scene, InfoTexture* slot, int flags);
bool ProcessBumpW(QOR* scene, InfoTexture* slot, int flags);

// ---- raw texture cache ------------------------------------------------------

// The cache folder, ending in "/"; empty: the cache is off.
extern char TEMPORARY_DIRECTORY_FOR_FILES_RAW_TEXTURES[4096];

// Turns the cache on inside the player's private temporary folder: creates
// "RAW" there (mode 0700; an existing folder of ours is fine) and sets the
// cache folder. A folder that is a link or not a directory leaves the
// cache off. Returns 0, or -1 when the cache stays off.
int RawCacheInit(const char* privateTemporaryFolder);
// Turns the cache off.
void RawCacheOff();

// Suffix of the cache file name for the reduction flags: "H", "G", "F",
// "E", "D" or "".
const char* ReductionSuffix(unsigned flags);
// CRC-32 of "IRAW" followed by the source bytes.
uint64_t RawCacheKey(const uint8_t* source, uint32_t size);
// Cache file name of a source: false when it does not fit.
bool RawCacheFileName(char* out, int cap, uint64_t key, uint32_t sourceSize, unsigned flags);

// Reads one cache file: a new pixel buffer (the caller frees it) with its
// size and alpha flag, or null on a miss: no file, another source length or
// key, sizes that do not match the file's length.
uint8_t* RawCacheLoad(const char* path, int expectedSourceLength, int& width, int& height, int& alpha, int rgba,
                      uint64_t key);
// Writes one cache file under a temporary name and renames it over path, so
// a reader never sees it half written. 0, or -1 when it was not written.
int RawCacheSave(const char* path, int sourceLength, const uint8_t* pixels, int width, int height, int alpha,
                 int rgba, uint64_t key);
