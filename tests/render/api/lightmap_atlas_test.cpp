// The lightmap atlas: tile placement with page rotation, the cache pages,
// uploads read back from the GPU, and the bound on pages.
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "api_fixture.h"
#include "mesh/object3d.h"

namespace {

std::vector<uint8_t> page_pixels(int slot) {
  const CTextureAPI* t = Render.Lightmaps->get(slot);
  std::vector<uint8_t> out;
  if (!t) return out;
  int w = 0, h = 0;
  uint8_t* p = MTLGetRawTexture(t->Id, 0, &w, &h);
  if (p) out.assign(p, p + size_t(w) * size_t(h) * 4);
  free(p);
  return out;
}

class Atlas : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    if (IsSkipped()) return;
    SetLightMapSize(16);
    TILE_LIGHTMAPS = 128;
    Render.ReleaseLightmaps();
    Render.SetParams(PARAM_LIGHTMAP_PATCH, 86);
  }
  void TearDown() override {
    Render.ReleaseLightmaps();
    Render.SetParams(PARAM_LIGHTMAP_PAGES, 1);
    Render.SetParams(PARAM_LIGHTMAP_PATCH, 86);
    SetLightMapSize(16);
    TILE_LIGHTMAPS = 128;
  }
  static const CLightmap& tile(int n) { return *Render.Atlas->Tile(n); }
};

}  // namespace

TEST_F(Atlas, RotationSpreadsTilesOverThePages) {
  Render.SetParams(PARAM_LIGHTMAP_PAGES, 8);
  Render.BeginLightmaps();
  ASSERT_EQ(Render.Atlas->LightmapTiles.count, 1);
  EXPECT_EQ(tile(0).page, 0);
  for (int k = 1; k <= 7; k++) {
    EXPECT_EQ(Render.CreateNewLightmap(), k);
    EXPECT_EQ(tile(k).page, k);
    EXPECT_EQ(tile(k).tileX, 0);
  }
  EXPECT_EQ(Render.CreateNewLightmap(), 8);
  EXPECT_EQ(tile(8).page, 0);
  EXPECT_EQ(tile(8).tileX, 1);
  EXPECT_EQ(tile(8).tileY, 0);
}

TEST_F(Atlas, OnePageHoldsSixtyFourTilesThenTheNextOpens) {
  Render.SetParams(PARAM_LIGHTMAP_PAGES, 1);
  Render.BeginLightmapsCache(0.5f, 0.25f, 1.0f);
  EXPECT_EQ(tile(0).page, 1);
  for (int k = 1; k < 64; k++) ASSERT_EQ(tile(Render.CreateNewLightmap()).page, 1) << k;
  EXPECT_EQ(tile(63).tileX, 7);
  EXPECT_EQ(tile(63).tileY, 7);
  const int next = Render.CreateNewLightmap();
  EXPECT_EQ(tile(next).page, 2);
  EXPECT_EQ(tile(next).tileX, 0);
  const std::vector<uint8_t> flat = page_pixels(0);
  ASSERT_EQ(flat.size(), 16u * 16 * 4);
  EXPECT_EQ(flat[0], 127);
  EXPECT_EQ(flat[1], 63);
  EXPECT_EQ(flat[2], 255);
}

TEST_F(Atlas, SizedTilesTakeTheNextFreeAlignedCell) {
  Render.SetParams(PARAM_LIGHTMAP_PAGES, 1);
  Render.BeginLightmapsCache(0, 0, 0);
  const int a = Render.CreateNewLightmap(2);
  EXPECT_EQ(tile(a).tileX, 1);  // cells (4, 0): the first 2-aligned cell outside tile 0
  EXPECT_EQ(tile(a).offsetX, 0);
  const int b = Render.CreateNewLightmap(2);
  EXPECT_EQ(tile(b).tileX, 1);
  EXPECT_EQ(tile(b).offsetX, 2);
  const int c = Render.CreateNewLightmap(1);
  EXPECT_EQ(tile(c).tileX, 2);
  EXPECT_EQ(tile(c).width, 1);
  EXPECT_EQ(Render.CreateNewLightmap(3), -1);
}

