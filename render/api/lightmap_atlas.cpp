// The lightmap atlas: page grids, tile allocation with page rotation, tile
// uploads and the one-colour cache pages.
#include "render/api/lightmap_atlas.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/checked.h"
#include "foundation/maths.h"
#include "mesh/object3d.h"
#include "render/api/api.h"

int TILE_LIGHTMAPS = 128;

namespace {

constexpr int STANDARD_CELLS = 4;
constexpr int PACKED_ROW = 65536;  // a cell position is column + row x 65536

int rotation_pages(const C3DAPIBASE& api) {
  const int n = api.getState(STATE_LIGHTMAP_PAGES);
  return n >= 1 && n <= LIGHTMAP_MAX_ROTATION ? n : 1;
}

bool keeps_backups(const C3DAPIBASE& api) { return api.getState(STATE_LIGHTMAP_PATCH) != 0; }

void mark(uint8_t* grid, int column, int row, int size, int side, uint8_t v) {
  if (!grid || (size != 1 && size != 2 && size != 4)) return;
  for (int y = row; y < row + size && y < side; y++)
    for (int x = column; x < column + size && x < side; x++)
      if (x >= 0 && y >= 0) grid[y * side + x] = v;
}

// First free a-aligned block of a x a cells that fits the grid, or -1 (a
// block is free when its first cell is). Pages fill from the start, so the
// search passes every taken block before it: each row is read eight cells
// at a time, the cells between aligned places forced to read as taken, and
// the first zero byte of a word is the first free place in it.
int seek_block(const uint8_t* grid, int a, int side) {
  if (!grid) return -1;
  constexpr uint64_t ONES = 0x0101010101010101ull, HIGHS = 0x8080808080808080ull;
  const uint64_t between = a == 1 ? 0 : a == 2 ? 0xFF00FF00FF00FF00ull : 0xFFFFFF00FFFFFF00ull;
  const bool by_words = std::endian::native == std::endian::little;
  for (int y = 0; y + a <= side; y += a) {
    const uint8_t* row = grid + (size_t)y * (size_t)side;
    const int last = side - a;  // the last column a block fits at
    int x = 0;
    bool row_full = false;
    for (; by_words && x + 8 <= side; x += 8) {
      uint64_t w;
      memcpy(&w, row + x, 8);
      w |= between;
      // The lowest byte flagged is a zero byte; flags above it may be false.
      const uint64_t zero = (w - ONES) & ~w & HIGHS;
      if (!zero) continue;
      const int at = x + (__builtin_ctzll(zero) >> 3);
      if (at <= last) return at + y * PACKED_ROW;
      row_full = true;
      break;
    }
    for (; !row_full && x <= last; x += a)
      if (!row[x]) return x + y * PACKED_ROW;
  }
  return -1;
}

}  // namespace

int LightmapGridSide() {
  if (SIZE_LIGHTMAPS < STANDARD_CELLS || SIZE_LIGHTMAPS > TILE_LIGHTMAPS) return 0;
  return TILE_LIGHTMAPS * STANDARD_CELLS / SIZE_LIGHTMAPS;
}

void setLMG(uint8_t* grid, int column, int row, int size, int side) { mark(grid, column, row, size, side, 1); }
void clearLMG(uint8_t* grid, int column, int row, int size, int side) { mark(grid, column, row, size, side, 0); }

int seekLMG(const uint8_t* grid, int stepX, int stepY, int side) {
  if (!grid || stepX <= 0 || stepY <= 0) return -1;
  for (int y = 0; y < side; y += stepY)
    for (int x = 0; x < side; x += stepX)
      if (!grid[y * side + x]) return x + y * PACKED_ROW;
  return -1;
}

// ---- the atlas record -------------------------------------------------------

LightmapAtlas::~LightmapAtlas() {
  FreeTiles();
  FreeGrids();
}

