// The render-state table and SetParams, the one entry through which drawing
// code changes GPU state.
#include "foundation/checked.h"
#include "platform/gl/mtl_bridge.h"
#include "render/api/api.h"

void CStatement::save() {
  for (CState& s : States)
    if (s.tracked) s.saved = s.value;
}

void CStatement::restore() {
  for (CState& s : States)
    if (s.tracked) s.value = s.saved;
}

void CStatement::clear() {
  for (CState& s : States) s = CState{};
}

namespace {

struct StateDefault {
  uint8_t id;
  int32_t value;
};

constexpr StateDefault kDefaults[] = {
    {65, 0},
    {STATE_LIGHTMAP_PAGES, 1},
    {STATE_MAX_TEXTURE_SIDE, 256},
    {STATE_LIGHT_GEOMETRY, 1},
    {STATE_SHADOW_TECHNIQUE, 0},
    {71, 0},
    {STATE_SHADOW_VOLUME_FLAG, 1},
    {STATE_BUMP_SPECULAR_OPTION, 0},
    {STATE_RENDER_TARGET, 13},
    {STATE_ENVMAP_MODE, 1},
    {STATE_PASS_MODE, 1},
    {STATE_SECONDARY_ASPECT, 1},
    {STATE_BLEND, 0},
    {79, 0},
    {STATE_CULL, 0},
    {STATE_DEPTH_MODE, 1},
    {STATE_VIDEO_FLAG, 1},
    {83, 0},
    {84, 0},
    {STATE_STENCIL_DEPTH_TEST, 0},
    {STATE_LIGHTMAP_PATCH, 1},
    {STATE_TEXTURE_32BIT, 0},
    {STATE_TEXTURE_MIPMAPS, 0},
    {STATE_TEXTURE_OPTION, 0},
    {STATE_TEXTURE_FLAG, 0},
    {97, 0},
    {STATE_ANIMATED_BUMP, 0},
    {99, 0},
    {STATE_GROUP_LAYERS, 1},
    {STATE_ENVMAP_ORDER, 1},
    {STATE_SWITCH_FLAG, 1},
    {STATE_STENCIL_PASS, 20},
    {STATE_BLENDED_QUADS, 0},
    {STATE_VIDEO_STARTED, 0},
};

// (kind, value) pairs that just set one state to a fixed value.
struct StateRow {
  int kind, value;
  uint8_t id;
  int32_t to;
};

constexpr StateRow kStateRows[] = {
    {PARAM_TEXTURE_OPTIONS, 8, STATE_TEXTURE_OPTION, 1},
    {PARAM_TEXTURE_OPTIONS, 9, STATE_TEXTURE_OPTION, 0},
    {PARAM_TEXTURE_OPTIONS, 11, STATE_TEXTURE_FLAG, 1},
    {PARAM_TEXTURE_OPTIONS, 12, STATE_TEXTURE_FLAG, 0},
    {PARAM_TEXTURE_OPTIONS, 15, STATE_TEXTURE_MIPMAPS, 1},
    {PARAM_TEXTURE_OPTIONS, 16, STATE_TEXTURE_MIPMAPS, 0},
    {PARAM_TEXTURE_OPTIONS, 80, STATE_TEXTURE_32BIT, 1},
    {PARAM_TEXTURE_OPTIONS, 79, STATE_TEXTURE_32BIT, 0},
    {PARAM_SECONDARY, 36, STATE_SECONDARY_ASPECT, 1},
    {PARAM_SECONDARY, 37, STATE_SECONDARY_ASPECT, 0},
    {PARAM_ENVMAP_MODE, 63, STATE_ENVMAP_MODE, 0},
    {PARAM_ENVMAP_MODE, 64, STATE_ENVMAP_MODE, 1},
    {PARAM_LIGHT_GEOMETRY, 65, STATE_LIGHT_GEOMETRY, 1},
    {PARAM_LIGHT_GEOMETRY, 66, STATE_LIGHT_GEOMETRY, 0},
    {PARAM_GROUP_LAYERS, 66, STATE_GROUP_LAYERS, 0},
    {PARAM_GROUP_LAYERS, 65, STATE_GROUP_LAYERS, 1},
    {PARAM_GROUP_LAYERS, 67, STATE_GROUP_LAYERS, 2},
    {PARAM_VIDEO_FLAG, 0, STATE_VIDEO_FLAG, 0},
    {PARAM_VIDEO_FLAG, 1, STATE_VIDEO_FLAG, 1},
    {PARAM_SHADOW_VOLUMES, 77, STATE_SHADOW_TECHNIQUE, 2},
    {PARAM_SHADOW_VOLUMES, 105, STATE_SHADOW_TECHNIQUE, 0},
    {PARAM_SHADOW_VOLUMES, 94, STATE_SHADOW_VOLUME_FLAG, 1},
    {PARAM_SHADOW_VOLUMES, 95, STATE_SHADOW_VOLUME_FLAG, 0},
    {PARAM_PASS_MODE, 82, STATE_PASS_MODE, 0},
    {PARAM_PASS_MODE, 81, STATE_PASS_MODE, 1},
    {PARAM_PASS_MODE, 83, STATE_PASS_MODE, 2},
    {PARAM_PASS_MODE, 84, STATE_PASS_MODE, 3},
    {PARAM_LIGHTMAP_PATCH, 86, STATE_LIGHTMAP_PATCH, 1},
    {PARAM_LIGHTMAP_PATCH, 87, STATE_LIGHTMAP_PATCH, 0},
    {PARAM_SPARE_FLAG, 0, STATE_SPARE_FLAG, 0},
    {PARAM_SPARE_FLAG, 1, STATE_SPARE_FLAG, 1},
    {PARAM_BUMP_SPECULAR, 92, STATE_BUMP_SPECULAR_OPTION, 1},
    {PARAM_BUMP_SPECULAR, 93, STATE_BUMP_SPECULAR_OPTION, 0},
    {PARAM_SWITCH, 264, STATE_SWITCH_FLAG, 1},
    {PARAM_SWITCH, 265, STATE_SWITCH_FLAG, 0},
};

// Blending values of kind 6: the state-78 mode and the factors sent.
struct BlendRow {
  int value, mode, src, dst;
};

constexpr BlendRow kBlendRows[] = {
    {1, 1, 3, 4}, {18, 2, 3, 2}, {71, 3, 4, 3}, {62, 4, 9, 1}, {104, 5, 2, 2},
};

}  // namespace