// Pages filled with a seeded mix of sizes, on grids of 32 cells a side and
// of 42 (rows that end inside a word and inside a block): every tile lands
// on the first free aligned cell in row order, as a cell-by-cell model of
// the pages finds it.
TEST_F(Atlas, MixedSizesTakeTheFirstFreeCellInRowOrder) {
  for (const int size : {16, 12}) {
    SetLightMapSize(size);
    Render.ReleaseLightmaps();
    Render.SetParams(PARAM_LIGHTMAP_PAGES, 1);
    Render.BeginLightmaps();
    const int side = LightmapGridSide();
    std::vector<std::vector<uint8_t>> pages(1, std::vector<uint8_t>(size_t(side) * side, 0));
    auto mark = [&](std::vector<uint8_t>& g, int x0, int y0, int a) {
      for (int y = y0; y < y0 + a && y < side; y++)
        for (int x = x0; x < x0 + a && x < side; x++) g[size_t(y) * side + x] = 1;
    };
    mark(pages[0], 0, 0, 4);
    uint32_t seed = 12345;
    for (int k = 0; k < 700; k++) {
      seed = seed * 1664525u + 1013904223u;
      const int a = (int[]){1, 2, 4, 1, 2, 1}[(seed >> 16) % 6];
      int page = int(pages.size()) - 1, cx = -1, cy = -1;
      for (int y = 0; y + a <= side && cx < 0; y += a)
        for (int x = 0; x + a <= side && cx < 0; x += a)
          if (!pages[size_t(page)][size_t(y) * side + x]) cx = x, cy = y;
      if (cx < 0) {
        pages.emplace_back(size_t(side) * side, 0);
        page++;
        cx = cy = 0;
      }
      mark(pages[size_t(page)], cx, cy, a);
      const int t = Render.CreateNewLightmap(a);
      ASSERT_GE(t, 0) << size << " " << k;
      const CLightmap& got = tile(t);
      ASSERT_EQ(got.page, page) << size << " " << k;
      ASSERT_EQ(4 * got.tileX + got.offsetX, cx) << size << " " << k;
      ASSERT_EQ(4 * got.tileY + got.offsetY, cy) << size << " " << k;
    }
    EXPECT_GE(pages.size(), 2u);  // the mix overflowed a page
  }
}

TEST_F(Atlas, CachePagesAndTilesReadBackInPlace) {
  Render.SetParams(PARAM_LIGHTMAP_PAGES, 8);
  Render.BeginLightmapsCache3(1, 0, 0, 0, 1, 0, 0, 0, 1);
  EXPECT_EQ(tile(0).page, 8);
  for (int slot : {2, 4, 5, 6, 7}) {
    const std::vector<uint8_t> p = page_pixels(slot);
    ASSERT_FALSE(p.empty()) << slot;
    EXPECT_EQ(p[0] + p[1] + p[2], 3 * 255) << slot;
  }
  EXPECT_EQ(page_pixels(3)[2], 255);
  // Eight more tiles: the ninth lands beside tile 0 on page 8, sized 2.
  for (int k = 1; k < 8; k++) Render.CreateNewLightmap();
  const int t = Render.CreateNewLightmap(2);
  ASSERT_EQ(tile(t).page, 8);
  const int S = SIZE_LIGHTMAPS;
  std::vector<uint8_t> rgba(size_t(S) * S * 4), rgb(size_t(S / 2) * (S / 2) * 3);
  for (size_t i = 0; i < rgba.size(); i++) rgba[i] = uint8_t(i * 7 + 1);
  for (size_t i = 0; i < rgb.size(); i++) rgb[i] = uint8_t(200 - i);
  Render.PatchLightmap(0, rgba.data());
  Render.SetParams(PARAM_LIGHTMAP_PATCH, 87);  // no backups: the page still changes
  Render.PatchLightmapRGB(t, rgb.data());
  EXPECT_NE(tile(0).backupRGBA, nullptr);
  EXPECT_EQ(tile(t).backupRGBA, nullptr);
  const std::vector<uint8_t> page = page_pixels(8);
  ASSERT_EQ(page.size(), size_t(TILE_LIGHTMAPS) * TILE_LIGHTMAPS * 4);
  auto at = [&](int x, int y) { return &page[(size_t(y) * TILE_LIGHTMAPS + x) * 4]; };
  for (int y = 0; y < S; y++)
    for (int x = 0; x < S; x++)
      for (int c = 0; c < 3; c++) ASSERT_EQ(at(x, y)[c], rgba[(y * S + x) * 4 + c]) << x << "," << y;
  const int x0 = S * tile(t).tileX + S * tile(t).offsetX / 4, y0 = S * tile(t).tileY + S * tile(t).offsetY / 4;
  for (int y = 0; y < S / 2; y++)
    for (int x = 0; x < S / 2; x++)
      for (int c = 0; c < 3; c++) ASSERT_EQ(at(x0 + x, y0 + y)[c], rgb[(y * (S / 2) + x) * 3 + c]);
  EXPECT_EQ(at(x0 + S / 2, y0)[0], 0);  // outside the tile: untouched
  EXPECT_EQ(memcmp(tile(0).backupRGBA, rgba.data(), rgba.size()), 0);
  Render.ReleaseLightmapBackups();
  EXPECT_EQ(tile(0).backupRGBA, nullptr);
}

