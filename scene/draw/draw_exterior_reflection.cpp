// The exterior reflection: the scene seen mirrored in one plane, drawn
// before the main view. The plane is the script's mirror while one is set
// with inverted culling (renderSetReflectionPlane), else that of the first
// visible outdoor world object that has planes (the water surface): the
// plane a script gave with normal culling, or the object's first. In the reflection mode 0 the
// mirrored view is drawn in place under the main view; in the other modes
// it goes to the reflection target, which the reflection texture reads.
#include <cmath>

#include "foundation/reserved.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/classQOR.h"
#include "scene/draw/draw.h"
#include "scene/draw/draw_frame.h"
#include "scene/draw/draw_phases.h"

namespace qor_draw {

namespace {

// Render target the exterior reflection left; -1 while it draws in place.
int exterior_return_target = -1;

C3DAPIBASE& exterior_api(QOR& s) { return s.RenderApi ? *s.RenderApi : Render; }

int exterior_reflecting_object(const QOR& s) {
  for (int i = 0; i < s.nbWorldObjects && i < QOR_MAX_OBJECTS; i++) {
    const CObject3D* o = s.WorldObjects[i];
    if (o && ObjectKind(o) == 2 && o->nPlanes >= 1 && s.WorldVisible[i]) return i;
  }
  return -1;
}

bool exterior_normalise(CPlane& p) {
  const float n = std::sqrt(p.a * p.a + p.b * p.b + p.c * p.c);
  if (!(n > 0) || !std::isfinite(n) || !std::isfinite(p.d)) return false;
  p.a /= n;
  p.b /= n;
  p.c /= n;
  p.d /= n;
  return true;
}

// Whether some corner of the box lies ahead of the eye along the view.
bool exterior_box_ahead(const CVector& lo, const CVector& hi, const CVector& eye, const CVector& dir) {
  for (int k = 0; k < 8; k++) {
    const CVector c{(k & 1) ? hi.x : lo.x, (k & 2) ? hi.y : lo.y, (k & 4) ? hi.z : lo.z};
    if ((c.x - eye.x) * dir.x + (c.y - eye.y) * dir.y + (c.z - eye.z) * dir.z > 0) return true;
  }
  return false;
}

// Drawn in place, the mirrored view shows only where the stencil holds 1
// (the draw's mirrored pass mode without water): the reflecting object's
// surface, or the whole surface for the script's mirror.
void exterior_mark_region(QOR& s, C3DAPIBASE& api, int obj, bool whole) {
  CMatrix id;
  id.Id();
  api.LoadReflectionMatrix(id);
  api.ClearStencilBuffer();
  api.SetParams(PARAM_TARGET, PASS_STENCIL);
  api.SetParams(PARAM_STENCIL, STENCIL_SET_ONE);
  api.SetParams(PARAM_CULL, CULL_CCW);
  if (whole) {
    api.SetParams(PARAM_DEPTH, DEPTH_OFF);
    api.SetTexture(TEXTURE_WHITE);
    api.Quad(0, 0, float(api.GetWidth()), float(api.GetHeight()), 0, 0, 1, 1, 0, 0, 0);
    api.Flush();
  } else if (s.WorldObjects[obj] && s.WorldVB[obj]) {
    api.SetParams(PARAM_DEPTH, DEPTH_ON);
    api.SetParams(PARAM_DEPTH, DEPTH_WRITEOFF);
    api.LoadWorldMatrix(s.WorldObjects[obj]->M);
    DrawWith(api, s.WorldVB[obj], nullptr, nullptr);
    api.LoadWorldMatrixId();
  }
  api.SetParams(PARAM_DEPTH, DEPTH_ON);
  api.SetParams(PARAM_TARGET, PASS_RENDER);
}

}  // namespace

bool IsExteriorReflection(QOR& s) {
  QORDrawFrame& f = DrawFrameOf(s);
  s.ReflectionObject = -1;
  exterior_return_target = -1;
  if (f.noExteriorReflections || s.ReflectionMode < 0) return false;
  const int obj = exterior_reflecting_object(s);
  const CObject3D* o = obj >= 0 ? s.WorldObjects[obj] : nullptr;
  CPlane p{0, 0, 0, 0};
  CVector lo{0, 0, 0}, hi{0, 0, 0};
  if (f.scriptReflection) {
    // The script's mirror (set with inverted culling): its plane over the
    // region it gave, whatever the scene holds.
    p = f.reflectionPlane;
    lo = f.reflectionBox[0];
    hi = f.reflectionBox[1];
  } else if (o) {
    // The reflecting object, in the plane a script set for the scene when
    // it set one (the frame mark is then 0 or more), else its own.
    p = f.reflectionPlaneMark >= 0 ? f.reflectionPlane : o->Planes[0];
    lo = {o->XMin, o->YMin, o->ZMin};
    hi = {o->XMax, o->YMax, o->ZMax};
  } else {
    return false;
  }
  if (!exterior_normalise(p)) return false;
  const CVector eye = s.DrawCamera;
  const CVector dir = s.DrawTarget - eye;
  // Only an eye on the plane's front side sees the mirrored scene, and
  // only when the mirror's region lies ahead.
  if (!(p.a * eye.x + p.b * eye.y + p.c * eye.z + p.d > 0)) return false;
  if (dir.x != 0 || dir.y != 0 || dir.z != 0) {
    if (!exterior_box_ahead(lo, hi, eye, dir)) return false;
  }
  s.ReflectionObject = obj;
  C3DAPIBASE& api = exterior_api(s);
  if (s.ReflectionMode == 0 && !s.Settings.waterEffect[0] && api.StencilAvailable)
    exterior_mark_region(s, api, obj, f.scriptReflection != 0 || obj < 0);
  CMatrix r;
  r.Reflection(p.a, p.b, p.c, p.d);
  api.LoadReflectionMatrix(r);
  if (s.ReflectionMode >= 1) {
    exterior_return_target = api.getState(STATE_RENDER_TARGET);
    api.SetParams(PARAM_TARGET, f.reflectionTarget);
    api.SetViewport(0, 0, api.GetWidth(), api.GetHeight());
    api.SetParams(PARAM_TARGET, PASS_RENDER);
    api.ClearVideoAndZBuffer();
  }
  return true;
}

void CloseGrugeReflection(QOR& s) {
  C3DAPIBASE& api = exterior_api(s);
  CMatrix id;
  id.Id();
  api.LoadReflectionMatrix(id);
  if (exterior_return_target >= 0) {
    BackToDrawingSurface(s, exterior_return_target);
    api.SetViewport(0, 0, api.GetWidth(), api.GetHeight());
    exterior_return_target = -1;
  } else {
    // Drawn in place: the mirrored view is a picture under the main view,
    // whose depths must not hide the main view's objects.
    api.ClearZBuffer(0, 0, api.GetWidth(), api.GetHeight());
    if (api.StencilAvailable) api.ClearStencilBuffer();
  }
  api.SetParams(PARAM_TARGET, PASS_RENDER);
}

}  // namespace qor_draw