uint8_t* LightmapAtlas::Grid(int n) const {
  return LightmapGrids && qor::in_range(n, LIGHTMAP_GRID_SLOTS) ? LightmapGrids[n] : nullptr;
}

uint8_t* LightmapAtlas::NewGrid(int n, size_t bytes) {
  if (!qor::in_range(n, LIGHTMAP_GRID_SLOTS)) return nullptr;
  if (!LightmapGrids) LightmapGrids = static_cast<uint8_t**>(calloc(LIGHTMAP_GRID_SLOTS, sizeof *LightmapGrids));
  if (!LightmapGrids) return nullptr;
  free(LightmapGrids[n]);
  LightmapGrids[n] = static_cast<uint8_t*>(calloc(bytes, 1));
  return LightmapGrids[n];
}

void LightmapAtlas::FreeGrids() {
  if (!LightmapGrids) return;
  for (int n = 0; n < LIGHTMAP_GRID_SLOTS; n++) free(LightmapGrids[n]);
  free(LightmapGrids);
  LightmapGrids = nullptr;
}

void LightmapAtlas::FreeTiles() {
  for (CElement<CLightmap>* e = LightmapTiles.first; e; e = e->next) {
    free(e->data.auxBuffer);
    free(e->data.backupRGBA);
  }
  LightmapTiles.Free();
  CurrentLightmap = -1;
}

CLightmap* LightmapAtlas::Tile(int n) {
  if (!qor::in_range(n, LightmapTiles.count)) return nullptr;
  // Every new tile resets the list's remembered position: the tiles just
  // made, which the uploads that follow name, are reached from the end
  // rather than walked to from the first (a walk over every tile each time).
  CList<CLightmap>& list = LightmapTiles;
  if (list.cached_index == -1 && list.last && n >= list.count / 2) {
    list.cached_index = list.count - 1;
    list.cached_element = list.last;
  }
  CElement<CLightmap>* e = list[n];
  return e ? &e->data : nullptr;
}

// ---- pages ------------------------------------------------------------------

void C3DAPIBASE::ReleaseLightmaps() {
  Atlas->FreeTiles();
  Lightmaps->clean();
  Atlas->FreeGrids();
}

uint8_t* C3DAPIBASE::CreateTextureLightmap(int slot) {
  const int side = LightmapGridSide();
  if (!qor::in_range(slot, LIGHTMAP_GRID_SLOTS) || side == 0) return nullptr;
  std::vector<uint8_t> zero((size_t)TILE_LIGHTMAPS * (size_t)TILE_LIGHTMAPS * 4, 0);
  Lightmaps->create(slot, TILE_LIGHTMAPS, TILE_LIGHTMAPS, zero.data(), TILE_LIGHTMAPS, TILE_LIGHTMAPS, 0);
  return Atlas->NewGrid(slot, (size_t)side * (size_t)side);
}

void C3DAPIBASE::CreateTextureLightmapCache(int slot, float r, float g, float b) {
  if (!qor::in_range(slot, LIGHTMAP_GRID_SLOTS)) return;
  uint8_t flat[LIGHTMAP_FLAT_SIDE * LIGHTMAP_FLAT_SIDE * 4];
  const uint8_t c[4] = {unit_to_byte(r), unit_to_byte(g), unit_to_byte(b), 255};
  for (int i = 0; i < LIGHTMAP_FLAT_SIDE * LIGHTMAP_FLAT_SIDE; i++) memcpy(flat + 4 * i, c, 4);
  Lightmaps->create(slot, LIGHTMAP_FLAT_SIDE, LIGHTMAP_FLAT_SIDE, flat, LIGHTMAP_FLAT_SIDE, LIGHTMAP_FLAT_SIDE, 0);
}

