// The environment pass: the scene drawn from a point into the surface the
// environment-mapped objects read.
#include <cmath>

#include "render/api/api.h"
#include "scene/classQOR.h"
#include "scene/draw/draw.h"
#include "scene/draw/draw_frame.h"

void (*qor_draw::EnvironmentBackground)() = nullptr;

namespace qor_draw {

namespace {

constexpr int kGlass = 4;

CVector view_direction(const CVector& camera, const CVector& pos) {
  const CVector d = camera - pos;
  const float n = d.x * d.x + d.y * d.y + d.z * d.z;
  if (!(n > 1e-12f) || !std::isfinite(n)) return {0, 0, 1};
  return d;
}

}  // namespace

void DrawEnviro(QOR& s, CVector camera, CVector pos, int depth) {
  (void)depth;
  if (!s.RenderApi || !std::isfinite(pos.x) || !std::isfinite(pos.y) || !std::isfinite(pos.z)) return;
  C3DAPIBASE& api = *s.RenderApi;
  CMatrix view;
  view.Id();
  view.View(pos, view_direction(camera, pos), 0);
  api.LoadViewMatrix(view);
  CMatrix id;
  id.Id();
  api.LoadReflectionMatrix(id);
  if (EnvironmentBackground) EnvironmentBackground();
  api.SetParams(PARAM_DEPTH, DEPTH_ON);
  api.SetParams(PARAM_DEPTH, DEPTH_LESSEQUAL);
  const uint8_t keep = s.InverseCulling;
  s.InverseCulling = 0;
  for (int i = 0; i < s.nbWorldObjects && i < QOR_MAX_OBJECTS; i++) {
    const CObject3D* o = s.WorldObjects[i];
    if (!o || !s.WorldVisible[i] || (o->Status & kGlass) || !s.WorldVB[i]) continue;
    DrawWorldObjectBase(s, i, false);
  }
  api.SetParams(PARAM_CULL, CULL_CCW);
  QORDrawFrame& f = DrawFrameOf(s);
  const int keepLight = f.drawAddedLight;
  f.drawAddedLight = -1;
  for (int n = 0; n < s.nbAddedObjects && n < QOR_MAX_OBJECTS; n++) {
    const CObject3D* o = s.AddedObjects[n];
    if (!o || s.AddedVisible[n] != 1 || s.AddedDrawFlat[n] || (o->Status & kGlass) || s.AddedEnvMapping[n]) continue;
    DrawAddedNormal(s, n, &s);
  }
  f.drawAddedLight = keepLight;
  s.InverseCulling = keep;
}

}  // namespace qor_draw
