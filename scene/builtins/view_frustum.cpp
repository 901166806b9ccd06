// The view frustum of the scene's camera, from the render API's view and
// projection matrices, with the sphere and box tests the visibility
// built-ins share.
#include <cmath>

#include "render/api/api.h"
#include "scene/classQOR.h"
#include "scene/draw/draw_frame.h"
#include "scene/builtins/objects_internal.h"

namespace builtins {

namespace {

bool finite3(const CVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

float side(const float* p, float x, float y, float z) { return p[0] * x + p[1] * y + p[2] * z + p[3]; }

}  // namespace

ViewFrustum CurrentFrustum(QOR& s) {
  ViewFrustum f;
  if (!s.RenderApi) return f;
  const CMatrix vp = s.RenderApi->ViewMatrix * s.RenderApi->ProjMatrix;
  // Points are row vectors: clip coordinate j is column j of the product.
  const CVector4 x = vp.column4(0), y = vp.column4(1), z = vp.column4(2), w = vp.column4(3);
  const CVector4 planes[6] = {{w.x + x.x, w.y + x.y, w.z + x.z, w.w + x.w}, {w.x - x.x, w.y - x.y, w.z - x.z, w.w - x.w},
                              {w.x + y.x, w.y + y.y, w.z + y.z, w.w + y.w}, {w.x - y.x, w.y - y.y, w.z - y.z, w.w - y.w},
                              {z.x, z.y, z.z, z.w},                         {w.x - z.x, w.y - z.y, w.z - z.z, w.w - z.w}};
  for (int k = 0; k < 6; k++) {
    const CVector4& p = planes[k];
    const float n = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    if (!(n > 0.0f) || !std::isfinite(n)) return f;
    f.plane[k][0] = p.x / n, f.plane[k][1] = p.y / n, f.plane[k][2] = p.z / n, f.plane[k][3] = p.w / n;
  }
  f.valid = true;
  return f;
}

bool SphereInFrustum(const ViewFrustum& f, const CVector& c, float r) {
  if (!f.valid || !finite3(c) || !std::isfinite(r)) return false;
  for (const auto& p : f.plane)
    if (side(p, c.x, c.y, c.z) < -r) return false;
  return true;
}

bool BoxInFrustum(const ViewFrustum& f, const CVector& lo, const CVector& hi) {
  if (!f.valid || !finite3(lo) || !finite3(hi)) return false;
  for (const auto& p : f.plane) {
    // The corner farthest along the plane's normal.
    const float x = p[0] >= 0 ? hi.x : lo.x, y = p[1] >= 0 ? hi.y : lo.y, z = p[2] >= 0 ? hi.z : lo.z;
    if (side(p, x, y, z) < 0.0f) return false;
  }
  return true;
}

bool SphereInView(QOR& s, const CVector& c, float r) {
  if (!SphereInFrustum(CurrentFrustum(s), c, r)) return false;
  const float far = s.ViewDistance[0];
  if (!(far > 0.0f)) return true;
  const CVector d = c - DrawFrameOf(s).eyePosition;
  return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) - r <= far;
}

}  // namespace builtins

namespace builtins {

bool WorldBoxIn(QOR& s, const ViewFrustum& f, int n) {
  (void)s;  // the objects are those of ActualScene
  const CObject3D* o = World(n);
  return o && BoxInFrustum(f, {o->XMin, o->YMin, o->ZMin}, {o->XMax, o->YMax, o->ZMax});
}

bool AddedBoxIn(QOR& s, const ViewFrustum& f, int n) {
  (void)s;  // the objects are those of ActualScene
  const CObject3D* o = Added(n);
  if (!o) return false;
  // The box's eight corners through the object's matrix, boxed again.
  CVector lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
  for (int k = 0; k < 8; k++) {
    const CVector c{k & 1 ? o->XMax : o->XMin, k & 2 ? o->YMax : o->YMin, k & 4 ? o->ZMax : o->ZMin};
    const CVector p = c * o->M;
    lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
    hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
  }
  return BoxInFrustum(f, lo, hi);
}

}  // namespace builtins
