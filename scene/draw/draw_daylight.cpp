// The sun on screen: a bright sprite and a wide faint halo, laid additively
// over the frame where the light's source projects, when it stands in
// front of the eye.
#include <cmath>

#include "foundation/maths.h"
#include "foundation/reserved.h"
#include "render/api/api.h"
#include "scene/classQOR.h"
#include "scene/draw/draw.h"

namespace qor_draw {

namespace {

constexpr int kBlendAddAlpha = 18, kBlendOff = 0, kDepthOn = 1, kDepthOff = 0;
// Sizes as fractions of the surface's height, and the halo's strength.
constexpr float kSpriteShare = 0.06f, kHaloShare = 0.3f, kHaloAlpha = 0.35f;

}  // namespace

void DrawLightVector(QOR& s, const CVector& direction) {
  C3DAPIBASE& api = s.RenderApi ? *s.RenderApi : Render;
  const float n = std::sqrt(dot(direction, direction));
  if (!(n > 1e-6f) || !std::isfinite(n)) return;
  // The light travels along `direction`: its source lies the other way.
  const CVector towards = direction * (-1.0f / n);
  // In front of the eye: the view matrix turns the direction (no
  // translation) and the view looks down +z.
  const CVector v = Rotated(towards, api.ViewMatrix);
  if (!(v.z > 0.05f)) return;
  const float far = 0.5f * (api.ZFar > api.ZNear ? api.ZFar : 3000.0f);
  api.LoadWorldMatrixId();
  const CVector4 p = api.Project(s.ViewPoint + towards * far);
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
  const float h = float(api.GetHeight());
  const CVector4& c = s.DaylightColor;
  const float r = f_sat(c.x), g = f_sat(c.y), b = f_sat(c.z);
  api.SetParams(PARAM_DEPTH, kDepthOff);
  api.SetParams(PARAM_BLEND, kBlendAddAlpha);
  api.SetTexture(TEXTURE_LIGHT);
  const float halo = kHaloShare * h, sprite = kSpriteShare * h;
  api.Quad(p.x - halo, p.y - halo, 2 * halo, 2 * halo, 0, 0, 1, 1, r, g, b, kHaloAlpha);
  api.Quad(p.x - sprite, p.y - sprite, 2 * sprite, 2 * sprite, 0, 0, 1, 1, 1, 1, 1, 1);
  api.Flush();
  api.SetParams(PARAM_BLEND, kBlendOff);
  api.SetParams(PARAM_DEPTH, kDepthOn);
}

void DrawDayLight(QOR& s) { DrawLightVector(s, s.SunDirection); }

}  // namespace qor_draw
