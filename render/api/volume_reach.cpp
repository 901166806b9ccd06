// The view test of a built-in shadow volume (see volume_reach.h).
#include "render/api/volume_reach.h"

#include <algorithm>
#include <cmath>

#include "render/api/api.h"
#include "render/api/vertexbuffer.h"

namespace {

// Room left for the rounding of the vertex effect's products: bounds grow
// by this share, and a plane must clear them by it.
constexpr float kSlack = 1e-4f;

struct Sphere {
  CVector c;
  float r;
};

// A linear function of the point (a, b, c, d): a x + b y + c z + d.
struct Plane4 {
  float a, b, c, d;
  float at(const CVector& p) const { return a * p.x + b * p.y + c * p.z + d; }
  float norm() const { return std::sqrt(a * a + b * b + c * c); }
  // The whole sphere on the negative side, clear of the rounding.
  bool below(const Sphere& s) const {
    const float n = norm();
    const float tolerance = kSlack * (n * (std::fabs(s.c.x) + std::fabs(s.c.y) + std::fabs(s.c.z) + s.r) +
                                      std::fabs(d)) + 1e-6f;
    return at(s.c) + s.r * n < -tolerance;
  }
};

Plane4 column(const CMatrix& m, int j) { return {m.m[j], m.m[4 + j], m.m[8 + j], m.m[12 + j]}; }

Plane4 combine(const Plane4& p, float u, const Plane4& q, float v) {
  return {u * p.a + v * q.a, u * p.b + v * q.b, u * p.c + v * q.c, u * p.d + v * q.d};
}

// The box of the buffer's positions and its largest extrusion flag, worked
// out once per upload of the vertices; false when the buffer gives no CPU
// copy or a flag the bound does not cover.
bool local_bound(const CVertexBuffer& vb, CVector* lo, CVector* hi, float* maxFlag) {
  const int n = vb.nVertices;
  if (vb.VolumeBoundUpload != int64_t(vb.VertexUploads) || vb.VolumeBoundCount != n) {
    vb.VolumeBoundUpload = int64_t(vb.VertexUploads);
    vb.VolumeBoundCount = n;
    vb.VolumeBoundOk = 0;
    const float* p = vb.Positions;
    const float* t = vb.TexCoo[0];
    if (!p || !t || n <= 0 || n > vb.nVerticesMax) return false;
    float b[7] = {p[0], p[1], p[2], p[0], p[1], p[2], 0.0f};
    for (int i = 0; i < n; i++) {
      const float f = t[2 * i];
      if (!(f >= 0.0f)) return false;
      for (int k = 0; k < 3; k++) {
        b[k] = std::min(b[k], p[3 * i + k]);
        b[3 + k] = std::max(b[3 + k], p[3 * i + k]);
      }
      b[6] = std::max(b[6], f);
    }
    std::copy(b, b + 7, vb.VolumeBound);
    vb.VolumeBoundOk = 1;
  }
  if (!vb.VolumeBoundOk || !vb.Positions || !vb.TexCoo[0]) return false;
  const float* b = vb.VolumeBound;
  *lo = {b[0], b[1], b[2]};
  *hi = {b[3], b[4], b[5]};
  *maxFlag = b[6];
  return true;
}

// The buffer's vertices in the world, bounded by a sphere.
bool world_bound(const CVertexBuffer& vb, const CMatrix& world, Sphere* out, float* maxFlag) {
  CVector lo, hi;
  if (!local_bound(vb, &lo, &hi, maxFlag)) return false;
  // The box's corners in the world; the sphere about their middle holds
  // the whole transformed box.
  CVector corner[8];
  for (int k = 0; k < 8; k++)
    corner[k] = CVector{k & 1 ? hi.x : lo.x, k & 2 ? hi.y : lo.y, k & 4 ? hi.z : lo.z} * world;
  CVector wlo = corner[0], whi = corner[0];
  for (const CVector& q : corner) {
    wlo = {std::min(wlo.x, q.x), std::min(wlo.y, q.y), std::min(wlo.z, q.z)};
    whi = {std::max(whi.x, q.x), std::max(whi.y, q.y), std::max(whi.z, q.z)};
  }
  const CVector c = (wlo + whi) * 0.5f;
  float r = 0.0f;
  for (const CVector& q : corner) r = std::max(r, (q - c).Norme());
  *out = {c, r * (1.0f + kSlack) + 1e-6f};
  return true;
}

bool affine(const CMatrix& m) { return m.m[3] == 0.0f && m.m[7] == 0.0f && m.m[11] == 0.0f && m.m[15] == 1.0f; }

// Signed distance of p to the plane the alternative technique projects
// onto, positive on the light's side before any flip: the plane of the
// view direction at the near distance plus 0.1.
float near_projection_side(const C3DAPIBASE& api, const CVector& p) {
  CMatrix inv;
  inv.Inverse4x4(api.ViewMatrix);
  const CVector eye = inv.getTranslation();
  CVector d = inv.row(2);
  const float len = d.Norme();
  if (!(len > 0.0f)) return -1.0f;
  d = d * (1.0f / len);
  const CVector q = eye + d * (api.ZNear + 0.1f);
  return d.dot(p) - d.dot(q);
}

}  // namespace

bool ShadowVolumeOutsideView(const C3DAPIBASE& api, const CVertexBuffer& edges, const CVector& light, float extrusion,
                             bool projectsNear) {
  if (edges.Type & (VB_MORPH | VB_MORPH_KEYS | VB_SKINNING | VB_EFFECT)) return false;
  if (!(extrusion >= 0.0f) || !std::isfinite(extrusion)) return false;
  const CMatrix& world = api.WorldMatrixCopy;
  if (!affine(world)) return false;
  Sphere near_cap;
  float flag = 0.0f;
  if (!world_bound(edges, world, &near_cap, &flag)) return false;
  const float reach = flag * extrusion;
  const float apart = (near_cap.c - light).Norme() - near_cap.r;
  if (!(apart > 0.0f) || !std::isfinite(reach)) return false;
  const float k = (1.0f + reach / apart) * (1.0f + kSlack);
  const Sphere far_cap{light + (near_cap.c - light) * k, near_cap.r * k};

  const CMatrix vp = api.EffectView * api.EffectProj;
  const Plane4 x = column(vp, 0), y = column(vp, 1), z = column(vp, 2), w = column(vp, 3);
  const Plane4 planes[] = {combine(w, 1, x, 1), combine(w, 1, x, -1), combine(w, 1, y, 1), combine(w, 1, y, -1),
                           combine(w, 1, z, -1), z, w};
  // Whether the vertices the alternative technique moves onto the near
  // plane stay outside a plane the hull is outside: none is moved, or the
  // light is in front of the near plane and outside that plane too.
  bool none_moved = !projectsNear;
  if (!none_moved) {
    const Plane4 view_z = column(api.EffectView, 2);
    const float near = api.ZNear + 0.1f;
    const Plane4 in_front{-view_z.a, -view_z.b, -view_z.c, near - view_z.d};
    none_moved = in_front.below(near_cap) && in_front.below(far_cap);
  }
  const bool light_in_front = projectsNear && near_projection_side(api, light) > kSlack * (1.0f + light.Norme());
  for (const Plane4& p : planes) {
    if (!p.below(near_cap) || !p.below(far_cap)) continue;
    if (none_moved || (light_in_front && p.below({light, 0.0f}))) return true;
  }
  return false;
}
