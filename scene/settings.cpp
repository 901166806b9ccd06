// The scene's switches, set through one numbered entry point, the small
// setters beside it, the render-API set-up of a scene, and the light-grid
// lookup of the shadowing grid.
#include <cstring>

#include "foundation/random.h"
#include "foundation/textbuf.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/bounds.h"
#include "scene/classQOR.h"
#include "scene/settings.h"

void QOR::SetParams(int code) {
  QORSettings& s = Settings;
  switch (code) {
    case QOR_LIGHTMAP_MODE_ON: s.lightmapMode = 1; break;
    case QOR_LIGHTMAP_MODE_OFF: s.lightmapMode = 0; s.precalcFaceMarks = 0; break;
    case QOR_RANDOM_SHADOWS_OFF: s.randomShadows = 0; break;
    case QOR_RANDOM_SHADOWS_ON: s.randomShadows = 1; break;
    case QOR_PRECALC_FACE_MARKS_ON: s.precalcFaceMarks = 1; break;
    case QOR_BUMP_LIT_TEXTURES_ON: BumpLitTextures = 1; break;
    case QOR_ADDED_SHADOW_PASS_OFF: s.addedShadowPass = 0; break;
    case QOR_ADDED_SHADOW_PASS_ON: s.addedShadowPass = 1; break;
    case QOR_VEGETAL_SHADOWS_HIGH: s.vegetalShadowQuality = 1; break;
    case QOR_VEGETAL_SHADOWS_MEDIUM: s.vegetalShadowQuality = 0; break;
    case QOR_RAW_TEXTURES_KEEP: RawTextureMode = 1; break;
    case QOR_RAW_TEXTURES_FREE: RawTextureMode = 0; break;
    case QOR_VEGETAL_SHADOWS_LOW: s.vegetalShadowQuality = -1; break;
    case QOR_ALPHA_OVERRIDE_ON: s.alphaOverride = 1; break;
    case QOR_ALPHA_OVERRIDE_OFF: s.alphaOverride = 0; break;
    case QOR_DYNAMIC_STUFFS_ON: DynamicRenderStuffs = 1; break;
    case QOR_PRECALC_MODE_0: s.precalcMode = 0; break;
    case QOR_PRECALC_MODE_666: s.precalcMode = QOR_PRECALC_KEEP; break;
    case QOR_STENCIL_PASS_ON: s.stencilPassEnabled = 1; break;
    case QOR_STENCIL_PASS_OFF: s.stencilPassEnabled = 0; break;
    case QOR_PRECALC_MODE_1332: s.precalcMode = QOR_PRECALC_KEEP_ALL; break;
    case QOR_VEGETAL_SHADOW_TEST_OFF: s.vegetalShadowTest = 0; break;
    case QOR_VEGETAL_SHADOW_TEST_ON: s.vegetalShadowTest = 1; break;
    case QOR_WORLD_BUFFERS_ON_LOAD: BuildWorldBuffersOnLoad = 1; break;
    case QOR_NO_WORLD_BUFFERS_ON_LOAD: BuildWorldBuffersOnLoad = 0; break;
    case QOR_DYNAMIC_STUFFS_OFF: DynamicRenderStuffs = 0; break;
    case QOR_SHADOW_VOLUME_OPTION_ON: s.shadowVolumeOption = 1; break;
    case QOR_SHADOW_VOLUME_OPTION_OFF: s.shadowVolumeOption = 0; break;
    case QOR_RAW_TEXTURES_DUMP: RawTextureMode = QOR_RAW_TEXTURES_DUMP_MODE; break;
    case QOR_WATER_ON: s.waterEffect[0] = 1; s.waterEffect[1] = 0; break;
    case QOR_WATER_OFF: s.waterEffect[0] = s.waterEffect[1] = 0; break;
    case QOR_DAYLIGHT_SPOT_ON: s.dayLightSpot = 1; break;
    case QOR_DAYLIGHT_SPOT_OFF: s.dayLightSpot = 0; break;
    case QOR_ARTEFACT_TAGGING_OFF: s.artefactTagging = 0; break;
    case QOR_ARTEFACT_TAGGING_ON: s.artefactTagging = 1; break;
    case QOR_WATER_BOTH: s.waterEffect[0] = s.waterEffect[1] = 1; break;
    default: break;
  }
}

// The slot operations and RawData read these fields themselves.
void QOR::SetDumpName(const char* path) { qor::str_copy(RawDumpPath, sizeof RawDumpPath, path ? path : ""); }

void QOR::SetEnviroPrecalc(int texture) { Settings.enviroTexture = texture; }

int QOR::DefaultEnvironmentTexture() const { return SecondaryTextureFromSurface(EnvironmentTarget); }

void QOR::SetViewCamera(const CVector& eye, const CVector& target) {
  Settings.cameraEye = eye;
  Settings.cameraTarget = target;
  Settings.viewProjection.Id();
  Settings.viewProjection.View(eye, target - eye, 0);
  Settings.viewProjection = Settings.viewProjection * Settings.cameraProjection;
}