void C3DAPIBASE::Stating() {
  for (const StateDefault& d : kDefaults) add(d.id, d.value);
  // Written only when set: the static API starts with the flag at zero, and
  // the page of the bridge's small globals is then not written at start.
  if (C3DAPIBASE_ZBUFFER_TEST_STENCIL) C3DAPIBASE_ZBUFFER_TEST_STENCIL = 0;
}

void C3DAPIBASE::SaveStates() {
  for (int i = 0; i < API_STAGES; i++) SavedStageTexture[i] = StageTexture[i];
}

void C3DAPIBASE::ReloadStates() {
  for (int i = 0; i < API_STAGES; i++) StageTexture[i] = SavedStageTexture[i];
}

void C3DAPIBASE::SetParamsCull(int value) {
  Flush();
  switch (value) {
    case 0:
      MTLSetCull(0);
      add(STATE_CULL, -1);
      break;
    case 1:
      MTLSetCull(1);
      add(STATE_CULL, -1);
      break;
    case 4:
    case 5: {
      const int mode = value == 4 ? 0 : 1;
      if (getState(STATE_CULL) == mode) return;
      Flush();
      add(STATE_CULL, mode);
      MTLSetCull(value == 4 ? 5 : 4);
      break;
    }
    default:
      break;
  }
}

