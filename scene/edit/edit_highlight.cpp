// The light lookups of the silhouette highlight and the choice of the
// light an object's highlight stands against.
#include "scene/edit/edit_highlight.h"

#include <algorithm>

#include "mesh/object3d.h"
#include "mesh/toolbox/highlight.h"
#include "render/api/api.h"
#include "scene/bounds.h"
#include "scene/classQOR.h"

namespace highlight_lights_detail {

constexpr int kSunSelector = 666;

int Nearest(const C3DAPIBASE& api, const CVector& p, int skip) {
  const int n = std::clamp(int(api.LightCount), 0, API_LIGHTS);
  int best = -1;
  float distance = 10000000.0f;
  for (int l = 0; l < n; l++) {
    if (l == skip) continue;
    const float d = (api.Lights[l].Position - p).Norme();
    if (d < distance) distance = d, best = l;
  }
  return best;
}

HighlightLight LightFor(const QOR& s, const C3DAPIBASE& api, const CObject3D* obj, int selector) {
  HighlightLight light;
  if (selector == kSunSelector) {
    light.kind = HighlightLight::Direction;
    light.vector = s.SunDirection;
    return light;
  }
  if (selector < 0 || selector > 2) return light;
  const int nearest = Nearest(api, obj->Coo, -1);
  if (selector == 0 && nearest < 0) return light;
  if (selector == 1 && Nearest(api, obj->Coo, nearest) < 0) return light;
  const int number = obj->Params[LIGHT_BLOCK_LIGHTS + selector];
  if (number < 0 || number >= std::clamp(int(api.LightCount), 0, API_LIGHTS)) return light;
  light.kind = HighlightLight::Point;
  light.vector = api.Lights[number].Position;
  return light;
}

}  // namespace highlight_lights_detail

int GetLightAdded1(const C3DAPIBASE& api, const CVector& p) { return highlight_lights_detail::Nearest(api, p, -1); }

int GetLightAdded2(const C3DAPIBASE& api, const CVector& p, int skip) {
  return highlight_lights_detail::Nearest(api, p, skip);
}

CObject3D* GenHighlightObj(QOR& s, const C3DAPIBASE& api, CObject3D* obj, int selector, float length) {
  if (!obj) return nullptr;
  return GenHighlightObj(obj, highlight_lights_detail::LightFor(s, api, obj, selector), length);
}