namespace {

// Pages first..first+n-1 with their grids, the rotation over them, and the
// first standard tile at (0, 0) of the first page.
void start_pages(C3DAPIBASE& api, int first) {
  const int n = rotation_pages(api);
  for (int i = 0; i < n; i++) {
    api.CreateTextureLightmap(first + i);
    api.Atlas->LightmapCursorPage[i] = first + i;
  }
  const int side = LightmapGridSide();
  uint8_t* grid = api.Atlas->Grid(first);
  setLMG(grid, 0, 0, STANDARD_CELLS, side);
  if (grid) {
    CLightmap t;
    t.page = first;
    api.Atlas->LightmapTiles.Add(t);
  }
  api.Atlas->LightmapCursor = 1 % n;
}

}  // namespace

void C3DAPIBASE::BeginLightmaps() {
  Atlas->FreeGrids();
  start_pages(*this, 0);
}

void C3DAPIBASE::BeginLightmapsCache(float r, float g, float b) {
  Atlas->FreeGrids();
  CreateTextureLightmapCache(0, r, g, b);
  start_pages(*this, 1);
}

void C3DAPIBASE::BeginLightmapsCache3(float r1, float g1, float b1, float r2, float g2, float b2, float r3,
                                      float g3, float b3) {
  Atlas->FreeGrids();
  CreateTextureLightmapCache(0, r1, g1, b1);
  CreateTextureLightmapCache(1, r2, g2, b2);
  CreateTextureLightmapCache(3, r3, g3, b3);
  for (int slot : {2, 4, 5, 6, 7}) CreateTextureLightmapCache(slot, 1, 1, 1);
  start_pages(*this, LIGHTMAP_CACHE_PAGES);
}

// ---- tiles ------------------------------------------------------------------

namespace {

// The page single-page mode fills: the last of the grids from slot 1 up,
// slot 0 when slot 1 has none; -1 when neither has a grid.
int single_page(const LightmapAtlas& a) {
  if (!a.Grid(1)) return a.Grid(0) ? 0 : -1;
  int p = 1;
  while (a.Grid(p + 1)) p++;
  return p;
}

}  // namespace

int C3DAPIBASE::CreateNewLightmap() { return CreateNewLightmap(STANDARD_CELLS); }

int C3DAPIBASE::CreateNewLightmap(int cells) {
  const int side = LightmapGridSide();
  if ((cells != 1 && cells != 2 && cells != 4) || side < STANDARD_CELLS) return -1;
  const int n = rotation_pages(*this);
  LightmapAtlas& a = *Atlas;
  const int single = n == 1 ? single_page(a) : -1;
  int page = single >= 0 ? single : a.LightmapCursorPage[a.LightmapCursor];
  int at = seek_block(a.Grid(page), cells, side);
  if (at < 0) {
    // The page is full (or has no grid): open the next page of this cursor.
    page += single >= 0 ? 1 : n;
    if (page >= LIGHTMAP_GRID_SLOTS || !CreateTextureLightmap(page)) return -1;
    if (single < 0) a.LightmapCursorPage[a.LightmapCursor] = page;
    at = 0;
  }
  a.LightmapCursor = (a.LightmapCursor + 1) % n;
  const int column = at % PACKED_ROW, row = at / PACKED_ROW;
  setLMG(a.Grid(page), column, row, cells, side);
  CLightmap t;
  t.page = page;
  t.tileX = column / STANDARD_CELLS;
  t.tileY = row / STANDARD_CELLS;
  t.offsetX = column % STANDARD_CELLS;
  t.offsetY = row % STANDARD_CELLS;
  t.width = t.height = cells;
  const int number = a.LightmapTiles.count;
  a.LightmapTiles.Add(t);
  return number;
}

namespace {

struct TexelRect {
  int x, y, w, h;
};

TexelRect rect_of(const CLightmap& t) {
  const int S = SIZE_LIGHTMAPS;
  return {S * t.tileX + S * t.offsetX / 4, S * t.tileY + S * t.offsetY / 4, S * t.width / 4, S * t.height / 4};
}

// The tile's backup, allocated on first use; null when backups are off.
uint8_t* backup_of(C3DAPIBASE& api, CLightmap& t, size_t texels) {
  if (!keeps_backups(api)) return nullptr;
  if (!t.backupRGBA) t.backupRGBA = (uint8_t*)calloc(texels, 4);
  return t.backupRGBA;
}

}  // namespace

