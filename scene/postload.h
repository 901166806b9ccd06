#pragma once
// Load flags that the steps after reading a package test.
#include <cstdint>

enum : uint32_t {
  LOAD_KEEP_REALTIME_RESOURCES = 0x4,  // bit 2: the sun scene keeps its load-time resources
  LOAD_NO_REMAP = 0x10,                // bit 4
  LOAD_NO_EFFECTS = 0x400,             // bit 10: no effect slots made by the load
  LOAD_NO_DEFERRED = 0x10000,          // bit 16
  LOAD_TEXTURES_COMPRESSED = 0x80000,  // bit 19
  LOAD_ON_THE_FLY = 0x200000,          // bit 21: no lighting, effects or buffers at load
  LOAD_NO_DEFERRED_START = 0x800000,   // bit 23
};

constexpr int QOR_FLAT_BUMP_SIDE = 16;  // texels per side of a flat bump map
