#pragma once
// The load-flag word of QOR::Load: one name per bit, with what the bit does
// at load. The whole word is also handed to the decompression jobs and the
// texture workers, which test some of the bits themselves.
#include <cstdint>

enum : uint32_t {
  // The scene's bump mode is forced to 1 whatever the header says.
  LOAD_BUMP_WORLD = 0x1,
  // A scene lit by the sun keeps its realtime resources at the end of the load.
  LOAD_KEEP_REALTIME_RESOURCES = 0x4,
  // The scene keeps its ambient, interior and daylight colours (the stored
  // ones are read and dropped) and sends no ambient colour to the render API.
  LOAD_KEEP_COLOURS = 0x8,
  // Lighting computed at load: a sun-lit lightmap base size of 16 (else 8),
  // and the lightmap coordinates are not remapped.
  LOAD_NO_REMAP = 0x10,
  // Lighting computed at load with the sun: a lightmap base size of 4.
  LOAD_LIGHTMAP_4 = 0x20,
  // The scene keeps its current sun direction.
  LOAD_KEEP_SUN = 0x40,
  // Textures are reduced to 256 texels a side.
  LOAD_REDUCE_256 = 0x100,
  // No effect slots are made by the load.
  LOAD_NO_EFFECTS = 0x400,
  // Textures are reduced to 512 texels a side.
  LOAD_REDUCE_512 = 0x800,
  // Textures are reduced to 128 texels a side (256 for very large images).
  LOAD_REDUCE_128 = 0x1000,
  // A secondary scene: its lights stay in its own tables and never reach the
  // render API, and no trees are built.
  LOAD_SECONDARY = 0x2000,
  // The three shadow-mapping switches are set to 2 once the header is read.
  LOAD_SHADOWS_FORCED = 0x4000,
  // The load ends after the bump maps, before the embedded files, with no
  // post-load step; the added objects skip their texture-state scan and the
  // textures get no glow copies.
  LOAD_END_BEFORE_FILES = 0x8000,
  // Texture and bump-map records are read and dropped, the scratch block is
  // not read, and no texture decoding is deferred.
  LOAD_SKIP_TEXTURES = 0x10000,
  // The scene keeps its current lights (and its soft-shadow penumbra).
  LOAD_KEEP_LIGHTS = 0x20000,
  // Both sides of images from 257 texels up are halved.
  LOAD_HALVE = 0x40000,
  // Textures and bump maps stay compressed; the load uploads colour
  // placeholders and the per-frame deferred processing decodes them.
  LOAD_DEFER_TEXTURES = 0x80000,
  // In a merge load into a scene with a fixed texture set, merged faces keep
  // their stored texture numbers.
  LOAD_KEEP_MERGED_TEXTURES = 0x100000,
  // Loaded on the fly on a loader job: no world reset at set-up, no effects,
  // lighting or buffers at load; QOR::FinishLoad makes the GPU side later.
  LOAD_ON_THE_FLY = 0x200000,
  // Textures are reduced to 1,024 texels a side.
  LOAD_REDUCE_1024 = 0x400000,
  // Deferred textures are prepared, but only the per-frame deferred
  // processing starts their decoding.
  LOAD_NO_DEFER_START = 0x800000,
};