void C3DAPIBASE::SetParamsBlend(int value) {
  if (value == 0) {
    if (getState(STATE_BLEND) == 0) return;
    Flush();
    MTLSetAlphaBlending(false, 0, 0);
    add(STATE_BLEND, 0);
    return;
  }
  if (value == 106) {
    Flush();
    add(STATE_BLENDED_QUADS, 1 - (States[STATE_BLENDED_QUADS].value & 1));
    return;
  }
  for (const BlendRow& r : kBlendRows) {
    if (r.value != value) continue;
    if (getState(STATE_BLEND) == r.mode) return;
    Flush();
    MTLSetAlphaBlending(true, r.src, r.dst);
    add(STATE_BLEND, r.mode);
    return;
  }
}

int C3DAPIBASE::CullParam() const {
  const int mode = getState(STATE_CULL);
  return mode == 0 ? 4 : mode == 1 ? 5 : 0;
}

int C3DAPIBASE::BlendParam() const {
  const int mode = getState(STATE_BLEND);
  for (const BlendRow& r : kBlendRows)
    if (r.mode == mode) return r.value;
  return 0;
}

void C3DAPIBASE::SetParamsTarget(int value) {
  Flush();
  const bool stencil = StencilAvailable != 0;
  if (value == API_SCREEN_TARGET) {
    MTLSetZBufferStencil(1, 1);
    add(STATE_RENDER_TARGET, API_SCREEN_TARGET);
    if (ActiveSecondary >= 0) {
      ActiveSecondary = -1;
      MTLSetRenderTarget(API_SCREEN_TARGET);
      CurrentViewport = {0, 0, float(RenderWidth), float(RenderHeight), 0, 1};
    }
    ActiveSecondary = -1;
    RebuildViewMatrices(float(RenderWidth), float(RenderHeight));
    const CViewport& v = CurrentViewport;
    MTLSetViewport(v.x, v.y, v.x + v.w, v.y + v.h);
    return;
  }
  const int k = value - API_FIRST_SECONDARY;
  if (const CViewport* v = qor::slot(SecondaryViewport, k)) {
    MTLSetZBufferStencil(1, 1);
    add(STATE_RENDER_TARGET, value);
    ActiveSecondary = k;
    MTLSetRenderTarget(value);
    RebuildViewMatrices(float(SecondaryWidth[k]), float(SecondaryHeight[k]));
    MTLSetViewport(v->x, v->y, v->x + v->w, v->y + v->h);
    return;
  }
  switch (value) {
    case 19:
      if (stencil) {
        add(STATE_STENCIL_PASS, 19);
        add(STATE_STENCIL_DEPTH_TEST, 0);
        C3DAPIBASE_ZBUFFER_TEST_STENCIL = 0;
        MTLSetZBufferStencil(1, 1);
        MTLSetZBufferStencil(12, 258);
      }
      MTLSetAlphaBlending(true, 1, 2);
      MTLColorMask(false, false, false, false);
      break;
    case 20:
      add(STATE_BLEND, 0);
      MTLSetAlphaBlending(false, 0, 0);
      MTLSetZBufferStencil(1, 1);
      MTLSetZBufferStencil(12, 258);
      MTLSetZBufferStencil(12, 265);
      MTLColorMask(true, true, true, true);
      add(STATE_STENCIL_PASS, 20);
      break;
    case 21:
    case 70:
      add(STATE_STENCIL_PASS, value);
      MTLColorMask(value == 21, value == 21, value == 21, value == 21);
      MTLSetAlphaBlending(false, 0, 0);
      MTLSetZBufferStencil(1, 1);
      if (value == 21) MTLSetZBufferStencil(1, 17);
      MTLSetZBufferStencil(12, 258);
      if (!stencil) MTLSetAlphaBlending(true, 1, 2);
      break;
    case 34:
      MTLColorMask(false, false, false, false);
      if (stencil) {
        add(STATE_STENCIL_PASS, 34);
        add(STATE_STENCIL_DEPTH_TEST, 1);
        C3DAPIBASE_ZBUFFER_TEST_STENCIL = 1;
        MTLSetZBufferStencil(1, 0);
      }
      MTLSetAlphaBlending(true, 1, 2);
      break;
    case 35:
      add(STATE_STENCIL_PASS, 35);
      MTLSetAlphaBlending(true, 1, 2);
      MTLSetZBufferStencil(12, 258);
      MTLSetZBufferStencil(1, 1);
      MTLColorMask(false, false, false, false);
      break;
    default:
      break;
  }
}

