// Texture pixel access by variable.
#include "script/compiler/hashmap.h"

#include <algorithm>
#include <atomic>

TextureMapLookup script_texture_map = nullptr;

namespace {

enum { COLOUR_BYTES = 4, BLT_MODES = 6 };

bool lookup(int slot, int map, ScriptTextureMap* m) {
  if (!script_texture_map || slot < 0 || slot >= HASHMAP_SLOTS) return false;
  if (!script_texture_map(slot, map, m)) return false;
  return m->used && m->pixels && m->width > 0 && m->height > 0;
}

int stride(int map) { return map == HASHMAP_COLOUR ? COLOUR_BYTES : 1; }

bool inside(const ScriptTextureMap& m, int x, int y) { return x >= 0 && y >= 0 && x < m.width && y < m.height; }

// The rectangle [x0, x1) x [y0, y1) lies in the map (an empty one always does).
bool rect_inside(const ScriptTextureMap& m, int x0, int y0, int x1, int y1) {
  if (x0 >= x1 || y0 >= y1) return true;
  return x0 >= 0 && y0 >= 0 && x1 <= m.width && y1 <= m.height;
}

uint8_t* at(const ScriptTextureMap& m, int map, int x, int y) {
  return m.pixels + (static_cast<int64_t>(y) * m.width + x) * stride(map);
}

uint8_t combine(int mode, uint8_t d, uint8_t s) {
  switch (mode) {
    case 0: return s;
    case 1: return static_cast<uint8_t>(d + s);
    case 2: return static_cast<uint8_t>(std::min(d + s, 255));
    case 3: return static_cast<uint8_t>((s * d) >> 8);
    case 4: return s < d ? static_cast<uint8_t>(d - s) : 0;
    default: return static_cast<uint8_t>(d - s);  // mode 5 of a colour map
  }
}

int blt(const ScriptTextureMap& dst, int map, int x0, int y0, int x1, int y1, int source, int mode) {
  if (mode < 0 || mode >= BLT_MODES) return -1;
  if (x0 >= x1 || y0 >= y1) return -1;
  ScriptTextureMap src;
  if (!lookup(source, map, &src)) return -1;
  if (!rect_inside(dst, x0, y0, x1, y1) || !rect_inside(src, x0, y0, x1, y1)) return -1;
  // A bump map's mode 5 saturates like mode 2; a colour map combines all
  // four channels of each pixel.
  if (map == HASHMAP_BUMP && mode == 5) mode = 2;
  const int n = stride(map);
  for (int x = x0; x < x1; x++)
    for (int y = y0; y < y1; y++) {
      uint8_t* d = at(dst, map, x, y);
      const uint8_t* s = at(src, map, x, y);
      for (int c = 0; c < n; c++) d[c] = combine(mode, d[c], s[c]);
    }
  return -1;
}

}  // namespace

namespace {

int run(ScriptTextureMap& m, int map, int a1, int a2, int a3, int a4, int a5, int a6, int operation) {
  const bool colour = map == HASHMAP_COLOUR;
  switch (operation) {
    case HASHMAP_PEEK:
      if (!inside(m, a1, a2) || (colour && (a3 < 0 || a3 >= COLOUR_BYTES))) return -1;
      return at(m, map, a1, a2)[colour ? a3 : 0];
    case HASHMAP_POKE: {
      if (!inside(m, a1, a2) || (colour && (a3 < 0 || a3 >= COLOUR_BYTES))) return -1;
      at(m, map, a1, a2)[colour ? a3 : 0] = static_cast<uint8_t>(colour ? a4 : a3);
      return -1;
    }
    case HASHMAP_SET: {
      const int channel = colour ? a5 : 0;
      const uint8_t value = static_cast<uint8_t>(colour ? a6 : a5);
      if (colour && (channel < 0 || channel >= COLOUR_BYTES)) return -1;
      if (!rect_inside(m, a1, a2, a3, a4)) return -1;
      for (int x = a1; x < a3; x++)
        for (int y = a2; y < a4; y++) at(m, map, x, y)[channel] = value;
      return -1;
    }
    case HASHMAP_BLT:
      return blt(m, map, a1, a2, a3, a4, a5, a6);
    default:
      return -1;
  }
}

}  // namespace

int HashMap(Variable* handle, int map, int a1, int a2, int a3, int a4, int a5, int a6, int operation) {
  if (!handle || (map != HASHMAP_COLOUR && map != HASHMAP_BUMP)) return -1;
  ScriptTextureMap m;
  if (!lookup(handle->init_int, map, &m)) return -1;
  const int r = run(m, map, a1, a2, a3, a4, a5, a6, operation);
  // The request is raised after the pixels are written (release): the
  // thread that uploads reads it with acquire and sees them.
  if (m.changed && operation != HASHMAP_PEEK) std::atomic_ref<int32_t>(*m.changed).store(1, std::memory_order_release);
  return r;
}

int32_t HashMapCall(Variable* handle, const int32_t* p, int operation) {
  if (!p) return -1;
  return HashMap(handle, p[0], p[1], p[2], p[3], p[4], p[5], p[6], operation);
}
