#pragma once
// Named sprites: rectangles of a texture (one cell of a sprite sheet, say)
// that scripts register by name and draw in screen pixels, straight,
// rotated or bent along an arc.
#include <cstdint>

constexpr int SPRITE_MAX = 1024;
constexpr int SPRITE_NAME = 64;  // 63 characters and the NUL

struct SpriteRecord {
  float texU1, texV1, texU2, texV2;
  int32_t texture;
  char name[SPRITE_NAME];
  uint32_t nameKey;  // the name's first four bytes, big-endian: the search's pre-test
};

extern SpriteRecord SpriteList[SPRITE_MAX];
extern int32_t nSpriteList;

// The first four bytes of a name (NULs past its end) as a big-endian number.
uint32_t SpriteNameKey(const char* name);
// Appends a sprite, its name cut to 63 characters; its index, or -1 when
// 1,024 are held (nothing changes).
int SpriteAdd(const char* name, int nt, float u1, float v1, float u2, float v2);
// Index of the first sprite of that name (compared as cut to 63
// characters); -1 when none.
int getSpriteNum(const char* name);
// The sprite of index id, null for an id outside 0..count-1.
const SpriteRecord* SpriteById(int id);

// One quad of a bent sprite: four corners (x, y) in the order that takes
// the texture corners (u1, v1), (u2, v1), (u2, v2), (u1, v2) of the quad.
struct SpriteQuad {
  float x[4], y[4];
  float u1, v1, u2, v2;
};
// The def quads of sprite s bent along an arc through (x, y) of radius R,
// band width wide and arc angle in degrees (negative: mirrored about the
// vertical through x), the whole turned by rot degrees about (x, y). Writes
// quads first, first + 1 ... (at most cap of them) and answers how many: 0
// when def <= 0.
int SpriteBend(const SpriteRecord& s, float x, float y, int def, float R, float wide, float angle, float rot,
               int first, SpriteQuad* out, int cap);