void C3DAPIBASE::SetParams(int kind, int value) {
  if (!DrawingLines) UpdateLines();
  // Blending flushes when it changes; texture options act on new textures.
  if (kind != PARAM_BLEND && kind != PARAM_TEXTURE_OPTIONS) SettleQuadBatch();
  for (const StateRow& r : kStateRows)
    if (r.kind == kind && r.value == value) {
      add(r.id, r.to);
      return;
    }
  switch (kind) {
    case PARAM_DEPTH:
      Flush();
      add(STATE_DEPTH_MODE, value);
      MTLSetZBufferStencil(1, value);
      break;
    case PARAM_CULL:
      SetParamsCull(value);
      break;
    case PARAM_STAGE0_COMBINE:
      if (value == 96 || value == 6) Stage0AddsDiffuse = value == 96;
      break;
    case PARAM_BLEND:
      SetParamsBlend(value);
      break;
    case PARAM_SECONDARY:
      if (value == 0) {
        SecondaryEnabled = 0;
      } else if (value == 1) {
        SecondaryEnabled = 1;
        SecondaryCount = 1;
      } else if (qor::in_range(value - API_FIRST_SECONDARY, API_SECONDARY)) {
        SecondaryCount = value - API_FIRST_SECONDARY + 1;
        SecondaryEnabled = 1;
      }
      break;
    case PARAM_TARGET:
      SetParamsTarget(value);
      break;
    case PARAM_LIGHTING:
      LightingEnabled = value == 1;
      break;
    case PARAM_DEPTH_BIAS:
      if (value == ZBias) break;
      ZBias = value;
      MTLZBias(value);
      break;
    case PARAM_STENCIL:
      if (StencilAvailable) MTLSetZBufferStencil(12, value);
      break;
    case PARAM_STAGE1_COMBINE:
      if (value == 96 || value == 6) Stage1AddsSecond = value == 96;
      break;
    case PARAM_SPECULAR:
      if (value == 0) SpecularEnabled = 0;
      else if (value == 1) SpecularEnabled = 1;
      else if (value == 67) SpecularEnabled = LightingEnabled = 1;
      break;
    case PARAM_ENVMAP_ORDER:
      add(STATE_ENVMAP_ORDER, value == 68 ? 1 : 0);
      break;
    case PARAM_BUMP_OFFSET:
      BumpTextureOffset = value;
      break;
    case PARAM_ALPHA_TEST:
      if (value == 265) {
        AlphaTestEnabled = 0;
        AlphaReference = 0.0f;
      } else if (value == 264) {
        AlphaTestEnabled = 1;
      } else if (value <= 255) {
        AlphaReference = float(value) * 0.003921569f;
      }
      break;
    case PARAM_SHADOW_VOLUMES:
      if (value == 76) {
        MTLSetAlgo(1);
        add(STATE_SHADOW_TECHNIQUE, 1);
      } else if (value == 88) {
        MTLSetAlgo(0);
        add(STATE_SHADOW_TECHNIQUE, 0);
      }
      break;
    case PARAM_LIGHTMAP_PAGES:
      add(STATE_LIGHTMAP_PAGES, (value >= 1 && value <= 15) ? value : 1);
      break;
    default:
      break;
  }
}
