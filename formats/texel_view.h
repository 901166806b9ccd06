#pragma once
// A read-only view of an RGBA image, as the tools that sample textures
// read one: width x height texels of 4 bytes, rows without padding. The
// owner (a texture slot, a decoded file) keeps the pixels alive while the
// view is in use. A table of views stands for a scene's texture slots; a
// view without pixels or extent is an empty slot.
#include <cstdint>
#include <span>

struct TexelView {
  int32_t width = 0, height = 0;
  const uint8_t* pixels = nullptr;

  bool empty() const { return !pixels || width <= 0 || height <= 0; }
};

using TexelTable = std::span<const TexelView>;

// Slot n of the table, or null for a slot outside it or an empty one.
inline const TexelView* TexelSlot(TexelTable table, int n) {
  if (n < 0 || size_t(n) >= table.size() || table[size_t(n)].empty()) return nullptr;
  return &table[size_t(n)];
}