// Scene files carry the ambient colours: values past 0..1, huge or NaN, fill
// the cache pages clamped instead of wrapping (or trapping on the cast).
TEST_F(Atlas, CacheColoursOutsideZeroToOneAreClamped) {
  Render.SetParams(PARAM_LIGHTMAP_PAGES, 8);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Render.BeginLightmapsCache3(1.5f, -3.0f, 0.5f, 1e30f, nan, -1e30f, 1.0f, 0.0f, 2.0f);
  const std::vector<uint8_t> p0 = page_pixels(0), p1 = page_pixels(1), p3 = page_pixels(3);
  ASSERT_FALSE(p0.empty() || p1.empty() || p3.empty());
  EXPECT_EQ((std::vector<int>{p0[0], p0[1], p0[2]}), (std::vector<int>{255, 0, 127}));
  EXPECT_EQ((std::vector<int>{p1[0], p1[1], p1[2]}), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ((std::vector<int>{p3[0], p3[1], p3[2]}), (std::vector<int>{255, 0, 255}));
}

TEST_F(Atlas, PagesStopAtTheContainerAndUnknownTilesDoNothing) {
  // One standard tile per page: each allocation opens a page.
  TILE_LIGHTMAPS = 16;
  Render.SetParams(PARAM_LIGHTMAP_PAGES, 8);
  Render.BeginLightmapsCache3(0, 0, 0, 0, 0, 0, 0, 0, 0);
  int last = 0, made = 1;
  for (;;) {
    const int t = Render.CreateNewLightmap();
    if (t < 0) break;
    ASSERT_LT(tile(t).page, LIGHTMAP_GRID_SLOTS);
    last = t;
    made++;
    ASSERT_LT(made, 2 * LIGHTMAP_GRID_SLOTS);
  }
  EXPECT_EQ(made, LIGHTMAP_GRID_SLOTS - LIGHTMAP_CACHE_PAGES);
  EXPECT_EQ(Render.CreateNewLightmap(), -1);
  std::vector<uint8_t> rgba(16 * 16 * 4, 9);
  Render.PatchLightmap(last + 1, rgba.data());
  Render.PatchLightmap(-1, rgba.data());
  Render.PatchLightmapRGB(1 << 20, rgba.data());
  const int stage = Render.StageLightmap[0];
  Render.SetLightmap(last + 5);
  EXPECT_EQ(Render.StageLightmap[0], stage);
  Render.SetLightmap(last);
  EXPECT_EQ(Render.StageLightmap[0], tile(last).page);
  Render.StageLightmap[0] = stage;
  // A tile side larger than a page allocates nothing.
  SetLightMapSize(32);
  EXPECT_EQ(Render.CreateNewLightmap(), -1);
}

// The grid table is made with the first grid and goes with the last.
TEST(AtlasGrids, TableComesWithTheFirstGridAndSlotsOutsideHaveNone) {
  LightmapAtlas a;
  EXPECT_EQ(a.LightmapGrids, nullptr);
  for (int n : {-1, 0, 7, LIGHTMAP_GRID_SLOTS - 1, LIGHTMAP_GRID_SLOTS}) EXPECT_EQ(a.Grid(n), nullptr) << n;
  for (int n : {-1, LIGHTMAP_GRID_SLOTS}) EXPECT_EQ(a.NewGrid(n, 16), nullptr) << n;
  EXPECT_EQ(a.LightmapGrids, nullptr) << "a refused slot makes no table";
  uint8_t* g = a.NewGrid(LIGHTMAP_GRID_SLOTS - 1, 16);
  ASSERT_NE(g, nullptr);
  for (int i = 0; i < 16; i++) EXPECT_EQ(g[i], 0);
  EXPECT_EQ(a.Grid(LIGHTMAP_GRID_SLOTS - 1), g);
  EXPECT_EQ(a.Grid(0), nullptr);
  a.FreeGrids();
  EXPECT_EQ(a.LightmapGrids, nullptr);
  EXPECT_EQ(a.Grid(LIGHTMAP_GRID_SLOTS - 1), nullptr);
}