void C3DAPIBASE::PatchLightmap(int tile, const uint8_t* rgba) {
  CLightmap* t = Atlas->Tile(tile);
  if (!t || !rgba) return;
  const TexelRect r = rect_of(*t);
  if (r.w <= 0 || r.h <= 0) return;
  const size_t texels = (size_t)r.w * (size_t)r.h;
  if (uint8_t* b = backup_of(*this, *t, texels)) memcpy(b, rgba, texels * 4);
  std::vector<uint8_t> rgb(texels * 3);
  for (size_t i = 0; i < texels; i++) memcpy(&rgb[3 * i], rgba + 4 * i, 3);
  Lightmaps->modifyRGB(t->page, r.x, r.y, r.w, r.h, rgb.data());
}

void C3DAPIBASE::PatchLightmapRGB(int tile, const uint8_t* rgb) {
  CLightmap* t = Atlas->Tile(tile);
  if (!t || !rgb) return;
  const TexelRect r = rect_of(*t);
  if (r.w <= 0 || r.h <= 0) return;
  const size_t texels = (size_t)r.w * (size_t)r.h;
  if (uint8_t* b = backup_of(*this, *t, texels))
    for (size_t i = 0; i < texels; i++) memcpy(b + 4 * i, rgb + 3 * i, 3);
  Lightmaps->modifyRGB(t->page, r.x, r.y, r.w, r.h, rgb);
}

void C3DAPIBASE::ReleaseLightmapBackups() {
  for (CElement<CLightmap>* e = Atlas->LightmapTiles.first; e; e = e->next) {
    free(e->data.auxBuffer);
    free(e->data.backupRGBA);
    e->data.auxBuffer = e->data.backupRGBA = nullptr;
  }
}

namespace {

void select_page(C3DAPIBASE& api, int stage, int tile) {
  const CLightmap* t = api.Atlas->Tile(tile);
  if (!t || !api.Lightmaps->is(t->page)) return;
  // Marked white quads would not take the page: a shared batch draws first.
  if (stage == 0 && api.QuadMarkWhite) api.Flush();
  else api.SettleQuadBatch();
  api.StageLightmap[stage] = t->page;
  api.Atlas->CurrentLightmap = tile;
}

}  // namespace

CLightmap** C3DAPIBASE::AtlasTiles() {
  CList<CLightmap>& list = Atlas->LightmapTiles;
  if (list.count <= 0) return nullptr;
  CLightmap** tiles = static_cast<CLightmap**>(calloc(size_t(list.count) + 1, sizeof(CLightmap*)));
  if (!tiles) return nullptr;
  int n = 0;
  for (CElement<CLightmap>* e = list.first; e && n < list.count; e = e->next) tiles[n++] = &e->data;
  return tiles;
}

void C3DAPIBASE::SetLightmap(int tile) { select_page(*this, 0, tile); }
void C3DAPIBASE::SetLightmap2(int tile) { select_page(*this, 1, tile); }

void C3DAPIBASE::SetLightmapContainer(CTextureAPIContainer* c) {
  if (!c) return;
  // The batched quads and lines draw with the container they were queued
  // under: flushed only when it changes (every secondary-scene call sets it
  // twice).
  if (c != Lightmaps) Flush();
  c->init(this);
  Lightmaps = c;
}

void C3DAPIBASE::SetTextureContainer(CTextureAPIContainer* c) {
  if (!c) return;
  // The batched quads and lines draw with the container they were queued
  // under: flushed only when it changes (every secondary-scene call sets it
  // twice).
  if (c != Textures) Flush();
  c->init(this);
  Textures = c;
}