namespace {

// Render-API values the scene's set-up sends; the texture offsets are those
// of the slot numbering.
enum : int {
  TEXTURE_OPTION_ALPHA_BIT = 15,
  COMBINE_MODULATE = 98,
  ENVMAP_ONE_LIGHT = 63,
  SCENE_OPTION_VALUE = 72,
  ENVMAP_ORDER_VALUE = 69,
  BUMP_TEXTURES = 448,
  BUMP_HEIGHT_TEXTURES = 2496,
  HORIZON_TEXTURES = 1120,
  API_MULTITEXTURE = 2,
};

// Opens the render API's video surface and sets the texture offsets and
// combine modes the scene draws with; the API's InitVideo answer.
int api_video_set_up(C3DAPIBASE& api, int width, int height, float ratio, bool fullScreen) {
  api.SetParams(PARAM_VIDEO_OPTION, 0);
  api.SetParams(PARAM_VIDEO_FLAG, 1);
  const int r = fullScreen ? api.InitVideo(width, height, 3) : api.InitVideoWindowed(width, height, 3);
  api.InitViewport();
  api.SetScreenRatio(ratio);
  api.SetParams(PARAM_TEXTURE_OPTIONS, TEXTURE_OPTION_ALPHA_BIT);
  api.SetParams(PARAM_BUMP_OFFSET, BUMP_TEXTURES);
  api.SetParams(PARAM_BUMP_HEIGHT_OFFSET, BUMP_HEIGHT_TEXTURES);
  api.SetParams(PARAM_HORIZON_OFFSET, HORIZON_TEXTURES);
  api.SetParams(PARAM_ENVMAP_MODE, ENVMAP_ONE_LIGHT);
  api.SetParams(PARAM_SCENE_OPTION, SCENE_OPTION_VALUE);
  api.SetParams(PARAM_ENVMAP_ORDER, ENVMAP_ORDER_VALUE);
  api.SetParams(PARAM_STAGE0_COMBINE, COMBINE_MODULATE);
  api.SetParams(PARAM_STAGE1_COMBINE, COMBINE_MODULATE);
  return r;
}

}  // namespace

// Without a render API the scene still takes its drawing settings; the
// answer is then -1, as for a video mode that cannot open.
int QOR::SceneVideoSetUp(int width, int height, float ratio, bool fullScreen) {
  const int r = RenderApi ? api_video_set_up(*RenderApi, width, height, ratio, fullScreen) : -1;
  Settings.precalcMode = QOR_PRECALC_KEEP_ALL;
  Settings.vegetalShadowQuality = 0;
  BumpLitTextures = 1;
  if (RenderApi && RenderApi->CheckDevice(API_MULTITEXTURE)) Settings.randomShadows = 0;
  Init_WorldUp(0, -1, 0);
  SunLight = 1;
  ResetWorldObjectsAnd(1);
  SelectedObject = LastSelectedObject = -1;
  return r;
}

int QOR::InitVideoWindowed(int width, int height, float ratio) { return SceneVideoSetUp(width, height, ratio, false); }

int QOR::InitVideo(int width, int height, float ratio) { return SceneVideoSetUp(width, height, ratio, true); }

int QOR::ArrayBoxesLightedLightWO(int wo, const CVector& p, int light) {
  const CObject3D* o = (wo >= 0 && wo < nbWorldObjects) ? WorldObjects[wo] : nullptr;
  const int nx = ShadowGridCells[0], ny = ShadowGridCells[1], nz = ShadowGridCells[2];
  // An empty grid has no cell to read.
  if (!o || !ShadowGrid || nx <= 0 || ny <= 0 || nz <= 0) return 0;
  const float lo[3] = {ShadowGridMin.x, ShadowGridMin.y, ShadowGridMin.z};
  const float hi[3] = {ShadowGridMax.x, ShadowGridMax.y, ShadowGridMax.z};
  const float at[3] = {p.x, p.y, p.z};
  const int n[3] = {nx, ny, nz};
  int cell[3];
  for (int a = 0; a < 3; a++) {
    const float extent = hi[a] - lo[a];
    const float scale = extent > 0 ? float(n[a]) / extent : 0.0f;
    int c = int((at[a] - lo[a]) * scale);
    cell[a] = c < 0 ? 0 : c >= n[a] ? n[a] - 1 : c;
  }
  const uint8_t b = ShadowGrid[size_t(cell[0]) + size_t(nx) * (size_t(cell[1]) + size_t(ny) * size_t(cell[2]))];
  for (int k = 0; k < 3; k++)
    if (o->Params[LIGHT_BLOCK_LIGHTS + k] == light) return (b >> (k + 1)) & 1;
  return 0;
}

int QOR::ArrayBoxesLightedLight(const CVector&, int) { return 0; }
