#pragma once
// Pixel access of scene textures through a pixel variable used as a
// handle (its initial int holds the texture slot): one byte of a colour
// map (four bytes a pixel) or of a bump map (one byte a pixel), a filled
// rectangle, or a rectangle combined with another slot.
#include <cstdint>

#include "script/compiler/program.h"

enum { HASHMAP_SLOTS = 448 };

enum HashMapMap { HASHMAP_COLOUR = 0, HASHMAP_BUMP = 1 };

enum HashMapOperation { HASHMAP_PEEK = 1, HASHMAP_POKE = 2, HASHMAP_SET = 3, HASHMAP_BLT = 4 };

// One map of one texture slot as the scene holds it.
struct ScriptTextureMap {
  uint8_t used = 0;
  uint8_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t* changed = nullptr;  // set to 1: the map goes to the GPU again
};

// Installed by the scene library: the slot's map of the current scene
// (map HASHMAP_COLOUR or HASHMAP_BUMP); false when there is no such slot.
using TextureMapLookup = bool (*)(int slot, int map, ScriptTextureMap* out);
extern TextureMapLookup script_texture_map;

// Peek (x, y, channel) answers the byte; Poke, Set and Blt answer -1. Any
// access outside the pixel buffers, an unknown map or operation, and a
// slot without pixels answer -1 and change nothing.
int HashMap(Variable* handle, int map, int a1, int a2, int a3, int a4, int a5, int a6, int operation);
