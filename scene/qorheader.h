#pragma once
// The 360-byte header that begins every scene package. Its layout in memory
// is its layout in the file (little-endian); the writer recomputes every
// field from the scene and the save flags, readers decide from it alone
// which blocks and sections follow in the body.
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct QORHeader {
  char Magic[4];               // "QOR" and a zero byte
  char Banner[256];            // notice, "version 6.2", PACK marks, zero-filled
  int32_t WorldObjectsMode;    // 260: 0 absent, 2 one container, 3 one block per object
  int32_t AddedObjectsMode;    // 264: 0 absent, 1 one container, 2 one block per object
  int32_t LightsMode;          // 268: nonzero: light list in the misc section
  int32_t Reserved272;
  int32_t TexturesMode;        // 276: 0 absent, >= 2 adds the kind word
  int32_t Reserved280;
  int32_t Reserved284;
  int32_t BumpMapsMode;        // 288: 0 absent, 1 packed heights, 2 with kind word
  int16_t SettingsLevel;       // 292
  int16_t WorldGroupWords;     // 294
  int32_t BoneTreesMode;       // 296
  int32_t PrecalcMode;         // 300
  int32_t LightmapsMode;       // 304: 0, 2 RGBA, 3 packed RGB, 4 JPEG 2000, 5 plain RGB
  int32_t NodeListsMode;       // 308
  int16_t SkinningMode;        // 312
  uint8_t AddedSecondMeshes;   // 314
  uint8_t WorldLightPairs;     // 315
  int32_t Reserved316;
  int32_t CompressedObjects;   // 320: 2 containers, 0 plain layouts
  uint8_t TextureCopies;       // 324
  uint8_t LightmapsRGB;        // 325
  uint8_t BumpMode;            // 326
  uint8_t AddedTexts;          // 327
  uint8_t MiscLevel;           // 328
  uint8_t VegetationMode;      // 329
  uint8_t ColoursLevel;        // 330
  uint8_t Reserved331;
  uint8_t PackMode;            // 332: 0 floats, 3 quantised 16-bit, 4 quantised 32-bit
  uint8_t Reserved333;
  uint8_t VegetationShadowMaps;  // 334
  uint8_t HighPrecision;       // 335
  uint8_t HasDescription;      // 336
  uint8_t AnimationLevel;      // 337
  uint8_t ScriptsLevel;        // 338
  uint8_t HasThumbnail;        // 339
  uint8_t SceneOption340;      // 340
  uint8_t AddedFaceExtras;     // 341
  uint8_t Reserved342;
  uint8_t Reserved343;
  uint8_t WorldMorphs;         // 344
  uint8_t Reserved345[3];
  uint8_t DynamicFlagsLevel;   // 348
  uint8_t AddedKindWords;      // 349
  uint8_t RawContainers;       // 350
  uint8_t LinksLevel;          // 351
  uint8_t RawTextures;         // 352
  uint8_t TextureLoadMode;     // 353
  int16_t ShadowLevel;         // 354
  int16_t EmbeddedFilesMode;   // 356: 0 absent, 1 compressed records, 2 plain records
  uint8_t PackedSettings;      // 358
  uint8_t Reserved359;
};
#pragma pack(pop)

static_assert(sizeof(QORHeader) == 360, "the scene header is 360 bytes");
static_assert(offsetof(QORHeader, WorldObjectsMode) == 260);
static_assert(offsetof(QORHeader, SettingsLevel) == 292);
static_assert(offsetof(QORHeader, CompressedObjects) == 320);
static_assert(offsetof(QORHeader, PackMode) == 332);
static_assert(offsetof(QORHeader, HasDescription) == 336);
static_assert(offsetof(QORHeader, DynamicFlagsLevel) == 348);
static_assert(offsetof(QORHeader, ShadowLevel) == 354);
static_assert(offsetof(QORHeader, PackedSettings) == 358);

// Average colour of a slot that is not in use: opaque grey 112.
constexpr uint32_t QOR_NO_TEXTURE_COLOR = 0xFF707070u;

// 32 characters '0'/'1', bit 0 first, in a static buffer the next call
// overwrites. A debugging aid.
const char* binaire(uint32_t value);
