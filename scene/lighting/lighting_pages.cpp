// The scene's lightmap pages: the atlas emptied, sized from the scene's
// lightmap size and given the eight default lightmaps 0 to 7 that every
// scene starts with.
#include <algorithm>
#include <vector>

#include "foundation/maths.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/classQOR.h"
#include "scene/lighting/lighting.h"

namespace {

void fill(std::vector<uint8_t>& tile, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  for (size_t i = 0; i + 3 < tile.size(); i += 4) {
    tile[i] = r;
    tile[i + 1] = g;
    tile[i + 2] = b;
    tile[i + 3] = a;
  }
}

// Steps shared by both set-ups: the atlas emptied, eight pages in turn, the
// tile size set and the flat textures with lightmap 0 made.
void begin_atlas(QOR& s, C3DAPIBASE* api) {
  api->ReleaseLightmaps();
  api->SetParams(PARAM_LIGHTMAP_PAGES, 8);
  SetLightMapSize(s.LightmapSize);
  const CVector4 &A = s.AmbientColor, &I = s.InteriorColor;
  const CRGBA& U = s.UnderwaterColor;
  api->BeginLightmapsCache3(A.x, A.y, A.z, U.r * A.x, U.g * A.y, U.b * A.z, I.x, I.y, I.z);
}

}  // namespace

void qor_lighting::InitLightmaps(QOR& s) {
  C3DAPIBASE* api = s.RenderApi;
  s.NextLightmap = 8;
  if (!api) return;
  const int side = std::max(s.LightmapSize, 1);
  std::vector<uint8_t> tile(size_t(side) * size_t(side) * 4);
  char* group = api->GetTextureGroup();
  api->SetTextureGroup(nullptr);
  begin_atlas(s, api);
  for (int k = 1; k < 8; k++) api->CreateNewLightmap();
  const CVector4 &A = s.AmbientColor, &I = s.InteriorColor;
  const CRGBA& U = s.UnderwaterColor;
  fill(tile, unit_to_byte(A.x), unit_to_byte(A.y), unit_to_byte(A.z), 255);
  api->PatchLightmap(0, tile.data());
  fill(tile, unit_to_byte(U.r * A.x), unit_to_byte(U.g * A.y), unit_to_byte(U.b * A.z), 255);
  api->PatchLightmap(1, tile.data());
  fill(tile, 127, 127, 0, 255);
  api->PatchLightmap(2, tile.data());
  fill(tile, unit_to_byte(I.x), unit_to_byte(I.y), unit_to_byte(I.z), 255);
  api->PatchLightmap(3, tile.data());
  fill(tile, 0, 0, 0, 0);
  for (int k = 4; k < 8; k++) api->PatchLightmap(k, tile.data());
  api->SetTextureGroup(group);
}

void qor_lighting::InitLightmapsLoad(QOR& s) {
  C3DAPIBASE* api = s.RenderApi;
  if (!api) return;
  char* group = api->GetTextureGroup();
  api->SetTextureGroup(nullptr);
  begin_atlas(s, api);
  api->SetTextureGroup(group);
}
