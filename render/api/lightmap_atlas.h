#pragma once
// The lightmap atlas of the render API: lightmap tiles packed into square
// page textures of the lightmap container. Each page has an occupancy grid
// of cells (a cell is SIZE_LIGHTMAPS / 4 texels, a standard tile 4 x 4
// cells); tiles are numbered by their place in the tile list. Consecutive
// tiles rotate over the configured page count so that they spread over
// several pages. Pages are bounded by the container's slots: when no page
// is left an allocation answers -1 and a tile number outside the list is
// ignored by every operation.
#include <cstddef>
#include <cstdint>

#include <vector>

#include "foundation/list.h"
#include "render/api/lightmap_tile.h"

// Side of a page texture in texels.
extern int TILE_LIGHTMAPS;

constexpr int LIGHTMAP_GRID_SLOTS = 4096;   // one grid per lightmap container slot
constexpr int LIGHTMAP_MAX_ROTATION = 15;   // page count of the rotation
constexpr int LIGHTMAP_FLAT_SIDE = 16;      // side of a one-colour page
constexpr int LIGHTMAP_CACHE_PAGES = 8;     // one-colour pages of BeginLightmapsCache3


struct LightmapAtlas {
  // The grid of each container slot (null where none): a table of
  // LIGHTMAP_GRID_SLOTS pointers made with the first grid, so an atlas
  // without pages costs no pages of its own, when it is made or destroyed.
  uint8_t** LightmapGrids = nullptr;
  CList<CLightmap> LightmapTiles;
  int32_t LightmapCursor = 0;
  int32_t LightmapCursorPage[LIGHTMAP_MAX_ROTATION + 1] = {};
  int32_t CurrentLightmap = -1;

  LightmapAtlas() = default;
  LightmapAtlas(const LightmapAtlas&) = delete;
  LightmapAtlas& operator=(const LightmapAtlas&) = delete;
  ~LightmapAtlas();

  // The grid of slot n, or null (none, or n outside the slots).
  uint8_t* Grid(int n) const;
  // Slot n's grid replaced by a zeroed one of `bytes` bytes; null when n
  // lies outside the slots or memory ran out.
  uint8_t* NewGrid(int n, size_t bytes);
  void FreeGrids();
  // Frees the CPU copies of every tile and empties the list.
  void FreeTiles();
  // The tile record of number n, or null.
  CLightmap* Tile(int n);
};

// Cells per side of a page: TILE_LIGHTMAPS x 4 / SIZE_LIGHTMAPS (0 when the
// tile side does not fit a page).
int LightmapGridSide();

// Grid helpers: size 1, 2 or 4 marks (or clears) that square of cells from
// (column, row), clipped to the grid; other sizes do nothing. The last
// argument is the grid side.
void setLMG(uint8_t* grid, int column, int row, int size, int side);
void clearLMG(uint8_t* grid, int column, int row, int size, int side);
// First free cell scanning rows 0, stepY, ... and columns 0, stepX, ...:
// column + row x 65536, or -1.
int seekLMG(const uint8_t* grid, int stepX, int stepY, int side);
